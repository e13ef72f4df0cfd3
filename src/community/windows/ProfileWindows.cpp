/*
 * Implements the profile-window opener by passing each request to ProfileWindowController together
 * with a host record filled once at construction. The host carries the static interest handler and
 * the caller's MyPlace callback. Open windows are disposed both on request and when this object is
 * destroyed.
 */
#include "community/windows/ProfileWindows.h"

#include "application/CommunityPane.h"
#include "application/MainWindowOpener.h"
#include "protocols/ASPScriptsController.h"

ProfileWindows::ProfileWindows(std::function<void(qint64 myPlaceID)> enterMyPlace) {
    // The handler is static, so taking its address needs no object.
    host_.showInterest = &ProfileWindows::showInterest;
    host_.enterMyPlace = std::move(enterMyPlace);
}

ProfileWindows::~ProfileWindows() {
    // Closes the profile windows when the opener itself goes.
    disposeProfileWindows();
}

void ProfileWindows::showProfile(qint32 userID, const QString &displayName, const QString &ipAddress,
                                 quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                                 bool isRendezvous) {
    ProfileWindowController::open(
        host_, {userID, displayName, ipAddress, basePort, localIPAddress, isBehindFirewall, isRendezvous});
}

void ProfileWindows::disposeProfileWindows() {
    ProfileWindowController::dispose();
}

void ProfileWindows::showInterest(const QString &interest) {
    if (auto *main = MainWindowOpener::filledInstance()) main->showCommunity();
    // The pane fills its slot while the main window shows it; without it the search still runs.
    if (CommunityPane *pane = CommunityPane::filledInstance())
        pane->showInterest(interest);
    else if (auto *web = ASPScriptsController::sharedInstance())
        web->getUsersByInterest(interest);
}
