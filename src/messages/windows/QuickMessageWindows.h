#pragma once

#include "application/MemberWindowOpener.h"
#include "messages/windows/AwayAutoReply.h"

#include <memory>

class QMOptimizerWindowController;

// Opens the quick-message compose windows for the session facade and closes them at the session's
// end. The program makes one at start-up; while it exists it is the registered MemberWindowOpener. The
// store optimiser's window is made the first time it is asked for and lives as long as this; the away
// auto-reply answers what reaches the inbox while the member is Away.
class QuickMessageWindows : public MemberWindowOpener {
public:
    QuickMessageWindows();
    ~QuickMessageWindows() override;
    QuickMessageWindows(const QuickMessageWindows &) = delete;
    QuickMessageWindows &operator=(const QuickMessageWindows &) = delete;

    void showProfile(qint32, const QString &, const QString &, quint16, const QString &, bool,
                     bool) override {}
    void sendMessage(qint32 userID, const QString &displayName, const QString &ipAddress, quint16 basePort,
                     const QString &localIPAddress, bool isBehindFirewall,
                     const std::optional<QVariantMap> &inReplyTo, const QString &replySelection) override;
    void sendVMail() override;
    void showQMOptimizerWindow() override;
    // The optimiser's window once it was asked for, else null.
    QMOptimizerWindowController *optimizer() const { return optimizer_.get(); }
    void disposeProfileWindows() override {}
    void disposeMessageWindows() override;
    void resetAwaysMessageSentCache() override { awayReply_.resetAwaysMessageSentCache(); }
    void inboxMessageReceived(const QVariantMap &received) override { awayReply_.messageReceived(received); }

private:
    AwayAutoReply awayReply_;
    std::unique_ptr<QMOptimizerWindowController> optimizer_;
};
