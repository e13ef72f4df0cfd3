/*
 * Answers the session facade's member-window requests. Compose requests become new
 * QuickMessageWindowController windows, profile requests go to the handed-in opener, video mail
 * goes to its own controller, and away replies go to the held auto-reply. The first instance made
 * registers itself as the shared MemberWindowOpener, and its destruction closes every message
 * window before it unregisters.
 */
#include "messages/windows/QuickMessageWindows.h"

#include "application/ProfileWindowOpener.h"
#include "messages/windows/QMOptimizerWindowController.h"
#include "messages/windows/QuickMessageDelivery.h"
#include "messages/windows/QuickMessageWindowController.h"
#include "messages/windows/VMailWindowController.h"

QuickMessageWindows::QuickMessageWindows(ProfileWindowOpener *profiles)
    : profiles_(profiles) {
    // A later instance does not replace one already registered.
    if (!MemberWindowOpener::isFilled()) MemberWindowOpener::setSharedInstance(this);
}

QuickMessageWindows::~QuickMessageWindows() {
    disposeMessageWindows();
    MemberWindowOpener::unregister(this);
}

void QuickMessageWindows::sendMessage(qint32 userID, const QString &displayName, const QString &ipAddress,
                                      quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                                      const std::optional<QVariantMap> &inReplyTo,
                                      const QString &replySelection) {
    // Always a normal message: the MyPlace-invite flag is false.
    QuickMessageWindowController::open(
        {userID, displayName, ipAddress, basePort, localIPAddress, isBehindFirewall}, false, inReplyTo,
        replySelection);
}

void QuickMessageWindows::disposeMessageWindows() {
    // Compose windows close first, so their deliveries have dropped the outcome callbacks before
    // the deliveries are disposed.
    QuickMessageWindowController::dispose();
    QuickMessageDelivery::disposeAll();
    VMailWindowController::dispose();
}

void QuickMessageWindows::showProfile(qint32 userID, const QString &displayName, const QString &ipAddress,
                                      quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                                      bool isRendezvous) {
    // Without a profile opener the request is dropped.
    if (profiles_)
        profiles_->showProfile(userID, displayName, ipAddress, basePort, localIPAddress, isBehindFirewall,
                               isRendezvous);
}

void QuickMessageWindows::disposeProfileWindows() {
    if (profiles_) profiles_->disposeProfileWindows();
}

void QuickMessageWindows::showQMOptimizerWindow() {
    // Made on the first request and kept, so later requests show the same window.
    if (!optimizer_) optimizer_ = std::make_unique<QMOptimizerWindowController>();
    optimizer_->showWindow();
}

void QuickMessageWindows::sendVMail() {
    VMailWindowController::open();
}
