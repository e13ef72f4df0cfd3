#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QDBusPendingCallWatcher;

// The desktop's notification service (org.freedesktop.Notifications on the session bus). Each notice
// carries its notification name in the "category" hint, where a daemon's rules can match it, and in
// "x-orvo-notification-name"; priority becomes the urgency, sticky no expiry, and a click runs the
// notice's click handler. Nothing waits on the daemon: calls go out asynchronously, and notices wait
// only for the daemon's capabilities, which are asked once with a bounded time-out. Main thread only.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    struct Notice {
        QString title;
        QString description;
        QString notificationName;
        QImage icon;      // none when null
        int priority = 0; // -2 to 2
        bool sticky = false;
        std::function<void()> click; // none: the notice is not clickable
    };

    static constexpr int kCallTimeoutMs = 2000;

    static DesktopNotifier &sharedNotifier();
    explicit DesktopNotifier(QObject *parent = nullptr);
    ~DesktopNotifier() override;

    // The names of every notification the application sends, as it registers them.
    void registerNotifications(const QStringList &allNotifications);
    const QStringList &registeredNotifications() const { return registered_; }
    void notify(const Notice &notice);

    // The daemon's capabilities once it answered; none before, or when it did not answer in time.
    const std::optional<QStringList> &capabilities() const { return capabilities_; }
    // Answers with the daemon's ID of every notice the daemon took, in order (0: refused or no daemon).
    void setSentHandler(std::function<void(quint32)> handler) { sentHandler_ = std::move(handler); }

    // What goes on the wire for a notice: the body escaped when the daemon reads markup in it.
    static QString bodyFor(const QString &description, bool daemonReadsMarkup);
    static uchar urgencyFor(int priority);

private slots:
    // The daemon's signals, for every application's notices.
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void askCapabilities();
    void send(const Notice &notice);

    QStringList registered_;
    std::optional<QStringList> capabilities_;
    bool askingCapabilities_ = false;
    QList<Notice> waiting_; // until the capabilities are known
    QHash<quint32, std::function<void()>> clicks_;
    std::function<void(quint32)> sentHandler_;
};
