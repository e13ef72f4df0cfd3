#pragma once

#include "application/MemberWindowOpener.h"

// Opens the quick-message compose windows for the session facade and closes them at the session's
// end. The program makes one at start-up; while it exists it is the registered MemberWindowOpener. The
// other per-member windows (profiles, video mail, the store optimiser) are not part of this build.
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
    void sendVMail() override {}
    void showQMOptimizerWindow() override {}
    bool hasQMOptimizerWindow() const override { return false; }
    void disposeProfileWindows() override {}
    void disposeMessageWindows() override;
    void resetAwaysMessageSentCache() override {}
};
