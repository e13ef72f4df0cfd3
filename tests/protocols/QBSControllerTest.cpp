/*
 * Tests QBSController, the directory client, against a FakePresenceServer. The server is scripted
 * with expect(), giving a line the client must send and any replies, and with send(), which pushes
 * a line. RecordingPane stands in for DirectoryServices and logs every call in order, and the
 * fixture also records the name of every notification posted. SetUp fills a session, points its
 * home directory at the fake server and builds the controller with that session and the pane.
 * TearDown releases it through the static dispose(), after which sharedInstance() is null. Lists
 * are sent as compressed text built by qbstest::compressed.
 */
#include "QBSTestLists.h"
#include "support/EventWait.h"

#include "foundation/OrvoUtils.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/DTSNotifications.h"
#include "protocols/DirectoryServices.h"
#include "protocols/QBSController.h"
#include "protocols/QBSMessageReader.h"
#include "protocols/QBSNotifications.h"
#include "session/LoginSession.h"
#include "session/SessionFacade.h"
#include "support/FakePresenceServer.h"
#include "support/ProcessMemory.h"

#include <QTest>
#include <gtest/gtest.h>
#include <type_traits>

using namespace std::chrono_literals;
using qbstest::compressed;

namespace {
// The community pane and the directory chat, as calls in order.
struct RecordingPane : DirectoryServices {
    QStringList calls;
    void showQBSStatus(bool online) override { calls << (online ? "online" : "offline"); }
    void addRecentServer(const QVariantMap &s) override {
        calls << "recent " + s.value("description").toString();
    }
    void setDirectoryMessage(const QString &text) override { calls << "welcome " + text; }
    void showServerMessage(const QString &text) override { calls << "message " + text; }
    void showServerBusyAlert() override { calls << "busy"; }
    void setupForInterest(const std::optional<QString> &i) override {
        calls << "interest " + i.value_or("none");
    }
    void leaveChat() override { calls << "leave chat"; }
    void setIsChatAvailable(bool on) override { calls << (on ? "chat on" : "chat off"); }
};

// Waits on the event loop, by default for kEventWaitMs.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = kEventWaitMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// The server record shape that the session and controller both use: ip_address, port and
// description.
QVariantMap serverRecord(quint16 port, const QString &description) {
    return {{"ip_address", "127.0.0.1"}, {"port", port}, {"description", description}};
}
} // namespace

class QBSControllerTest : public ::testing::Test {
protected:
    // The session's display name and comment hold ';', '<' and '>'; the login line shows them as
    // ':' and parentheses. Access level 0 makes the controller ask for the list with LSC, and the
    // staff test raises it to 1. The observer, with no name and no sender, hears every
    // notification.
    void SetUp() override {
        ASSERT_TRUE(server.listen());
        UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("basePort"), 2000}});
        SessionFacade::setUserAccessLevel(0);
        session = std::make_unique<LoginSession>();
        session->reset();
        session->setUserName("ann");
        session->setUserID(42);
        session->setDisplayName("Ann; A");
        session->setEmailAddress("ann@example.org");
        session->setProfile(std::make_shared<QVariantMap>());
        session->setLocation("Oslo");
        session->setDirectoryComment("ends <ET> early?");
        session->setShowInDirectory(true);
        session->setRealIPAddress("203.0.113.5");
        session->setDtsSessionID("D-1");
        session->setHomeDirectory(serverRecord(server.port(), "Home"));
        session->setLoginState(LoginSession::Running);
        NotificationCenter::defaultCenter().addObserver(&observer, QString(), nullptr,
                                                        [this](const Notification &n) { posted << n.name; });
        // The controller is made with new and released by QBSController::dispose() in TearDown.
        qbs = new QBSController({.session = *session, .pane = &pane});
    }
    void TearDown() override {
        QBSController::dispose();
        NotificationCenter::defaultCenter().removeObserver(&observer);
        SessionFacade::setUserAccessLevel(0);
    }

    // The login line mirrors SetUp's session. The application version appears twice, the listed
    // field follows showInDirectory and 2000 is the registered basePort.
    QByteArray loginLine(const QByteArray &name = "Ann: A", const QByteArray &listed = "YES") const {
        const QByteArray version = QCoreApplication::applicationVersion().toUtf8();
        return "LGN;42;" + name + ";ann@example.org;Oslo;ends (ET) early?;1;NO;YES;" + version + " (Mac v" +
               version + ");" + listed + ";YES;1.2;2000;101:127.0.0.1;";
    }

    // Connects, logs in and reads the welcome text and the list.
    void logIn(const QByteArray &list) {
        server.expect(loginLine());
        server.expect("INT;", {"INT;Welcome to Home;"});
        server.expect("LSC;", {list});
        qbs->reconnect();
        ASSERT_TRUE(server.waitUntilDone());
        // Two reload notifications make one list: one when the list is asked for and one when it
        // arrives.
        ASSERT_TRUE(waitFor([&] { return posted.count(kReloadDirectoryUsersNotification) == 2; }));
    }

    FakePresenceServer server;
    std::unique_ptr<LoginSession> session;
    QBSController *qbs = nullptr;
    RecordingPane pane;
    QObject observer;
    QStringList posted;
};

