// Pal and message events reach the desktop's real notification daemon on the test session bus: what the
// notifier sends is read off the bus by a monitor, and the daemon's own history shows what it took.
#include "mainwindow/HeraldController.h"
#include "support/EventWait.h"
#include "support/NotifyCallMonitor.h"

#include "platform/DesktopNotifier.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QImage>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// How long the notification daemon, or a tool on the bus, may take to answer: seconds on a loaded machine.
constexpr int kDaemonWaitMs = 30000;

// A hint as the monitor prints it, whitespace aside.
bool hasHint(const QString &call, const QString &name, const QString &printedValue) {
    const QRegularExpression hint(
        QStringLiteral("string \"%1\"\\s+variant\\s+%2")
            .arg(QRegularExpression::escape(name), QRegularExpression::escape(printedValue)));
    return hint.match(call).hasMatch();
}

// The daemon's history entries (summary, body, category...), after it closed the notice.
QList<QVariantMap> daemonHistory() {
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.dunstproject.cmd0"), QStringLiteral("NotificationListHistory"));
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kDaemonWaitMs);
    QList<QVariantMap> entries;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return entries;
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
        QVariantMap entry;
        list >> entry;
        entries << entry;
    }
    list.endArray();
    return entries;
}

void closeNotice(quint32 id) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("CloseNotification"));
    call << id;
    QDBusConnection::sessionBus().call(call, QDBus::Block, kDaemonWaitMs);
}

class HeraldControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "no session bus";
        notifier.setSentHandler([this](quint32 id) { ids << id; });
    }
    // Waits for the daemon's answer to the next notice: on a busy machine the daemon takes its time.
    quint32 nextID() {
        const qsizetype before = ids.size();
        if (!QTest::qWaitFor([&] { return ids.size() > before; }, kEventWaitMs)) return 0;
        return ids.last();
    }

    DesktopNotifier notifier;
    HeraldController herald{notifier};
    QList<quint32> ids;
};

QByteArray jpegOf(const QImage &image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

} // namespace

TEST_F(HeraldControllerTest, RegistersTheSevenNamesInOrder) {
    const QStringList names = {
        "Pal came online",  "Pal became available",   "Pal went away",          "Pal is DND",
        "Pal went offline", "Quick Message received", "System Message received"};
    EXPECT_EQ(notifier.registeredNotifications(), names);
    EXPECT_EQ(herald.registrationDictionary().value("AllNotifications").toStringList(), names);
}

