#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>

// One quick message on its way through the web service, from the send until the service's answer. On
// acceptance it keeps the outbox copy (when the member keeps sent messages) and marks the answered inbox
// message replied, whether or not its compose window is still open; then it tells whoever still listens
// and goes. Deliveries still waiting when the session ends are dropped with it. Main thread only.
class QuickMessageDelivery : public QObject {
    Q_OBJECT
public:
    // Told the send-status record once the service answered.
    using Outcome = std::function<void(const QVariantMap &status)>;

    // Waits for the status of this message (matched by its uuid); repliedUUID: the inbox message
    // answered, if any.
    static QuickMessageDelivery *start(const QVariantMap &message, const std::optional<QString> &repliedUUID,
                                       Outcome outcome);
    // Drops every waiting delivery (the session ends).
    static void disposeAll();
    static int pendingCount();

    // The compose window closed: nobody hears the outcome, the stores still get their part.
    void forgetOutcome() { outcome_ = nullptr; }
    const QString &uuid() const { return uuid_; }

private:
    QuickMessageDelivery(const QVariantMap &message, const std::optional<QString> &repliedUUID,
                         Outcome outcome);
    ~QuickMessageDelivery() override;
    void handleStatus(const QVariantMap &status);
    void completeSuccessfulSend();
    void keepOutboxCopy();
    void markReplied();

    QVariantMap message_;
    QString uuid_;
    std::optional<QString> repliedUUID_;
    Outcome outcome_;
};
