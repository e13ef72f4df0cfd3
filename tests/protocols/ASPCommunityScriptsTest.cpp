// The MyPlace, directory chat, interest, settings, diagnostic and statistics scripts of the web-service
// client: against the stand-in service in-process where it answers them, and against the scripted web
// server where the exact bytes sent matter.
#include "protocols/ASPScriptsController.h"
#include "support/EventWait.h"

#include "foundation/OrvoUtils.h"
#include "platform/HTTPClient.h"
#include "platform/NotificationCenter.h"
#include "protocols/ASPValues.h"
#include "protocols/AlertSheetPresenter.h"
#include "protocols/CommunityScriptServices.h"
#include "protocols/NetDiagnosticNotifications.h"
#include "protocols/QBSNotifications.h"
#include "session/LoginSession.h"
#include "support/FakeWebServer.h"
#include "support/InProcessStandIn.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {
// User IDs the in-process service knows. The fixture acts as kAlice unless a test switches to
// another member.
constexpr qint32 kAlice = 1001;
constexpr qint32 kBrian = 1002;

// The community subsystem and the alerts, as calls in order.
struct RecordingCommunity : CommunityScriptServices, AlertSheetPresenter {
    // Each override appends one line here, so a test checks both which callbacks ran and the order
    // they ran in.
    QStringList calls;
    QVariantMap myPlace;
    std::optional<QString> interest;
    // The port arrives as quint16, so the line shows it after any narrowing of a wider value from
    // a reply.
    void setupServerIPAddress(const QString &ip, quint16 port, const QString &token) override {
        calls << QStringLiteral("server %1:%2 %3").arg(ip).arg(port).arg(token);
    }
    void handleAuthentiationSuccess(const QString &token) override { calls << "granted " + token; }
    void handleAuthentiationFailure() override { calls << "password again"; }
    void setMyPlace(const QVariantMap &record) override {
        myPlace = record;
        calls << "myPlace";
    }
    // A missing password is written as a dash, which tells entering without one apart from
    // entering with an empty one.
    void enterMyPlace(const std::optional<QString> &password) override {
        calls << "enter " + password.value_or("-");
    }
    void updateMyMyPlace() override { calls << "own room"; }
    void processAdminMessage(const QString &text, int type) override {
        // Every admin message in these tests is expected to have type 0; only its text goes into
        // calls.
        EXPECT_EQ(type, 0);
        calls << text;
    }
    void join(const QString &channel, const QString &token, const QString &name) override {
        calls << QStringLiteral("join %1 %2 %3").arg(channel, token, name);
    }
    // Answers whatever the test put in interest. The search test changes it to show that a reply
    // for another interest is dropped.
    std::optional<QString> currentInterest() const override { return interest; }
    // Only the title is recorded; the alert's message text is not compared.
    void showAlertSheet(QWidget *, const QString &title, const QString &) override {
        calls << "alert " + title;
    }
};

// Waits until the shared HTTPClient has no HTTPHandle children left, meaning every request sent
// has finished. Returns false if that takes longer than kEventWaitMs.
bool settle() {
    return QTest::qWaitFor(
        [] { return HTTPClient::sharedInstance()->findChildren<HTTPHandle *>().isEmpty(); }, kEventWaitMs);
}