TEST_F(QBSControllerTest, LoginWelcomeAndTheList) {
    const QByteArray text = qbstest::user(7, "Ann", "101") + qbstest::user(950000, "Mon", "99", "x:y");
    // The two counts before the compressed text become the session's online and listed counts, 2
    // and 5 here, whatever the number of records.
    logIn("LSC;2;5;" + compressed(text));

    EXPECT_TRUE(qbs->connected());
    // reconnect() first shows the pane offline; the connection then adds the server to the recent
    // list, goes online and shows the INT text.
    EXPECT_EQ(pane.calls, QStringList({"offline", "recent Home", "online", "welcome Welcome to Home"}));
    EXPECT_EQ(posted.first(), QString(kNetworkingStateNotification));
    EXPECT_EQ(session->onlineUsersCount(), 2);
    EXPECT_EQ(session->listedUsersCount(), 5);
    ASSERT_EQ(session->directoryUsers()->size(), 2);
    const QVariantMap monitor = session->directoryUsers()->at(1);
    EXPECT_EQ(monitor.value("name"), "Mon");
    EXPECT_EQ(monitor.value("comment"), "x:y");
    EXPECT_EQ(monitor.value("stateSort"), 3);
    EXPECT_EQ(qbs->watchdogInterval(), QBSController::kWatchdogInterval);
    EXPECT_TRUE(qbs->isWatchdogActive());
}

// A damaged list is an empty list, and the messages after it are read at once: every ping is answered.
TEST_F(QBSControllerTest, ADamagedListCostsOnlyItself) {
    const QByteArray text = qbstest::user(7, "Ann", "101") + qbstest::user(8, "Bo", "101");
    logIn("LSC;2;2;" + compressed(text));
    ASSERT_EQ(session->directoryUsers()->size(), 2);
    // A stream cut short empties the user list, while the counts ahead of it, 3 and 4, are still
    // taken.
    const QByteArray cut = compressed(text).chopped(6); // a stream that never reaches its end
    server.expect("LSC;", {"LSC;3;4;" + cut});
    qbs->sendGetUserList();
    ASSERT_TRUE(server.waitUntilDone());
    // Eight pings, each expected to be answered in order, show that the reader went on after the
    // broken list.
    for (int i = 0; i < 8; ++i) {
        server.expect("PNG;");
        server.send("PNG;");
    }
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_TRUE(session->directoryUsers()->isEmpty());
    EXPECT_EQ(session->onlineUsersCount(), 3);
    EXPECT_EQ(session->listedUsersCount(), 4);
    EXPECT_EQ(posted.count(kReloadDirectoryUsersNotification), 4); // two asks, two lists
}