TEST_F(HeraldControllerTest, PalEventsReachTheDaemonUnderTheirNames) {
    NotifyCallMonitor monitor;
    ASSERT_TRUE(monitor.ready());
    const struct {
        void (HeraldController::*raise)(const QString &);
        const char *name;
        const char *description;
    } cases[] = {
        {&HeraldController::palCameOnline, "Pal came online", "came online"},
        {&HeraldController::palBecameAvailable, "Pal became available", "is available"},
        {&HeraldController::palWentAway, "Pal went away", "went away"},
        {&HeraldController::palIsDND, "Pal is DND", "shall not be disturbed"},
        {&HeraldController::palWentOffline, "Pal went offline", "went offline"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString pal = QStringLiteral("Brian %1").arg(QLatin1String(c.name));
        (herald.*c.raise)(pal);
        EXPECT_NE(nextID(), 0u) << "the daemon did not take it";
        const QString call = monitor.callWithSummary(pal);
        ASSERT_FALSE(call.isEmpty());
        EXPECT_TRUE(call.contains(QStringLiteral("string \"%1\"").arg(QLatin1String(c.description))));
        EXPECT_TRUE(hasHint(call, "category", QStringLiteral("string \"%1\"").arg(QLatin1String(c.name))));
        EXPECT_TRUE(hasHint(call, "urgency", "byte 1"));
        EXPECT_FALSE(call.contains("image-data")) << "pal notices carry no icon";
    }
}

TEST_F(HeraldControllerTest, AMessageShowsItsTextAsWrittenWithItsPicture) {
    NotifyCallMonitor monitor;
    ASSERT_TRUE(monitor.ready());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    herald.quickMessageReceived(QStringLiteral("<b>bold</b> & co"), QStringLiteral("Carol <3"),
                                jpegOf(picture));
    const quint32 id = nextID();
    ASSERT_NE(id, 0u);
    // The name is plain text on the wire, with nothing a daemon could read as markup.
    const QString call = monitor.callWithSummary(QStringLiteral("Carol \uFF1C3"));
    ASSERT_FALSE(call.isEmpty());
    // The daemon reads markup in bodies, so the member's text goes escaped.
    ASSERT_TRUE(notifier.capabilities() && notifier.capabilities()->contains("body-markup"));
    EXPECT_TRUE(call.contains("string \"&lt;b&gt;bold&lt;/b&gt; &amp; co\""));
    EXPECT_TRUE(hasHint(call, "category", "string \"Quick Message received\""));
    // The icon at notice size: 320 by 240.
    EXPECT_TRUE(QRegularExpression("string \"image-data\"\\s+variant\\s+struct \\{\\s+int32 320\\s+int32 240")
                    .match(call)
                    .hasMatch())
        << call.left(600).toStdString();

    // A system message is titled as such, whoever sent it; an unreadable picture gives no icon.
    herald.systemMessageReceived(QStringLiteral("Maintenance at noon"), QByteArray("not a picture"));
    ASSERT_NE(nextID(), 0u);
    const QString system = monitor.callWithSummary(QStringLiteral("System Message"));
    EXPECT_TRUE(system.contains("string \"Maintenance at noon\""));
    EXPECT_FALSE(system.contains("image-data"));

    // The daemon shows what the member wrote: closed, the notice goes to its history, which a daemon
    // busy drawing other programs' notices may be slow to list.
    closeNotice(id);
    bool shown = false;
    const bool listed = QTest::qWaitFor(
        [&] {
            for (const QVariantMap &entry : daemonHistory())
                if (entry.value("summary") == QStringLiteral("Carol \uFF1C3")) {
                    shown = entry.value("body") == "&lt;b&gt;bold&lt;/b&gt; &amp; co" &&
                            entry.value("category") == "Quick Message received";
                    return true;
                }
            return false;
        },
        2 * kDaemonWaitMs);
    EXPECT_TRUE(listed) << "the notice is not in the daemon's history";
    EXPECT_TRUE(shown);
}

TEST(DesktopNotifier, PriorityBecomesUrgencyAndMarkupIsEscapedOnlyForDaemonsThatReadIt) {
    const struct {
        int priority;
        uchar urgency;
    } urgencies[] = {{-2, 0}, {-1, 0}, {0, 1}, {1, 2}, {2, 2}};
    for (const auto &c : urgencies)
        EXPECT_EQ(DesktopNotifier::urgencyFor(c.priority), c.urgency) << c.priority;
    EXPECT_EQ(DesktopNotifier::bodyFor("a<b>&c", true), "a&lt;b&gt;&amp;c");
    EXPECT_EQ(DesktopNotifier::bodyFor("a<b>&c", false), "a<b>&c");
    // A daemon that did not say whether it reads markup gets a body that reads the same either way.
    EXPECT_EQ(DesktopNotifier::bodyFor("a<b>&c", std::nullopt), QStringLiteral("a\uFF1Cb\uFF1E\uFF06c"));
    // Summaries are plain text for every daemon: what would start markup takes its full-width form.
    EXPECT_EQ(DesktopNotifier::summaryFor("<img src=x> & <b>"),
              QStringLiteral("\uFF1Cimg src=x\uFF1E \uFF06 \uFF1Cb\uFF1E"));
}

// Notices sent faster than the daemon answers wait in a bounded queue: the oldest give way.
TEST(DesktopNotifier, WaitingNoticesAreBoundedAndTheOldestGiveWay) {
    DesktopNotifier notifier;
    QList<quint32> ids;
    notifier.setSentHandler([&](quint32 id) { ids << id; });
    NotifyCallMonitor monitor;
    ASSERT_TRUE(monitor.ready());
    const qsizetype count = DesktopNotifier::kMaxWaitingNotices + 6;
    for (qsizetype i = 0; i < count; ++i)
        notifier.notify({QStringLiteral("Flood %1").arg(i), QStringLiteral("again"),
                         QStringLiteral("Pal went away"), QImage(), 0, false, nullptr});
    EXPECT_TRUE(QTest::qWaitFor([&] { return ids.size() == DesktopNotifier::kMaxWaitingNotices; },
                                2 * DesktopNotifier::kCallTimeoutMs + 5000))
        << ids.size();
    EXPECT_FALSE(monitor.callWithSummary(QStringLiteral("Flood %1").arg(count - 1)).isEmpty());
    QTest::qWait(200);
    EXPECT_EQ(ids.size(), DesktopNotifier::kMaxWaitingNotices) << "the oldest six were dropped";
    for (const quint32 id : std::as_const(ids))
        closeNotice(id);
}

TEST(DesktopNotifier, AStickyNoticeNeverExpires) {
    DesktopNotifier notifier;
    QList<quint32> ids;
    notifier.setSentHandler([&](quint32 id) { ids << id; });
    NotifyCallMonitor monitor;
    ASSERT_TRUE(monitor.ready());
    notifier.notify({QStringLiteral("Sticky one"), QStringLiteral("stays"), QStringLiteral("Pal is DND"),
                     QImage(), 2, true, nullptr});
    // Two calls of a daemon that may be slow on a busy machine: its capabilities, then the notice.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ids.isEmpty(); }, 2 * DesktopNotifier::kCallTimeoutMs + 5000));
    const QString call = monitor.callWithSummary(QStringLiteral("Sticky one"));
    EXPECT_TRUE(hasHint(call, "urgency", "byte 2"));
    // No actions without a click handler, then the hints, then a time-out of 0: never.
    EXPECT_TRUE(QRegularExpression("\\]\\s+int32 0\\s*$").match(call.trimmed() + "\n").hasMatch())
        << call.toStdString();
    closeNotice(ids.first());
}
