#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>
#include <QVariantMap>
#include <optional>

// The windows made one per use for a member: full profiles, quick-message compose windows and
// video-mail composers, and the message-store optimiser. Filled by the community and messages
// subsystems; main thread only.
class MemberWindowOpener : public ServiceSlot<MemberWindowOpener> {
public:
    virtual ~MemberWindowOpener() = default;

    virtual void showProfile(qint32 userID, const QString &displayName, const QString &ipAddress,
                             quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                             bool isRendezvous) = 0;
    // inReplyTo: the quick-message record replied to; replySelection: the text to quote (may be null).
    virtual void sendMessage(qint32 userID, const QString &displayName, const QString &ipAddress,
                             quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                             const std::optional<QVariantMap> &inReplyTo, const QString &replySelection) = 0;
    virtual void sendVMail() = 0;
    virtual void showQMOptimizerWindow() = 0;
    // Whether this build has the store optimiser's window (its menu item is enabled only then).
    virtual bool hasQMOptimizerWindow() const { return true; }
    virtual void disposeProfileWindows() = 0;
    // The compose windows and the video-mail composers.
    virtual void disposeMessageWindows() = 0;
    // Forgets which senders already received the away auto-reply.
    virtual void resetAwaysMessageSentCache() = 0;
    // A message that reached the inbox (empty when none was named), for the away auto-reply.
    virtual void inboxMessageReceived(const QVariantMap &) {}
};