// The list's text is bounded: one that inflates past it is dropped without the memory it would take,
// and the largest list within it costs a bounded amount.
TEST_F(QBSControllerTest, TheListIsBoundedByItsText) {
    logIn("LSC;0;0;" + compressed(""));
    const QByteArray emptyRecord(10, ';');
    // With empty records of ten bytes, the first case holds fitting records plus kMaxListText % 10
    // semicolons, exactly kMaxListText bytes in all. The third case has one record more and so
    // passes the bound.
    const qsizetype fitting = QBSMessageReader::kMaxListText / emptyRecord.size();
    const struct {
        QByteArray text;
        qsizetype users;
    } cases[] = {
        {emptyRecord.repeated(fitting) + QByteArray(QBSMessageReader::kMaxListText % 10, ';'), fitting},
        {QByteArray(4 << 20, ';'), 0},
        {emptyRecord.repeated(fitting + 1), 0},
    };
    // Heap use is measured from before the cases. A kept list may add up to 48 MiB and a dropped
    // one at most 4 MiB, checked only where processmemory can read it.
    const qint64 start = processmemory::heapInUseBytes();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.size());
        const int lists = posted.count(kReloadDirectoryUsersNotification);
        server.expect("LSC;", {"LSC;1;1;" + compressed(c.text)});
        qbs->sendGetUserList();
        ASSERT_TRUE(server.waitUntilDone());
        ASSERT_TRUE(waitFor([&] { return posted.count(kReloadDirectoryUsersNotification) == lists + 2; }));
        EXPECT_EQ(session->directoryUsers()->size(), c.users);
        // The largest list allowed costs a few megabytes; one past the bound nothing.
        if (processmemory::available()) {
            EXPECT_LT(processmemory::heapInUseBytes() - start, c.users > 0 ? 48 << 20 : 4 << 20);
        }
    }
}

TEST_F(QBSControllerTest, StaffListAsksWithThePresenceSessionAndReadsVisibility) {
    SessionFacade::setUserAccessLevel(1);
    server.expect(loginLine());
    server.expect("INT;", {"INT;;"});
    // Staff ask with LSA and the presence session id "D-1" instead of LSC.
    server.expect("LSA;D-1;", {"LSA;1;1;" + compressed("8;Bo;;;;1;YES;YES;101;2000;0;")});
    qbs->reconnect();
    ASSERT_TRUE(server.waitUntilDone());
    ASSERT_TRUE(waitFor([&] { return session->directoryUsers() && !session->directoryUsers()->isEmpty(); }));
    EXPECT_EQ(session->directoryUsers()->first().value("visible"), false);
    EXPECT_EQ(session->directoryUsers()->first().value("stateSort"), 8);
    // Staff are not turned away.
    server.send("BSY;");
    QTest::qWait(100);
    EXPECT_TRUE(qbs->connected());
    EXPECT_FALSE(pane.calls.contains("busy"));
}

// In VCL, each server is three fields: address, port and description. The trailing lone address
// makes no entry, so two servers are kept.
TEST_F(QBSControllerTest, ServerPushes) {
    logIn("LSC;0;0;" + compressed(""));
    pane.calls.clear();
    server.send("VCL;10.0.0.1;3000;North;10.0.0.2;3001;South;10.0.0.3;");
    // A service list that names CHAT turns chat on. The dropped SVC turns nothing off, and XYZ
    // reaches the pane not at all.
    server.send("SVC;2;VIDEO;CHAT;");
    server.send("SVC;5;CHAT;"); // counts more than it sends: dropped
    server.send("MSG;Closing soon;");
    server.send("XYZ;ignored;");
    ASSERT_TRUE(waitFor([&] { return pane.calls.contains("message Closing soon"); }));
    EXPECT_EQ(pane.calls, QStringList({"chat on", "message Closing soon"}));
    ASSERT_EQ(session->directoryServers()->size(), 2);
    EXPECT_EQ(session->directoryServers()->at(1),
              QVariantMap({{"ip_address", "10.0.0.2"}, {"port", 3001}, {"description", "South"}}));
    EXPECT_TRUE(posted.contains(kReloadDirectoryServersNotification));

    // New directory details: stored, told, and sent again in a new login.
    server.expect(loginLine("Bea", "YES").replace("Oslo;ends (ET) early?", "Rome;new"));
    server.expect("INT;");
    server.send("CUI;Bea;Rome;new;Your details changed;");
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(session->displayName(), "Bea");
    EXPECT_EQ(session->location(), "Rome");
    EXPECT_TRUE(pane.calls.contains("message Your details changed"));
    EXPECT_TRUE(server.waitForConnections(2));
}

