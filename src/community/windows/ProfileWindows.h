#pragma once

#include "application/ProfileWindowOpener.h"
#include "community/windows/ProfileWindowController.h"

// Opens the full-profile windows for the session facade: an interest clicked in one shows the
// community pane's search on the main window, and the go-to-MyPlace button enters the member's place.
// The program makes one at start-up and hands it to the quick-message windows' opener.
class ProfileWindows : public ProfileWindowOpener {
public:
    // enterMyPlace: where the go-to-MyPlace button goes; empty keeps that button hidden.
    explicit ProfileWindows(std::function<void(qint64 myPlaceID)> enterMyPlace = {});
    ~ProfileWindows() override;
    ProfileWindows(const ProfileWindows &) = delete;
    ProfileWindows &operator=(const ProfileWindows &) = delete;

    void showProfile(qint32 userID, const QString &displayName, const QString &ipAddress, quint16 basePort,
                     const QString &localIPAddress, bool isBehindFirewall, bool isRendezvous) override;
    void disposeProfileWindows() override;

    // Brings the Community tab forward on the interest's search.
    static void showInterest(const QString &interest);

private:
    ProfileWindowController::Host host_;
};
