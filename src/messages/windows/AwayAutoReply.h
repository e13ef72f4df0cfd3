#pragma once

#include <QImage>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>

class LoginSession;

// Answers received quick messages while the member is Away: one away reply per sender, built from the
// member's away settings, until the memory of answered senders is reset (the member leaves Away, the
// session ends). Away replies themselves are never answered, so two members who are both away do not
// answer each other in a loop. Main thread only.
class AwayAutoReply {
public:
    // Where replies go; the web-service client unless a test replaces it.
    using Sender = std::function<void(const QVariantMap &message)>;

    AwayAutoReply();
    explicit AwayAutoReply(Sender sender);

    // A message that reached the inbox (empty when the notification carried none).
    void messageReceived(const QVariantMap &received);
    void resetAwaysMessageSentCache() { awaysMessageSentCache_.clear(); }

    // The reply to the sender of the received message, as the member's settings make it.
    static QVariantMap awayReply(const LoginSession &session, const QVariantMap &received);
    // The member's own away picture, else the program's.
    static QImage awayPicture(const QString &loginName);

private:
    Sender sender_;
    QSet<qint64> awaysMessageSentCache_;
};
