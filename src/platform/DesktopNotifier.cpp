/*
 * Shows the program's notices through the desktop's notification service on the session bus. A
 * notice waits in a bounded queue until the service's capabilities are known, asked for by at most
 * one GetCapabilities call at a time. Once they are known, each notice goes out as an asynchronous
 * Notify call unless too many are unanswered, with its summary and body escaped by whether the
 * service reads body markup. The identifiers the service answers with are tied to click handlers,
 * which ActionInvoked runs and NotificationClosed or the cap on kept handlers removes.
 */
#include "platform/DesktopNotifier.h"

#include "platform/Log.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
const QString kLog = QStringLiteral("[Notifications]");

// The "image-data" hint: (iiibiiay), 8-bit RGBA rows.
struct NotificationImage {
    qint32 width = 0;
    qint32 height = 0;
    qint32 rowstride = 0;
    bool hasAlpha = true;
    qint32 bitsPerSample = 8;
    qint32 channels = 4;
    QByteArray data;
};

QDBusArgument &operator<<(QDBusArgument &argument, const NotificationImage &image) {
    argument.beginStructure();
    argument << image.width << image.height << image.rowstride << image.hasAlpha << image.bitsPerSample
             << image.channels << image.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, NotificationImage &image) {
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowstride >> image.hasAlpha >> image.bitsPerSample >>
        image.channels >> image.data;
    argument.endStructure();
    return argument;
}

// Converting to RGBA8888 gives the byte order the fixed defaults describe. The stride comes from
// the image because rows may be padded, e.g. a 3×2 picture gives stride 12 and 24 bytes.
NotificationImage imageData(const QImage &icon) {
    const QImage rgba = icon.convertToFormat(QImage::Format_RGBA8888);
    NotificationImage image;
    image.width = rgba.width();
    image.height = rgba.height();
    image.rowstride = qint32(rgba.bytesPerLine());
    image.data = QByteArray(reinterpret_cast<const char *>(rgba.constBits()), rgba.sizeInBytes());
    return image;
}

} // namespace

Q_DECLARE_METATYPE(NotificationImage)

DesktopNotifier &DesktopNotifier::sharedNotifier() {
    static DesktopNotifier *notifier = new DesktopNotifier(qApp); // lives as long as the application
    return *notifier;
}

// Without a session bus the two signal hooks are left out, so no click or close is ever reported.
DesktopNotifier::DesktopNotifier(QObject *parent)
    : QObject(parent) {
    qDBusRegisterMetaType<NotificationImage>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onNotificationClosed(uint, uint)));
}

DesktopNotifier::~DesktopNotifier() = default;

void DesktopNotifier::registerNotifications(const QStringList &allNotifications) {
    registered_ = allNotifications;
}

// A markup daemon gets entities, with & replaced first so the & of &lt; is not escaped again, e.g.
// "a<b & c" becomes "a&lt;b &amp; c".
QString DesktopNotifier::bodyFor(const QString &description, std::optional<bool> daemonReadsMarkup) {
    if (!daemonReadsMarkup) return summaryFor(description);
    if (!*daemonReadsMarkup) return description;
    QString body = description;
    body.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    body.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    body.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return body;
}

// Replaced by other characters instead of entities, so the title reads the same whether or not the
// daemon reads markup.
QString DesktopNotifier::summaryFor(const QString &title) {
    QString summary = title;
    summary.replace(QLatin1Char('&'), QChar(0xFF06));
    summary.replace(QLatin1Char('<'), QChar(0xFF1C));
    summary.replace(QLatin1Char('>'), QChar(0xFF1E));
    return summary;
}

// Maps onto the standard's three urgency levels (low, normal, critical), e.g. priority -3 gives 0
// and priority 5 gives 2.
uchar DesktopNotifier::urgencyFor(int priority) {
    if (priority < 0) return 0;
    return priority > 0 ? 2 : 1;
}

