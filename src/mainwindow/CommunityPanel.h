#pragma once

#include "mainwindow/DirectoryChatPane.h"
#include "mainwindow/MiniProfilePane.h"
#include "mainwindow/PanelController.h"

class CommunityController;

// The Community tab's pane as the main window drives it: the community controller behind the panes' common
// interface, its mini profile card and its directory chat as the main window's.
class CommunityPanel : public PanelController, public MiniProfilePane, public DirectoryChatPane {
public:
    explicit CommunityPanel(CommunityController &community);

    QWidget *view() override;
    void reset() override;
    void setWindow(QWidget *window) override;
    void setupForTabSelect() override;

    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction &item) override;

    void setupForUser(qint32 userID, const QString &displayName, const QString &ipAddress, quint16 basePort,
                      const QString &localIPAddress, bool isBehindFirewall, bool isRendezvous) override;

    void deactivateChat() override;

private:
    CommunityController &community_;
};