TEST_F(QBSControllerTest, RedirectMovesToTheNamedServerAndBusyLeavesIt) {
    logIn("LSC;0;0;" + compressed(""));
    FakePresenceServer other;
    ASSERT_TRUE(other.listen());
    other.expect(loginLine());
    other.expect("INT;");
    pane.calls.clear();
    server.send("RDM;Moving you;127.0.0.1;" + QByteArray::number(other.port()) + ";Other;");
    ASSERT_TRUE(other.waitUntilDone());
    EXPECT_EQ(qbs->currentServer()->value("description"), "Other");
    // A redirect shows its message, then moves to the named server. Leaving chat and clearing the
    // interest happen before the pane goes online again.
    EXPECT_EQ(pane.calls, QStringList({"message Moving you", "offline", "recent Other", "leave chat",
                                       "interest none", "online"}));

    pane.calls.clear();
    other.send("BSY;");
    ASSERT_TRUE(waitFor([&] { return pane.calls.contains("busy"); }));
    // A busy server sends the client offline and shows the alert, and the client then closes the
    // connection itself.
    EXPECT_EQ(pane.calls, QStringList({"offline", "busy"}));
    EXPECT_FALSE(qbs->connected());
    EXPECT_TRUE(other.waitForDisconnect());
}

TEST_F(QBSControllerTest, WatchdogReconnectsAfterSilenceAndRetriesAfterADrop) {
    // The long wait is shortened to 400 ms and the retry wait to 150 ms, so silence and a drop are
    // both seen within the test's time.
    qbs->setWatchdogIntervals(400ms, 150ms);
    logIn("LSC;0;0;" + compressed(""));
    // A ping restarts the ten-minute wait.
    server.expect("PNG;");
    server.send("PNG;");
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(server.connectionCount(), 1);
    // Then silence: a new connection fetches the list again.
    server.expect(loginLine());
    // The answer to INT brings the list request, just as in the first login.
    server.expect("INT;", {"INT;again;"});
    server.expect("LSC;");
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(server.connectionCount(), 2);

    // A dropped connection is retried after the short wait.
    posted.clear();
    server.expect(loginLine());
    server.expect("INT;");
    server.disconnectClient();
    ASSERT_TRUE(waitFor([&] { return !qbs->connected(); }));
    // After a drop, the watchdog switches to the short interval, which is what brings the third
    // connection.
    EXPECT_EQ(qbs->watchdogInterval(), 150ms);
    EXPECT_TRUE(posted.contains(kNetworkingStateNotification));
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(server.connectionCount(), 3);
}

TEST(QBSControllerWiring, IsMadeOnlyWithTheSessionItWorksFor) {
    // Whoever makes the client hands it its collaborators; leaving out the session does not compile.
    static_assert(!std::is_default_constructible_v<QBSController>);
    static_assert(!std::is_constructible_v<QBSController, QObject *>);
    static_assert(!std::is_default_constructible_v<QBSController::Collaborators>);
    static_assert(!std::is_constructible_v<QBSController::Collaborators, DirectoryServices *>);
    static_assert(std::is_constructible_v<QBSController, const QBSController::Collaborators &>);

    // The pane is optional: without one the client keeps the session's lists all the same.
    LoginSession session;
    session.setHomeDirectory(serverRecord(1, "Home"));
    // Without a pane the controller still takes its first server from the session's home
    // directory.
    auto *qbs = new QBSController({.session = session});
    EXPECT_EQ(qbs->currentServer()->value("description"), "Home");
    // With no current server, reconnect() leaves the controller unconnected.
    qbs->setCurrentServer(std::nullopt);
    qbs->reconnect();
    EXPECT_FALSE(qbs->connected());
    QBSController::dispose();
}

