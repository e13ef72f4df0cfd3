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
// only for the daemon's capabilities, which are asked once with a bounded time-out. What waits is
// bounded, however fast pals and messages come. Texts from outside are never read as markup. Main
// thread only.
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

    // How long the daemon may take to answer: the calls never wait on the interface thread, and a busy
    // daemon that answers late has still shown the notice, so only a daemon that is gone counts as failed.
    static constexpr int kCallTimeoutMs = 10000;
    // Notices waiting for the daemon (for its capabilities, or for its answer to a notice): beyond this
    // many, the oldest waiting notice, or a new one, is dropped with a log line.
    static constexpr qsizetype kMaxWaitingNotices = 64;
    // Clickable notices the daemon has not closed: beyond this many, the oldest one's click is forgotten.
    static constexpr qsizetype kMaxClickableNotices = 256;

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

    // What goes on the wire for a notice: the body escaped when the daemon reads markup in it, as it is
    // when the daemon does not, and, while whether it does is not known (it did not answer in time), as a
    // summary is; the summary, plain text for the protocol, with the characters that would start markup
    // for a daemon that reads it there anyway in their full-width forms, which none reads as markup.
    static QString bodyFor(const QString &description, std::optional<bool> daemonReadsMarkup);
    static QString summaryFor(const QString &title);
    static uchar urgencyFor(int priority);

private slots:
    // The daemon's signals, for every application's notices.
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    void askCapabilities();
    void send(const Notice &notice);
    void keepClick(quint32 id, const std::function<void()> &click);

    QStringList registered_;
    std::optional<QStringList> capabilities_;
    bool askingCapabilities_ = false;
    QList<Notice> waiting_; // until the capabilities are known
    qsizetype sending_ = 0; // notices the daemon has not answered yet
    QHash<quint32, std::function<void()>> clicks_;
    QList<quint32> clickOrder_; // the keys of clicks_, oldest first
    std::function<void(quint32)> sentHandler_;
};
