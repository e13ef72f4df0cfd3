/*
 * Adapts one CommunityController to the three interfaces through which the main window drives
 * panes. The panel calls go straight to the controller, the mini-profile call to its mini profile
 * and the chat call to its directory chat. It holds the controller by reference and owns nothing,
 * so the controller must outlive the panel.
 */
#include "mainwindow/CommunityPanel.h"

#include "community/windows/CommunityController.h"
#include "community/windows/DirectoryChatController.h"
#include "community/windows/MiniProfileController.h"

CommunityPanel::CommunityPanel(CommunityController &community)
    : community_(community) {}

QWidget *CommunityPanel::view() {
    return community_.view();
}

void CommunityPanel::reset() {
    community_.reset();
}

void CommunityPanel::setWindow(QWidget *window) {
    community_.setWindow(window);
}

void CommunityPanel::setupForTabSelect() {
    community_.setupForTabSelect();
}

bool CommunityPanel::respondsToAction(const QString &action) const {
    return community_.respondsToAction(action);
}

void CommunityPanel::performAction(const QString &action, QObject *sender) {
    community_.performAction(action, sender);
}

bool CommunityPanel::validateMenuItem(QAction &item) {
    return community_.validateMenuItem(item);
}

void CommunityPanel::setupForUser(qint32 userID, const QString &displayName, const QString &ipAddress,
                                  quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                                  bool isRendezvous) {
    // The card belongs to the community controller; the panel keeps no state of its own.
    community_.miniProfile().setupForUser(userID, displayName, ipAddress, basePort, localIPAddress,
                                          isBehindFirewall, isRendezvous);
}

void CommunityPanel::deactivateChat() {
    community_.directoryChat().deactivateChat();
}