TEST_F(QBSControllerTest, NoServerNoConnection) {
    qbs->setCurrentServer(std::nullopt);
    qbs->reconnect();
    EXPECT_FALSE(qbs->connected());
    // Even with nothing to connect to, the pane is shown offline.
    EXPECT_EQ(pane.calls, QStringList({"offline"}));
    QBSController::dispose();
    EXPECT_EQ(QBSController::sharedInstance(), nullptr);
}

// What the server says is bounded where it enters, by its kind: one line for a server's name, several
// lines for a message; the characters that would reorder the text beside it go.
TEST_F(QBSControllerTest, TheServersTextsArriveBounded) {
    logIn("LSC;0;0;" + compressed(""));
    pane.calls.clear();
    const QByteArray longWord(200000, 'm');
    // A leading run of bytes and 200000 letters: the bytes are removed and the letters are cut to
    // kMaxSeveralLinesLength.
    server.send("MSG;\xe2\x80\xae" + longWord + ";");
    server.send("MSG;Hi\x07" + QByteArray("\xcc\x81").repeated(5000) + QByteArray("\r\n").repeated(10000) +
                ";");
    server.send("VCL;10.0.0.1;3000;" + QByteArray(200000, 's') + ";");
    ASSERT_TRUE(waitFor([&] { return posted.contains(kReloadDirectoryServersNotification); }));
    ASSERT_EQ(pane.calls.size(), 2);
    EXPECT_EQ(pane.calls.first(), "message " + QString(orvoutils::kMaxSeveralLinesLength, QLatin1Char('m')));
    // A message made to fill the screen comes as one a box can show whole.
    EXPECT_EQ(pane.calls.at(1), "message Hi" + QString(30, QChar(0x0301)) + QString(39, QLatin1Char('\n')) +
                                    QStringLiteral("…"));
    // A server's description is one-line text and is cut to kMaxOneLineTextLength.
    EXPECT_EQ(session->directoryServers()->at(0).value("description"),
              QString(orvoutils::kMaxOneLineTextLength, QLatin1Char('s')));

    pane.calls.clear();
    // The location is cut before it is stored, and the next login sends it in that shortened form.
    server.expect(loginLine().replace("Oslo;ends (ET) early?", QByteArray(300, 'l') + ";comment"));
    server.expect("INT;", {"INT;Hello\r\n" + QByteArray(200000, 'w') + ";"});
    server.expect("LSC;", {"LSC;0;0;" + compressed("")});
    server.send("CUI;Ann: A;" + QByteArray(200000, 'l') +
                ";\x07"
                "comment;" +
                longWord + ";");
    ASSERT_TRUE(server.waitUntilDone());
    ASSERT_TRUE(waitFor([&] { return pane.calls.size() >= 2 && pane.calls.last().startsWith("welcome"); }));
    EXPECT_EQ(session->location(), QString(orvoutils::kMaxOneLineTextLength, QLatin1Char('l')));
    EXPECT_EQ(session->directoryComment(), "comment");
    EXPECT_TRUE(
        pane.calls.contains("message " + QString(orvoutils::kMaxSeveralLinesLength, QLatin1Char('m'))));
    // "Hello\r\n" becomes "Hello\n", six characters, so the welcome keeps kMaxSeveralLinesLength -
    // 6 'w' and reaches the several-lines bound exactly.
    EXPECT_EQ(pane.calls.last(),
              "welcome Hello\n" + QString(orvoutils::kMaxSeveralLinesLength - 6, QLatin1Char('w')));
}