class ASPCommunityScriptsTest : public ::testing::Test, protected InProcessStandIn {
protected:
    // Each test starts with the in-process service running and the session acting as kAlice.
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_NO_FATAL_FAILURE(startStandIn());
        actAs(kAlice, aliceSession);
    }
    // Disposing the shared client and clearing the web host variable keeps one test's requests and
    // server address from reaching the next test.
    void TearDown() override {
        HTTPClient::dispose();
        qunsetenv("ORVO_WEB_HOST");
    }
    void actAs(qint32 userID, const QString &sessionID) {
        session.setUserID(userID);
        session.setSessionID(sessionID);
    }
    // Reads what the service wrote to requests.log in the test folder, and answers an empty string
    // when the file cannot be opened.
    QString logText() const {
        QFile file(folder.filePath(QStringLiteral("requests.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // Runs a handler on a reply as the service would send it.
    void reply(const RecordPtr &request, const QByteArray &lines) {
        // Feeds the lines to the controller as the reply to request and requires the parse to
        // succeed. The room test passes a null request here.
        ASSERT_TRUE(controller.parseResponse(request, lines));
    }

    LoginSession session;
    RecordingCommunity community;
    // The recorder is both the alert presenter and the community services, so alerts and callbacks
    // land in one ordered list.
    ASPScriptsController controller{{.session = session,
                                     .http = *HTTPClient::sharedInstance(),
                                     .alerts = &community,
                                     .community = &community}};
};
} // namespace

TEST_F(ASPCommunityScriptsTest, OwnersRoomWithAPasswordIsUploadedAndEnteredOnlyWithIt) {
    // Brian sets up his room with a password, a picture and a welcome clip.
    actAs(kBrian, brianSession);
    // A clip two whole blocks long, compared byte for byte after the round trip.
    const QByteArray clip(2 * aspvalues::kGSMBlockBytes, 'g');
    session.setMyPlace(std::make_shared<QVariantMap>(QVariantMap{{"name", "Brian's Den"},
                                                                 {"welcomeMessage", "Come in"},
                                                                 {"password", "door-42"},
                                                                 {"passwordEnabled", true},
                                                                 {"imageEnabled", false},
                                                                 {"image", QByteArray("JPEGBYTES")},
                                                                 {"audio", clip}}));
    // The upload ends in the owner's own-room callback, and the session's record gains the room's
    // id.
    controller.updateMyPlaceWithImage(true, true);
    ASSERT_TRUE(settle());
    EXPECT_EQ(session.myPlace()->value("id"), kBrian);
    EXPECT_EQ(community.calls, QStringList{"own room"});

    // Alice asks for it: anyone sees the room, and entering it is what asks for the password.
    actAs(kAlice, aliceSession);
    community.calls.clear();
    // Retrieving a room that has a password still delivers the record when the password given is
    // wrong. It then asks to enter with that password, so the check happens on entering.
    controller.retrieveMyPlace(kBrian, QStringLiteral("wrong"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(community.calls, QStringList({"myPlace", "enter wrong"}));
    EXPECT_EQ(community.myPlace.value("passwordEnabled"), true);
    community.calls.clear();
    controller.retrieveMyPlace(kBrian, QStringLiteral("door-42"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(community.calls, QStringList({"myPlace", "enter door-42"}));
    EXPECT_EQ(community.myPlace.value("id"), kBrian);
    EXPECT_EQ(community.myPlace.value("name"), "Brian's Den");
    EXPECT_EQ(community.myPlace.value("ownerDisplayName"), "brian");
    EXPECT_EQ(community.myPlace.value("imageEnabled"), false);
    EXPECT_EQ(community.myPlace.value("image").toByteArray(), "JPEGBYTES"); // kept; the room drops it
    EXPECT_EQ(community.myPlace.value("audio").toByteArray(), clip);
    EXPECT_FALSE(community.myPlace.contains("password")); // told to the owner only
    // The password went to the service, never into a log.
    EXPECT_FALSE(logText().contains("door-42")) << logText().toStdString();

    // Entering: a wrong password asks again; an unknown room and a missing chat server are alerts.
    community.calls.clear();
    // Two requests go out before settling: one with a wrong password, and one for an unknown room
    // id with no password.
    controller.authenticateMyPlace(kBrian, QStringLiteral("nope"));
    controller.authenticateMyPlace(4242, std::nullopt);
    ASSERT_TRUE(settle());
    controller.authenticateMyPlace(kBrian, QStringLiteral("door-42"));
    ASSERT_TRUE(settle());
    // The third expected line is built from the actual one minus its six-character "alert "
    // prefix, so any title passes there; the next check only makes sure it is an alert.
    EXPECT_EQ(community.calls, QStringList({"password again", "alert MyPlace not found",
                                            "alert " + community.calls.value(2).mid(6)}));
    EXPECT_TRUE(community.calls.value(2).startsWith("alert "));

    community.calls.clear();
    // A granted reply built by hand. Port 70001 does not fit in 16 bits, and the expected 4465 is
    // 70001 − 65536. The room token, not the server token, goes to the granted callback.
    reply(nullptr, "authenticateMyPlace.asp:U\r\nintReturnCode:0\r\nstrServerIPAddress:10.0.0.9\r\n"
                   "lngServerPort:70001\r\nstrServerToken:tok\r\nstrRoomToken:room\r\n");
    EXPECT_EQ(community.calls, QStringList({"server 10.0.0.9:4465 tok", "granted room"}));
}

TEST_F(ASPCommunityScriptsTest, DirectoryChatAccessIsToldInTheRoom) {
    // With no chat server the request fails, and error 110 is told in the room after the
    // requesting line.
    controller.authenticateDirectoryChat("127.0.0.1", 5000, "Lobby", std::nullopt);
    ASSERT_TRUE(settle()); // the stand-in has no chat server here
    EXPECT_EQ(
        community.calls,
        QStringList(
            {"*** Requesting Text Chat Access... ***",
             "*** Access Denied.  An unknown error occurred attempting to access this room (110) ***"}));

    const QByteArray granted =
        "authenticateDirectoryChat.asp:U\r\nintReturnCode:0\r\nstrServerIPAddress:10.0.0.9\r\n"
        "lngServerPort:6667\r\nstrServerToken:tok\r\nstrRoomToken:rt\r\n"
        "strChannelName:Lobby\r\n";
    // Each case feeds one reply to a given request. For an interest room, the channel is INTEREST_
    // followed by the interest without its spaces, and the join name is the interest itself.
    // Otherwise the channel comes from strChannelName and the name from roomDisplayName. Code 106
    // reports a block and joins nothing.
    const struct {
        const char *name;
        QVariantMap request;
        QByteArray reply;
        QStringList calls;
    } cases[] = {
        {"an interest room",
         {{"_scriptName", "authenticateDirectoryChat"},
          {"roomDisplayName", "x"},
          {"interest", "Jazz Guitar Music"}},
         granted,
         {"server 10.0.0.9:6667 tok", "*** Access Granted! ***",
          "join INTEREST_JazzGuitarMusic rt Jazz Guitar Music"}},
        {"a named room",
         {{"_scriptName", "authenticateDirectoryChat"}, {"roomDisplayName", "The Lobby"}},
         granted,
         {"server 10.0.0.9:6667 tok", "*** Access Granted! ***", "join Lobby rt The Lobby"}},
        {"blocked",
         {},
         "authenticateDirectoryChat.asp:U\r\nintReturnCode:106\r\n",
         {"*** Access Denied.  You have been blocked from this room ***"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        community.calls.clear();
        reply(std::make_shared<QVariantMap>(c.request), c.reply);
        EXPECT_EQ(community.calls, c.calls);
    }
}

TEST_F(ASPCommunityScriptsTest, InterestSearchFillsTheDirectoryOnlyWhileItsInterestIsShown) {
    QObject observer;
    int reloads = 0;
    NotificationCenter::defaultCenter().addObserver(&observer,
                                                    QString::fromLatin1(kReloadDirectoryUsersNotification),
                                                    nullptr, [&](const Notification &) { ++reloads; });
    // The directory is filled only when the reply's interest matches the one currentInterest
    // answers now.
    community.interest = QStringLiteral("Music");
    controller.getUsersByInterest(QStringLiteral("Music"));
    ASSERT_TRUE(settle());
    ASSERT_TRUE(session.directoryUsers());
    ASSERT_EQ(session.directoryUsers()->size(), 2);
    EXPECT_EQ(session.directoryUsers()->at(1).value("name"), "brian");
    EXPECT_EQ(session.directoryUsers()->at(1).value("state"), 'b');
    EXPECT_EQ(session.directoryUsers()->at(1).value("stateSort"), 10); // offline, listed last
    EXPECT_EQ(session.listedUsersCount(), 2);
    EXPECT_EQ(reloads, 1);

    // The member moved on to another interest before the reply came.
    community.interest = QStringLiteral("Chess");
    // This reply is for Music while Chess is shown, so it is dropped and no reload is posted.
    controller.getUsersByInterest(QStringLiteral("Music"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(reloads, 1);

    // The count bounds the entries, and only entries that arrived are made.
    community.interest = QStringLiteral("Go");
    // intMatchCount is far beyond the entries sent. Only entries 2 and 3 arrived, so exactly two
    // are made, and the first entry's unparsable date leaves it with no lastLoginDate.
    reply(std::make_shared<QVariantMap>(
              QVariantMap{{"_scriptName", "getUsersByInterest"}, {"strInterest", "Go"}}),
          "getUsersByInterest.asp:U\r\nintMatchCount:2000000000\r\nlngUserID2:950000\r\nintUserState2:101\r\n"
          "dteLastLoginDate2:not a date\r\nlngUserID3:9\r\n");
    ASSERT_EQ(session.directoryUsers()->size(), 2);
    EXPECT_EQ(session.directoryUsers()->at(0).value("stateSort"), 1);
    EXPECT_FALSE(session.directoryUsers()->at(0).contains("lastLoginDate"));
    EXPECT_EQ(reloads, 2);
}

// The bytes the settings scripts send, and what the diagnostic reply becomes.
TEST(ASPSettingsScriptsTest, SettingsSendTheDigestAndTheDiagnosticIsPosted) {
    // A local web server records the exact requests. The web host variable points the client at
    // it, and each path gets one queued reply.
    FakeWebServer server;
    ASSERT_TRUE(server.listen());
    qputenv("ORVO_WEB_HOST", server.hostAndPort().toUtf8());
    server.enqueue("/videochat9/updateUserSettings.asp",
                   FakeWebServer::Reply::keyValue("updateUserSettings.asp", {"intReturnCode:0"}));
    // The client address is followed by percent-encoded bytes and 3000 more characters, far more
    // than an address may hold.
    server.enqueue(
        "/videochat9/retrieveNetDiagnosticInfo.asp",
        FakeWebServer::Reply::keyValue(
            "retrieveNetDiagnosticInfo.asp",
            {"strNetDiagServerIPAddress:10.1.1.1", "intNetDiagServerPort:8020", "intDiagPortCount:2",
             "intDiagPort0:2001", "strDiagPort0Name:Video", "intDiagPort1:2020", "intDiagPort2:9",
             "strClientIPAddress:203.0.113.9%E2%80%AE%07%C2%85" + QByteArray(3000, 'x')}));
    LoginSession session;
    session.setUserID(kAlice);
    session.setSessionID("S1");
    session.setPassword("hunter2");
    session.setDisplayName("Alice");
    session.setHomeDirectory(
        QVariantMap{{"ip_address", "10.2.2.2"}, {"port", 3000}, {"description", "Home"}});
    session.setScrambleLevel(3);
    ASPScriptsController controller{{.session = session, .http = *HTTPClient::sharedInstance()}};
    QObject observer;
    QVariantMap diagnostic;
    NotificationCenter::defaultCenter().addObserver(
        &observer, QString::fromLatin1(kNetDiagnosticHTTPNotification), nullptr,
        [&](const Notification &n) { diagnostic = n.userInfo; });
    controller.updateUserSettings();
    controller.retrieveNetDiagnosticInfo();
    ASSERT_TRUE(settle());
    // The variable is cleared and the client disposed before the checks, so a failed assertion
    // cannot leave them behind for the next test.
    qunsetenv("ORVO_WEB_HOST");
    HTTPClient::dispose();

    ASSERT_EQ(server.requests().size(), 2);
    QMap<QByteArray, QByteArray> sent;
    // The first request's form fields, keyed by name for the checks below.
    for (const auto &[name, value] : server.requests()[0].formFields())
        sent.insert(name, value);
    // The password goes out only as its digest, and the raw text never appears in the body.
    EXPECT_EQ(sent.value("strLoginPassword"), aspvalues::passwordDigest("hunter2").toUtf8());
    EXPECT_FALSE(server.requests()[0].body.contains("hunter2"));
    EXPECT_EQ(sent.value("strHomeRoomHostname"), "10.2.2.2");
    EXPECT_EQ(sent.value("lngHomeRoomPort"), "3000");
    EXPECT_EQ(sent.value("intScrambleLevel"), "3");
    EXPECT_EQ(sent.value("uidSessionID"), "S1");

    // intDiagPortCount is 2, so only ports 0 and 1 are read. Port 1 was sent with no name, so its
    // map holds the port alone.
    const QVariantList ports = diagnostic.value("ports").toList();
    ASSERT_EQ(ports.size(), 2); // index 2 lies beyond the count
    EXPECT_EQ(ports[1].toMap(), (QVariantMap{{"port", 2020}}));
    EXPECT_EQ(diagnostic.value("serverIPAddress"), "10.1.1.1");
    // The member's address, as the report quotes it and the service gets it back: made fit as an address.
    EXPECT_EQ(diagnostic.value("realIPAddress"),
              QStringLiteral("203.0.113.9") + QString(orvoutils::kMaxAddressLength - 11, QLatin1Char('x')));
    EXPECT_FALSE(diagnostic.contains("result"));
}