// When the limit of unanswered calls is reached, the new notice is dropped. Before capabilities
// are known, the oldest waiting notice gives way instead.
void DesktopNotifier::notify(const Notice &notice) {
    if (capabilities_) {
        if (sending_ >= kMaxWaitingNotices) {
            Log::line(kLog, QStringLiteral("dropped \"%1\": the daemon has not answered %2 notices")
                                .arg(notice.notificationName)
                                .arg(sending_));
            return;
        }
        send(notice);
        return;
    }
    if (waiting_.size() >= kMaxWaitingNotices) {
        Log::line(kLog, QStringLiteral("dropped the oldest waiting notice \"%1\"")
                            .arg(waiting_.constFirst().notificationName));
        waiting_.removeFirst();
    }
    waiting_.append(notice);
    askCapabilities();
}

// The flag keeps one call in flight; the handler clears it after an answer or an error such as the
// time-out.
void DesktopNotifier::askCapabilities() {
    if (askingCapabilities_) return;
    askingCapabilities_ = true;
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *finished) {
        finished->deleteLater();
        askingCapabilities_ = false;
        const QDBusPendingReply<QStringList> reply = *finished;
        // Without an answer the notices still go out, in a form no daemon reads as markup, and the next
        // notice asks again.
        if (reply.isError())
            Log::line(kLog, QStringLiteral("no capabilities: %1").arg(reply.error().message()));
        else
            capabilities_ = reply.value();
        const QList<Notice> notices = std::exchange(waiting_, {});
        for (const Notice &notice : notices)
            send(notice);
    });
}

// Notify takes the program's name, 0 to make a new notice rather than replace one, no icon name,
// summary, body, action key and label pairs, hints, and an expiry of 0 (never) or -1 (the daemon's
// default).
void DesktopNotifier::send(const Notice &notice) {
    const std::optional<bool> markup =
        capabilities_ ? std::optional(capabilities_->contains(QLatin1String("body-markup"))) : std::nullopt;
    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue(urgencyFor(notice.priority))},
                      {QStringLiteral("category"), notice.notificationName},
                      {QStringLiteral("x-orvo-notification-name"), notice.notificationName}};
    if (const QString entry = QGuiApplication::desktopFileName(); !entry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), entry);
    if (!notice.icon.isNull())
        hints.insert(QStringLiteral("image-data"), QVariant::fromValue(imageData(notice.icon)));
    QStringList actions;
    if (notice.click) actions << kDefaultAction << QCoreApplication::translate("DesktopNotifier", "Show");
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    call << QCoreApplication::applicationName() << quint32(0) << QString() << summaryFor(notice.title)
         << bodyFor(notice.description, markup) << actions << hints << (notice.sticky ? 0 : -1);
    // Counted before the call and uncounted in the handler on every outcome, so sending_ is the
    // number of unanswered Notify calls.
    ++sending_;
    auto *watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, click = notice.click](QDBusPendingCallWatcher *finished) {
                finished->deleteLater();
                --sending_;
                const QDBusPendingReply<quint32> reply = *finished;
                // An error leaves id 0, which keeps no click handler and is what the sent handler
                // gets.
                const quint32 id = reply.isError() ? 0 : reply.value();
                if (reply.isError())
                    Log::line(kLog, QStringLiteral("not shown: %1").arg(reply.error().message()));
                if (id != 0 && click) keepClick(id, click);
                if (sentHandler_) sentHandler_(id);
            });
}

// clickOrder_ keeps the identifiers oldest first. A repeated identifier only replaces its handler,
// so each identifier appears in it once.
void DesktopNotifier::keepClick(quint32 id, const std::function<void()> &click) {
    if (!clicks_.contains(id)) clickOrder_.append(id);
    clicks_.insert(id, click);
    // A daemon that never reports its notices closed would have the program keep every one.
    while (clickOrder_.size() > kMaxClickableNotices)
        clicks_.remove(clickOrder_.takeFirst());
}

// Only the default action counts; an identifier without a handler yields an empty function.
void DesktopNotifier::onActionInvoked(uint id, const QString &actionKey) {
    if (actionKey != kDefaultAction) return;
    // Copied: the handler may send another notice.
    const std::function<void()> click = clicks_.value(id);
    if (click) click();
}

// The order list is touched only when the map held the identifier.
void DesktopNotifier::onNotificationClosed(uint id, uint) {
    if (clicks_.remove(id)) clickOrder_.removeOne(id);
}
