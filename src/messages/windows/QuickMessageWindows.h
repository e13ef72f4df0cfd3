#pragma once

#include "application/MemberWindowOpener.h"

class ProfileWindowOpener;

// Opens the quick-message compose windows for the session facade and closes them at the session's
// end. The program makes one at start-up; while it exists it is the registered MemberWindowOpener. The
// full-profile windows are the ones it is handed (none: "View Profile" opens nothing); video mail and
// the store optimiser are not part of this build.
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
    void sendVMail() override {}
    void showQMOptimizerWindow() override {}
    bool hasQMOptimizerWindow() const override { return false; }
    void disposeProfileWindows() override;
    void disposeMessageWindows() override;
    void resetAwaysMessageSentCache() override {}

private:
    ProfileWindowOpener *profiles_;
};
