#pragma once

#include "application/MemberWindowOpener.h"
#include "messages/windows/AwayAutoReply.h"

#include <memory>

class QMOptimizerWindowController;

class ProfileWindowOpener;

// Opens the quick-message compose windows for the session facade and closes them at the session's
// end. The program makes one at start-up; while it exists it is the registered MemberWindowOpener. The
// full-profile windows are the ones it is handed; video mail is
// not part of this build. The store optimiser's window is made the first time it is asked for and lives
// as long as this; the away auto-reply answers what reaches the inbox while the member is Away.
class QuickMessageWindows : public MemberWindowOpener {
public:
    explicit QuickMessageWindows(ProfileWindowOpener *profiles = nullptr);
    ~QuickMessageWindows() override;
    QuickMessageWindows(const QuickMessageWindows &) = delete;
    QuickMessageWindows &operator=(const QuickMessageWindows &) = delete;

    void showProfile(qint32 userID, const QString &displayName, const QString &ipAddress, quint16 basePort,
                     const QString &localIPAddress, bool isBehindFirewall, bool isRendezvous) override;
    void sendMessage(qint32 userID, const QString &displayName, const QString &ipAddress, quint16 basePort,
                     const QString &localIPAddress, bool isBehindFirewall,
                     const std::optional<QVariantMap> &inReplyTo, const QString &replySelection) override;
    void sendVMail() override;
    void showQMOptimizerWindow() override;
    // The optimiser's window once it was asked for, else null.
    QMOptimizerWindowController *optimizer() const { return optimizer_.get(); }
    void disposeProfileWindows() override;
    void disposeMessageWindows() override;
    void resetAwaysMessageSentCache() override { awayReply_.resetAwaysMessageSentCache(); }
    void inboxMessageReceived(const QVariantMap &received) override { awayReply_.messageReceived(received); }

private:
    ProfileWindowOpener *profiles_;
    AwayAutoReply awayReply_;
    std::unique_ptr<QMOptimizerWindowController> optimizer_;
};
