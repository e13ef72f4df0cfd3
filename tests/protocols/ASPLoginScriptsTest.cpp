/*
 * Runs ASPScriptsController against a local fake web server and a fake presence server to check
 * the login, name-check and account-creation scripts end to end. The fixture points the controller
 * at both servers through environment variables and wires it to fakes that record status lines,
 * alert titles, cancels, disposals and task results. Each test queues replies by script path,
 * starts a script, and waits until HTTPClient has no live HTTPHandle before checking. Login tests
 * follow authenticateUser into the session and the presence login that comes after it. Account
 * tests follow the createUser, updateProfile, importPals and importRefuses chain and the way it
 * fails. Expected alert titles are read from ASPErrorTable, so the tests follow that table.
 */
#include "foundation/OrvoUtils.h"
#include "foundation/URLEncoding.h"
#include "platform/HTTPClient.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/ASPErrorTable.h"
#include "protocols/ASPScriptsController.h"
#include "support/EventWait.h"

#include "DTSTestFakes.h"
#include "protocols/ASPValues.h"
#include "protocols/AlertSheetPresenter.h"
#include "protocols/CreateAccountAssistant.h"
#include "protocols/DTSController.h"
#include "protocols/LoginProgress.h"
#include "protocols/PresenceConnection.h"
#include "session/LoginSession.h"
#include "session/SessionFacade.h"
#include "session/SessionNotifications.h"
#include "support/FakePresenceServer.h"
#include "support/FakeWebServer.h"
#include "support/HostileTexts.h"

#include <QTest>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

using Reply = FakeWebServer::Reply;

// Readable texts in failures: the start, with what cannot be read as it is escaped, and the length.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << hostiletexts::escaped(text, 120).toStdString() << "\" (" << text.size() << " characters)";
}

namespace {
// Builds the URL path the fake server matches queued replies against; "authenticateUser" becomes
// "/videochat9/authenticateUser.asp".
QByteArray path(const char *script) {
    return QByteArray("/videochat9/") + script + ".asp";
}

// Dereferences the optional without a check, so it is only called with non-zero codes; the
// name-check test guards its code-0 case before calling it.
QString titleOf(int code) {
    return ASPErrorTable::textsForCode(code, QString())->title;
}

// Only titles are kept, because messages can carry reasons that vary, while the title alone
// identifies which code was shown.
struct Presenter : AlertSheetPresenter {
    QStringList titles;
    void showAlertSheet(QWidget *, const QString &title, const QString &) override { titles.append(title); }
};

// Stands in for the login window; the counters let tests check that a failure cancels it and a
// finished login disposes of it once.
struct FakeLoginWindow : LoginProgress {
    QWidget widget;
    int cancels = 0;
    int disposals = 0;
    QStringList statuses;
    // window() is const but must return a non-const pointer to the widget this fake owns.
    QWidget *window() const override { return const_cast<QWidget *>(&widget); }
    // Resets the shared session (when there is one), so a cancel returns the login state to
    // NoSession and a reply that arrives later finds the login gone.
    void cancel() override {
        ++cancels;
        if (LoginSession *s = LoginSession::sharedInstance()) s->reset();
    }
    void incrementStatus(const QString &text) override { statuses.append(text); }
    void disposeWindow() override { ++disposals; }
};

// Counts beginSession calls, so tests can check that the session starts exactly once and never
// after a failed login.
struct FakeFacade : SessionFacade {
    int begins = 0;
    void beginSession() override { ++begins; }
    QString getURL(const QString &) override { return {}; }
};

// Stands in for the account assistant; pals and refusals are what the import steps send, and
// statusThrows makes incrementStatus throw so a handler fails part-way.
struct FakeAssistant : CreateAccountAssistant {
    QWidget widget;
    QList<bool> completed;
    QStringList statuses;
    QVariantList pals;
    QVariantList refusals;
    bool statusThrows = false;
    void showWindow() override {}
    QWidget *window() const override { return const_cast<QWidget *>(&widget); }
    void incrementStatus(const QString &text) override {
        if (statusThrows) throw std::runtime_error("status failed");
        statuses.append(text);
    }
    // Records each task result and drops the shared session back to NoSession, which is the state
    // the account tests check after every task ends.
    void completeTask(bool success) override {
        completed.append(success);
        LoginSession::sharedInstance()->setLoginState(LoginSession::NoSession);
    }
    QVariantList upgradePals() const override { return pals; }
    QVariantList upgradeRefuseList() const override { return refusals; }
};

// Builds one pal or refusal entry in the shape the import scripts read: a serial number as the ID
// plus a name.
QVariantMap entry(int id, const char *name) {
    return {{upgradekeys::serialNumber, id}, {upgradekeys::name, QString::fromLatin1(name)}};
}

// Flattens the request's form into a map; if a name repeats, QMap::insert keeps only the last
// value.
QMap<QByteArray, QByteArray> fieldsOf(const FakeWebServer::Request &request) {
    QMap<QByteArray, QByteArray> fields;
    for (const auto &[name, value] : request.formFields())
        fields.insert(name, value);
    return fields;
}

// The presence client's owner: makes the client with recorders when the login asks it to connect; the
// client goes to the presence server the address table names.
struct PresenceOwner final : PresenceConnection {
    // Binds the fixture's session by reference, so the fixture declares the session before this
    // owner and the session outlives it.
    explicit PresenceOwner(LoginSession &loginSession)
        : session(loginSession) {}
    // Reuses the shared DTSController if one already exists; otherwise it builds one from the
    // recorders held here, and TearDown releases it through DTSController::dispose.
    void connectToServer() override {
        DTSController *client = DTSController::sharedInstance();
        if (!client)
            client = new DTSController({.session = session,
                                        .facade = facade,
                                        .webService = webService,
                                        .windows = windows,
                                        .presenceCache = presenceCache,
                                        .invitations = invitations});
        client->connectToServer();
    }
    LoginSession &session;
    RecordingSession facade;
    RecordingWeb webService;
    RecordingWindows windows;
    COSCache presenceCache;
    InviteCache invitations;
};

class ASPLoginScriptsTest : public ::testing::Test {
protected:
    // Both fakes must be listening before their host and port go into the environment, because the
    // controller and the presence client read these variables to find the servers.
    void SetUp() override {
        ASSERT_TRUE(web.listen());
        ASSERT_TRUE(presence.listen());
        qputenv("ORVO_WEB_HOST", web.hostAndPort().toUtf8());
        qputenv("ORVO_PRESENCE_HOST", "127.0.0.1");
        qputenv("ORVO_PRESENCE_PORT", QByteArray::number(presence.port()));
        // A basePort of 2000 is what presenceLogin expects to see as lngBasePort:2000.
        UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("basePort"), 2000}});
        // Clears anything left in the session before the controller is built on top of it.
        session.reset();
        client = std::make_unique<ASPScriptsController>(
            ASPScriptsController::Collaborators{.session = session,
                                                .http = *HTTPClient::sharedInstance(),
                                                .loginProgress = &loginWindow,
                                                .createAccount = &assistant,
                                                .alerts = &presenter,
                                                .presence = &presenceOwner,
                                                .facade = &facade});
        aspc = client.get();
    }
    // The controller goes first because it points at the fakes. The shared clients are disposed so
    // the next test starts with fresh ones. The observer is removed so that no lambda holding
    // references to a finished test's locals runs again.
    void TearDown() override {
        client.reset();
        DTSController::dispose();
        HTTPClient::dispose();
        NotificationCenter::defaultCenter().removeObserver(&observer);
        // Unsets the variables so they don't leak into tests outside this fixture.
        for (const char *name : {"ORVO_WEB_HOST", "ORVO_PRESENCE_HOST", "ORVO_PRESENCE_PORT"})
            qunsetenv(name);
    }
    // Waits until no HTTPHandle remains a child of the shared HTTPClient, that is until every
    // request has finished, for up to kEventWaitMs; it returns false on a time-out, so callers
    // assert on it.
    static bool settle() {
        return QTest::qWaitFor(
            [] { return HTTPClient::sharedInstance()->findChildren<HTTPHandle *>().isEmpty(); },
            kEventWaitMs);
    }
    // The state must already be Authenticating when authenticateUser returns, before any reply has
    // been read.
    void logIn(const QList<QByteArray> &replyLines) {
        web.enqueue(path("authenticateUser"), Reply::keyValue("authenticateUser.asp", replyLines));
        aspc->authenticateUser(QStringLiteral("alice"), QStringLiteral("pässword"));
        EXPECT_EQ(session.loginState(), LoginSession::Authenticating);
        ASSERT_TRUE(settle());
    }
    // The presence client's login as it goes out for user 42 with session "{AB-12}".
    static QByteArray presenceLogin() {
        return "LGN\r\nlngAccountID:42\r\nlngBasePort:2000\r\nintOnlineStatus:101\r\nstrFingerprint:" +
               LoginSession::fingerprintString().toUtf8() +
               "\r\nstrSessionID:%7bAB%2d12%7d\r\nintProtocolVer:2\r\nstrLocalIP:127%2e0%2e0%2e1";
    }

    // Members are built in declaration order: session has to exist before presenceOwner binds a
    // reference to it in its initializer.
    FakeWebServer web;
    FakePresenceServer presence;
    LoginSession session;
    Presenter presenter;
    FakeLoginWindow loginWindow;
    FakeFacade facade;
    FakeAssistant assistant;
    PresenceOwner presenceOwner{session};
    QObject observer;
    std::unique_ptr<ASPScriptsController> client;
    // A plain alias for client.get(), used to keep test bodies short.
    ASPScriptsController *aspc = nullptr;
};
} // namespace

TEST_F(ASPLoginScriptsTest, ALoginReplyFillsTheSession) {
    // Counts online-state notifications; the lambda captures this local by reference, which is why
    // TearDown removes the observer.
    int onlineStateChanges = 0;
    NotificationCenter::defaultCenter().addObserver(&observer, QLatin1String(kOnlineStateChangedNotification),
                                                    nullptr,
                                                    [&](const Notification &) { ++onlineStateChanges; });
    // The presence connection can never succeed here, so the controller is still waiting for the
    // presence login when the checks run.
    qputenv("ORVO_PRESENCE_PORT", "1"); // nobody answers: this test stops at the wait
    // Values arrive percent-encoded. "%7BAB-12%7D" decodes to "{AB-12}" and "Alice+A" to "Alice
    // A". "one%0D%0Atwo" becomes "one\ntwo", with the CR dropped. The first refusal date decodes
    // to "12/31/2007 23:59" and is read as UTC, while "soon" is not a date and is kept as text.
    logIn({"intReturnCode:0",
           "lngUserID:42",
           "uidSessionID:%7BAB-12%7D",
           "intUserAccessLevel:2",
           "intLastUserState:102",
           "intScrambleLevel:0",
           "blnScrambleQMs:1",
           "strLoginName:Alice",
           "strDisplayName:Alice+A",
           "strProfileComment:one%0D%0Atwo",
           "strInterest1:cats",
           "strInterest2:jazz",
           "strHomeRoomHostname:dir.example",
           "lngHomeRoomPort:7000",
           "strHomeRoomName:Home",
           "strMyPlaceName:Den",
           "intPalGroupCount:2",
           "lngPalGroupID1:5",
           "strPalGroupName1:Friends",
           "lngPalGroupID2:6",
           "strPalGroupName2:Work",
           "intPalCount:2",
           "lngPalUserID1:100",
           "strPalDisplayName1:Bob",
           "lngParentPalGroupID1:6",
           "lngPalUserID2:101",
           "strPalDisplayName2:Carol",
           "lngParentPalGroupID2:5",
           "lngRefuseCount:2",
           "lngRefuseUserID1:7",
           "strRefuseDisplayName1:Mallory",
           "dteDateRefused1:12%2F31%2F2007+23%3A59",
           "lngRefuseUserID2:8",
           "dteDateRefused2:soon"});

    // Only the password digest goes out, along with the local time and UTC bias fields.
    ASSERT_EQ(web.requests().size(), 1);
    const auto sent = fieldsOf(web.requests()[0]);
    EXPECT_EQ(sent.value("strLoginName"), "alice");
    EXPECT_EQ(sent.value("strLoginPassword"), aspvalues::passwordDigest(QStringLiteral("pässword")).toUtf8());
    EXPECT_FALSE(sent.contains("strPasswordClear")) << "the password itself never goes out";
    EXPECT_TRUE(sent.contains("intStandardUTCBias"));
    EXPECT_TRUE(sent.contains("dteCurrentLocalTime"));

    // Running while the presence login is still pending; the login window has had just one status
    // line.
    EXPECT_EQ(session.loginState(), LoginSession::Running);
    EXPECT_EQ(loginWindow.statuses, QStringList{QStringLiteral("Starting Orvo VideoChat...")});
    EXPECT_TRUE(aspc->isWaitingForPresenceLogin());
    EXPECT_EQ(session.userID(), 42);
    EXPECT_EQ(session.sessionID(), QStringLiteral("{AB-12}"));
    // The clear password is kept in the session even though only its digest was sent.
    EXPECT_EQ(session.password(), QStringLiteral("pässword"));
    EXPECT_EQ(session.userName(), QStringLiteral("Alice"));
    EXPECT_EQ(SessionFacade::userAccessLevel(), 2);
    // intLastUserState 102 becomes online state 1, and setting it posts exactly one notification.
    EXPECT_EQ(session.onlineState(), 1) << "away";
    EXPECT_EQ(onlineStateChanges, 1);
    EXPECT_FALSE(session.scrambleQMs()) << "no scrambling at level 0";
    ASSERT_TRUE(session.profile());
    EXPECT_EQ(session.profile()->value("profileComment").toString(), QStringLiteral("one\ntwo"));
    EXPECT_EQ(session.profile()->value("interests").toStringList(),
              (QStringList{QStringLiteral("cats"), QStringLiteral("jazz")}));
    EXPECT_EQ(session.profile()->value("displayName").toString(), QStringLiteral("Alice A"));
    ASSERT_TRUE(session.myPlace());
    EXPECT_EQ(session.myPlace()->value("name").toString(), QStringLiteral("Den"));
    ASSERT_TRUE(session.homeDirectory());
    EXPECT_EQ(session.homeDirectory()->value("ip_address").toString(), QStringLiteral("dir.example"));
    EXPECT_EQ(session.homeDirectory()->value("port").toInt(), 7000);

    // Pals are filed by lngParentPalGroupID: Bob (100) under group 6 and Carol (101) under group
    // 5, whatever order the groups were listed in.
    ASSERT_TRUE(session.palForID(100));
    EXPECT_EQ(session.palForID(100)->name(), QStringLiteral("Bob"));
    EXPECT_EQ(session.palGroupForID(6)->pals()->size(), 1);
    EXPECT_EQ(session.palGroupForID(6)->pals()->first(), session.palForID(100));
    EXPECT_EQ(session.palGroupForID(5)->pals()->first(), session.palForID(101));

    // The second refusal has no display name and is still kept; its date stays a string.
    ASSERT_EQ(session.refusedUsers()->size(), 2);
    EXPECT_EQ(session.refusedUsers()->at(0).value("date").toDateTime(),
              QDateTime(QDate(2007, 12, 31), QTime(23, 59), Qt::UTC));
    EXPECT_EQ(session.refusedUsers()->at(1).value("date").toString(), QStringLiteral("soon"));
}

// Counts far beyond what the reply holds build only the entries that arrived, at once, and the
// login goes on; a pal filed under a group the reply does not list is kept.
TEST_F(ASPLoginScriptsTest, ALoginReplyReadsTheEntriesThatArrivedWhateverItsCounts) {
    // Same reason as the first login test: no presence server answers on port 1.
    qputenv("ORVO_PRESENCE_PORT", "1"); // nobody answers: this test stops at the wait
    // Counts of 2147483647 would be far too many entries to build. Pal 2 is missing, yet pal 3 is
    // still read, so a gap does not end the list. Gus is filed under group 77, which is not
    // listed, so he lands among the offline group's active pals.
    logIn({"intReturnCode:0", "lngUserID:42", "uidSessionID:S", "intPalGroupCount:2147483647",
           "lngPalGroupID1:5", "strPalGroupName1:Friends", "intPalCount:2147483647", "lngPalUserID1:100",
           "strPalDisplayName1:Bob", "lngParentPalGroupID1:5", "lngPalUserID3:101", "strPalDisplayName3:Gus",
           "lngParentPalGroupID3:77", "lngRefuseCount:2147483647", "lngRefuseUserID1:7"});
    EXPECT_EQ(session.loginState(), LoginSession::Running);
    ASSERT_EQ(session.palGroups()->size(), 1);
    ASSERT_EQ(session.pals()->size(), 2);
    EXPECT_EQ(session.palGroupForID(5)->pals()->size(), 1);
    EXPECT_EQ(session.refusedUsers()->size(), 1);
    const PalUserPtr gus = session.palForID(101);
    ASSERT_TRUE(gus);
    EXPECT_EQ(gus->name(), QStringLiteral("Gus"));
    EXPECT_TRUE(session.offlineGroup()->activePals()->contains(gus));
}

// A member with pictures gets the login reply as a multipart body, four parts for each pal: with a thousand
// pals every pal, group and refusal comes through, and so do the member's pictures after them.
TEST_F(ASPLoginScriptsTest, AMultipartLoginReplyOfAThousandPalsWithPicturesIsReadWhole) {
    // No presence server answers here either, so the test ends before the presence login.
    qputenv("ORVO_PRESENCE_PORT", "1"); // nobody answers: this test stops at the wait
    constexpr int kPals = 1000;
    // Ten-byte chunks repeated 2000 times give 20000 bytes; each chunk holds CR LF and two dashes,
    // so the picture contains lines that look like part boundaries, and the reader has to keep
    // them as data.
    const QByteArray large = QByteArray("\xff\xd8\r\n--large", 10).repeated(2000);
    // Seven bytes repeated 300 times give a 2100-byte small picture.
    const QByteArray small = QByteArray("\xff\xd8small", 7).repeated(300);
    QList<FakeWebServer::MimePart> parts{{"intReturnCode", "text/plain", "0"},
                                         {"lngUserID", "text/plain", "42"},
                                         {"uidSessionID", "text/plain", "S"},
                                         {"strDisplayName", "text/plain", "Alice"},
                                         {"intPalGroupCount", "text/plain", "1"},
                                         {"lngPalGroupID1", "text/plain", "5"},
                                         {"strPalGroupName1", "text/plain", "Friends"},
                                         {"intPalCount", "text/plain", QByteArray::number(kPals)}};
    // Four parts per pal give 4000 pal parts; pal IDs run from 1001 to 2000, all under group 5.
    for (int i = 1; i <= kPals; ++i) {
        const QByteArray n = QByteArray::number(i);
        parts += {{"lngPalUserID" + n, "text/plain", QByteArray::number(1000 + i)},
                  {"strPalDisplayName" + n, "text/plain", "Pal " + n},
                  {"lngParentPalGroupID" + n, "text/plain", "5"},
                  {"blnHideFromPal" + n, "text/plain", "0"}};
    }
    // The refusal, the interest and both pictures come after all the pal parts, so they are read
    // only if every part before them was read.
    parts += {{"lngRefuseCount", "text/plain", "1"},
              {"lngRefuseUserID1", "text/plain", "7"},
              {"strRefuseDisplayName1", "text/plain", "Mallory"},
              {"strInterest1", "text/plain", "kites"},
              {"binLargeProfilePicture", "image/jpeg", large, true},
              {"binSmallProfilePicture", "image/jpeg", small, false}};
    web.enqueue(path("authenticateUser"), Reply::multipart("authenticateUser.asp", parts));
    aspc->authenticateUser(QStringLiteral("alice"), QStringLiteral("pw"));
    ASSERT_TRUE(settle());

    EXPECT_EQ(session.loginState(), LoginSession::Running);
    EXPECT_EQ(session.pals()->size(), kPals);
    ASSERT_TRUE(session.palGroupForID(5));
    EXPECT_EQ(session.palGroupForID(5)->pals()->size(), kPals);
    ASSERT_TRUE(session.palForID(1000 + kPals));
    EXPECT_EQ(session.palForID(1000 + kPals)->name(), QStringLiteral("Pal %1").arg(kPals));
    EXPECT_EQ(session.refusedUsers()->size(), 1);
    ASSERT_TRUE(session.profile());
    EXPECT_EQ(session.profile()->value("interests").toStringList(), QStringList{QStringLiteral("kites")});
    EXPECT_EQ(session.profile()->value("largeImage").toByteArray(), large);
    EXPECT_EQ(session.profile()->value("smallImage").toByteArray(), small);
}

// The member's own texts come back as the member typed them, which is how they are sent again: only
// control characters go, and each is as long as its kind keeps at most; every interest stays, however many.
TEST_F(ASPLoginScriptsTest, TheMembersOwnTextsAreKeptAsTypedWithinTheirKindsBounds) {
    // As in the other login tests, the presence port has no listener.
    qputenv("ORVO_PRESENCE_PORT", "1"); // nobody answers: this test stops at the wait
    // What a member may type, a direction override and a stack of marks among it, with controls and longer
    // than any kind keeps.
    const QString head = QString::fromUtf16(u"Al\u202Ei") + QString(60, QChar(0x0301));
    // The same text as head with BEL and ESC inserted and 5000 'x' added, so it holds control
    // characters and is longer than every bound.
    const QString typed = QString::fromUtf16(u"Al\u0007\u202Ei\u001B") + QString(60, QChar(0x0301)) +
                          QString(5000, QLatin1Char('x'));
    // Expected stored value: the allowed line prefix, then head, then 'x' up to exactly the bound.
    // For a bound B, 64 characters of head (4 plus 60 marks) mean B minus 64 minus the prefix
    // length of 'x'.
    const auto kept = [&head](const QString &lines, qsizetype bound) {
        return lines + head + QString(bound - lines.size() - head.size(), QLatin1Char('x'));
    };
    // Percent-encodes the value as UTF-8, the way the server sends it, so the marks and the
    // direction override survive the trip.
    const auto field = [](const char *name, const QString &value) {
        return QByteArray(name) + ':' + QUrl::toPercentEncoding(value);
    };
    QList<QByteArray> reply{"intReturnCode:0",
                            "lngUserID:42",
                            "uidSessionID:S",
                            field("strDisplayName", typed),
                            field("strDirectoryComment", typed),
                            field("strEmail", typed),
                            field("strLoginName", typed),
                            field("strLocation", typed),
                            field("strProfileHyperlink", typed),
                            field("strProfileComment", QStringLiteral("one\r\ntwo\t") + typed),
                            field("strMyPlaceName", typed),
                            field("strMyPlaceWelcomeMessage", QStringLiteral("Hi\r\n") + typed),
                            field("strMyPlaceHyperlink", typed),
                            field("strMyPlacePassword", typed),
                            field("strInterest1", typed)};
    // Only the first interest is over-long and gets cut to the one-line bound; interests 2 to 150
    // are short, so the list checks that none of the 150 is dropped.
    QStringList interests{kept({}, orvoutils::kMaxOneLineTextLength)};
    for (int i = 2; i <= 150; ++i) {
        interests << QStringLiteral("Topic %1").arg(i);
        reply << field("strInterest" + QByteArray::number(i), interests.last());
    }
    logIn(reply);
    ASSERT_EQ(session.loginState(), LoginSession::Running);

    // Display names use the name bound; comments, email, login name, location, place name and
    // password use the one-line bound; hyperlinks use the address bound; the profile comment and
    // welcome message use the several-lines bound.
    const qsizetype name = orvoutils::kMaxDisplayNameLength;
    const qsizetype line = orvoutils::kMaxOneLineTextLength;
    const qsizetype address = orvoutils::kMaxAddressLength;
    const qsizetype lines = orvoutils::kMaxSeveralLinesLength;
    EXPECT_EQ(session.displayName(), kept({}, name));
    EXPECT_EQ(session.directoryComment(), kept({}, line));
    EXPECT_EQ(session.emailAddress(), kept({}, line));
    EXPECT_EQ(session.userName(), kept({}, line));
    ASSERT_TRUE(session.profile() && session.myPlace());
    const QVariantMap &profile = *session.profile();
    EXPECT_EQ(profile.value("displayName").toString(), kept({}, name));
    EXPECT_EQ(profile.value("location").toString(), kept({}, line));
    EXPECT_EQ(profile.value("hyperlink").toString(), kept({}, address));
    // In the several-lines texts the CR of CR LF is dropped while LF and tab stay.
    EXPECT_EQ(profile.value("profileComment").toString(), kept(QStringLiteral("one\ntwo\t"), lines));
    EXPECT_EQ(profile.value("interests").toStringList(), interests);
    const QVariantMap &place = *session.myPlace();
    EXPECT_EQ(place.value("name").toString(), kept({}, line));
    EXPECT_EQ(place.value("welcomeMessage").toString(), kept(QStringLiteral("Hi\n"), lines));
    EXPECT_EQ(place.value("hyperLink").toString(), kept({}, address));
    EXPECT_EQ(place.value("password").toString(), kept({}, line));

    // The next profile upload sends every interest back as it came.
    web.enqueue(path("updateProfile"), Reply::keyValue("updateProfile.asp", {"intReturnCode:0"}));
    // false sends the profile without a picture; the upload is the second request and goes out as
    // multipart.
    aspc->updateProfileWithImage(false);
    ASSERT_TRUE(settle());
    ASSERT_EQ(web.requests().size(), 2);
    const auto parts = web.requests()[1].multipartParts();
    ASSERT_TRUE(parts);
    QMap<QByteArray, QString> fields;
    for (const HttpRequest::FormPart &part : *parts)
        fields.insert(part.name, QString::fromUtf8(part.data));
    QStringList sent;
    // Reads strInterest1, strInterest2 and so on until the first missing index, so a gap in what
    // was sent would shorten the list.
    for (int i = 1; fields.contains("strInterest" + QByteArray::number(i)); ++i)
        sent << fields.value("strInterest" + QByteArray::number(i));
    EXPECT_EQ(sent, interests);
}

// Three ways a login fails: the server refuses it (101), success without a session ID (shown as
// 996), and a dropped connection (998).
TEST_F(ASPLoginScriptsTest, AFailedLoginShowsItsSheetAndGoesBackToTheForm) {
    const struct {
        const char *what;
        Reply reply;
        int shownCode;
    } cases[] = {
        {"refused", Reply::keyValue("authenticateUser.asp", {"intReturnCode:101", "strLoginName:Alice"}),
         101},
        {"success without IDs", Reply::keyValue("authenticateUser.asp", {"intReturnCode:0", "lngUserID:42"}),
         996},
        {"connection dropped", Reply::dropped(), 998},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // The presenter and window counters carry over between cases, so they are reset here while
        // the session is left alone.
        presenter.titles.clear();
        loginWindow.cancels = 0;
        web.enqueue(path("authenticateUser"), c.reply);
        aspc->authenticateUser(QStringLiteral("alice"), QStringLiteral("pw"));
        ASSERT_TRUE(settle());
        EXPECT_EQ(presenter.titles, QStringList{titleOf(c.shownCode)});
        // Each failure cancels the login window once, which also returns the session to NoSession.
        EXPECT_EQ(loginWindow.cancels, 1);
        EXPECT_EQ(session.loginState(), LoginSession::NoSession);
        EXPECT_FALSE(aspc->isWaitingForPresenceLogin());
        EXPECT_EQ(facade.begins, 0);
    }
}

namespace {
// Fixed account fields: 77 goes out as lngExistingUserID, true as blnReceiveMailingList "1", and
// an empty camera is sent as "n/a".
void createAccount(ASPScriptsController *aspc, const QString &camera = QString()) {
    aspc->createUser(QStringLiteral("newbie"), QStringLiteral("pw"), QStringLiteral("n@example.com"),
                     QStringLiteral("New Bie"), QStringLiteral("hi"), true, false, 77,
                     QStringLiteral("dir.example"), 7000, camera);
}
} // namespace

// A handler that fails part-way (its exception caught by the reply guard) ends the login or the
// account creation as a failed load does, so neither window waits for good.
TEST_F(ASPLoginScriptsTest, AHandlerThatThrowsEndsTheLoginOrTheAccountCreation) {
    // This observer throws on every online-state notification it receives; the assistant's status
    // update throws as well.
    NotificationCenter::defaultCenter().addObserver(
        &observer, QLatin1String(kOnlineStateChangedNotification), nullptr,
        [](const Notification &) { throw std::runtime_error("observer failed"); });
    assistant.statusThrows = true;
    web.enqueue(path("authenticateUser"),
                Reply::keyValue("authenticateUser.asp", {"intReturnCode:0", "lngUserID:42", "uidSessionID:S",
                                                         "intLastUserState:97"}));
    // Both replies are queued up front; the fake server matches them by path, so each script takes
    // its own reply.
    web.enqueue(path("createUser"),
                Reply::keyValue("createUser.asp", {"intReturnCode:0", "lngUserID:42", "uidSessionID:S"}));
    const struct {
        const char *what;
        std::function<void()> start;
        int shownCode;
    } cases[] = {
        {"authenticating", [&] { aspc->authenticateUser(QStringLiteral("alice"), QStringLiteral("pw")); },
         998},
        {"creating an account", [&] { createAccount(aspc); }, 997},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        presenter.titles.clear();
        // The login failure shows 998's title and the account failure shows 997's title.
        c.start();
        ASSERT_TRUE(settle());
        EXPECT_EQ(presenter.titles, QStringList{titleOf(c.shownCode)});
        EXPECT_EQ(session.loginState(), LoginSession::NoSession);
    }
    // Only the login case touches the login window, and only the account case completes an
    // assistant task, with a false result.
    EXPECT_EQ(loginWindow.cancels, 1);
    EXPECT_EQ(assistant.completed, QList<bool>{false});
    EXPECT_FALSE(aspc->isWaitingForPresenceLogin());
    EXPECT_EQ(facade.begins, 0);
}

TEST_F(ASPLoginScriptsTest, TheSessionBeginsOnceWhenThePresenceServerAcceptsTheLogin) {
    // The presence server expects this exact login and answers with a DTS session ID and an
    // address; it then expects "GMT" from the client and does not answer it.
    presence.expect(presenceLogin(),
                    {"LGN\r\nintReturnValue:0\r\nstrDTSSessionID:D-1\r\nstrInternetIPAddress:"
                     "203.0.113.5"});
    presence.expect("GMT");
    logIn({"intReturnCode:0", "lngUserID:42", "uidSessionID:%7BAB-12%7D"});
    ASSERT_TRUE(presence.waitUntilDone());
    // The session starts only once the presence reply has been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return facade.begins > 0; }, kEventWaitMs));
    EXPECT_EQ(facade.begins, 1);
    EXPECT_EQ(loginWindow.disposals, 1);
    EXPECT_FALSE(aspc->isWaitingForPresenceLogin()) << "the time-out is gone";
    EXPECT_EQ(session.dtsSessionID(), QStringLiteral("D-1"));
    // A second announcement finds nothing left to start.
    NotificationCenter::defaultCenter().post(QStringLiteral("DTSLogin"));
    EXPECT_EQ(facade.begins, 1);
}

TEST_F(ASPLoginScriptsTest, ASilentPresenceServerStillStartsTheSessionAfterFiveSeconds) {
    // The presence server takes the login and never answers, so only the controller's time-out can
    // start the session.
    presence.expect(presenceLogin()); // never answered
    logIn({"intReturnCode:0", "lngUserID:42", "uidSessionID:%7BAB-12%7D"});
    ASSERT_TRUE(presence.waitUntilDone());
    // After four seconds the session must not have started yet; the next wait, up to kEventWaitMs,
    // catches the start when the time-out fires.
    QTest::qWait(4000);
    EXPECT_EQ(facade.begins, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return facade.begins > 0; }, kEventWaitMs));
    EXPECT_EQ(facade.begins, 1);
    EXPECT_EQ(loginWindow.disposals, 1);
    // After the time-out has started the session, a late presence login changes nothing.
    NotificationCenter::defaultCenter().post(QStringLiteral("DTSLogin"));
    EXPECT_EQ(facade.begins, 1);
}

TEST_F(ASPLoginScriptsTest, AReplyArrivingAfterTheLoginWasCancelledIsIgnored) {
    // The 300 ms delay gives the cancel time to run before the reply is read.
    web.enqueue(path("authenticateUser"),
                Reply::keyValue("authenticateUser.asp", {"intReturnCode:0", "lngUserID:42", "uidSessionID:S"})
                    .delayed(300));
    aspc->authenticateUser(QStringLiteral("alice"), QStringLiteral("pw"));
    // The fake window's cancel resets the session, so when the reply arrives it fills nothing and
    // shows no alert.
    loginWindow.cancel();
    ASSERT_TRUE(settle());
    EXPECT_EQ(session.userID(), 0);
    EXPECT_EQ(session.loginState(), LoginSession::NoSession);
    EXPECT_TRUE(presenter.titles.isEmpty());
    EXPECT_FALSE(aspc->isWaitingForPresenceLogin());
}

// Each case lists the reply, the assistant's result and the alert code; a taken name fails with
// code 107, and a server error shows its own code.
TEST_F(ASPLoginScriptsTest, TheNameCheckAnswersTheAssistant) {
    const struct {
        const char *what;
        QList<QByteArray> lines;
        bool success;
        int shownCode; // 0: no sheet
    } cases[] = {
        {"free", {"intReturnCode:0", "blnLoginNameExists:False"}, true, 0},
        {"taken", {"intReturnCode:0", "blnLoginNameExists:True"}, false, 107},
        {"error", {"intReturnCode:5"}, false, 5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Results and titles carry over between cases, so they are cleared before each one.
        assistant.completed.clear();
        presenter.titles.clear();
        web.enqueue(path("checkLoginNameExists"), Reply::keyValue("checkLoginNameExists.asp", c.lines));
        aspc->checkLoginNameExists(QStringLiteral("newbie"));
        // The state is set at once, before the reply arrives; the late-answer case below relies on
        // that state to decide whether the answer still counts.
        EXPECT_EQ(session.loginState(), LoginSession::CheckingName);
        ASSERT_TRUE(settle());
        EXPECT_EQ(assistant.completed, QList<bool>{c.success});
        EXPECT_EQ(presenter.titles, c.shownCode ? QStringList{titleOf(c.shownCode)} : QStringList());
        EXPECT_EQ(fieldsOf(web.requests().last()).value("strLoginName"), "newbie");
    }
    // A late answer, once the assistant has moved on, changes nothing.
    assistant.completed.clear();
    // The 200 ms delay lets the state drop to NoSession before the answer is read.
    web.enqueue(path("checkLoginNameExists"),
                Reply::keyValue("checkLoginNameExists.asp", {"intReturnCode:0"}).delayed(200));
    aspc->checkLoginNameExists(QStringLiteral("newbie"));
    session.setLoginState(LoginSession::NoSession);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(assistant.completed.isEmpty());
}

TEST_F(ASPLoginScriptsTest, TheAccountChainRunsEachStepInTurn) {
    // A profile with an age and an interest gives the updateProfile step something to send.
    session.setProfile(
        std::make_shared<QVariantMap>(QVariantMap{{"age", 30}, {"interests", QStringList{"cats"}}}));
    // The second pal has only a name, to show how an entry with no ID is sent.
    assistant.pals = {entry(100, "Bob"), QVariantMap{{upgradekeys::name, QStringLiteral("NoID")}}};
    assistant.refusals = {entry(7, "Mallory")};
    web.enqueue(path("createUser"),
                Reply::keyValue("createUser.asp", {"intReturnCode:0", "lngUserID:42", "uidSessionID:S-9"}));
    web.enqueue(path("updateProfile"), Reply::keyValue("updateProfile.asp", {"intReturnCode:0"}));
    web.enqueue(path("importPals"), Reply::keyValue("importPals.asp", {"intReturnCode:0"}));
    web.enqueue(path("importRefuses"), Reply::keyValue("importRefuses.asp", {"intReturnCode:0"}));
    // A named camera is sent as it is given, where an empty one would go as "n/a".
    createAccount(aspc, QStringLiteral("Test Pattern"));
    EXPECT_EQ(session.loginState(), LoginSession::CreatingAccount);
    // The task is done when the assistant records a result; settle then lets the last request
    // finish before the request list is checked.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant.completed.isEmpty(); }, kEventWaitMs));
    settle();

    EXPECT_EQ(assistant.completed, QList<bool>{true});
    EXPECT_TRUE(presenter.titles.isEmpty());
    // One status line for each step after createUser, in order.
    EXPECT_EQ(assistant.statuses,
              (QStringList{QStringLiteral("Creating Profile..."), QStringLiteral("Importing Pals..."),
                           QStringLiteral("Importing Refuse List...")}));
    ASSERT_EQ(web.requests().size(), 4);
    const auto created = fieldsOf(web.requests()[0]);
    EXPECT_EQ(created.value("strLoginPassword"), aspvalues::passwordDigest(QStringLiteral("pw")).toUtf8());
    EXPECT_EQ(created.value("lngExistingUserID"), "77");
    EXPECT_EQ(created.value("blnReceiveMailingList"), "1");
    EXPECT_EQ(created.value("strCamera"), "Test Pattern");
    EXPECT_TRUE(created.contains("strOSVersion"));
    EXPECT_EQ(session.userID(), 42);

    const auto profileParts = web.requests()[1].multipartParts();
    ASSERT_TRUE(profileParts);
    QStringList partNames;
    for (const auto &part : *profileParts)
        partNames << QString::fromLatin1(part.name);
    EXPECT_TRUE(partNames.contains(QStringLiteral("intAge")));
    EXPECT_TRUE(partNames.contains(QStringLiteral("strInterest1")));
    // The profile has no pictures, so no picture part is sent.
    EXPECT_FALSE(partNames.contains(QStringLiteral("binLargePicture"))) << "no pictures to send";

    const auto pals = fieldsOf(web.requests()[2]);
    // The user ID comes from the createUser reply; the import forms carry no session ID.
    EXPECT_EQ(pals.value("lngUserID"), "42");
    EXPECT_FALSE(pals.contains("uidSessionID"));
    // The count includes the entry without an ID; that entry sends only its name.
    EXPECT_EQ(pals.value("intPalCount"), "2");
    EXPECT_EQ(pals.value("lngPalUserID1"), "100");
    EXPECT_EQ(pals.value("strPalDisplayName1"), "Bob");
    EXPECT_FALSE(pals.contains("lngPalUserID2")) << "an entry without an ID adds no ID field";
    EXPECT_EQ(pals.value("strPalDisplayName2"), "NoID");
    const auto refusals = fieldsOf(web.requests()[3]);
    EXPECT_EQ(refusals.value("lngRefuseUserID1"), "7");
    EXPECT_EQ(refusals.value("strRefuseUserDispName1"), "Mallory");
}

// With no profile, pals or refusals, the chain stops after createUser and reports success without
// any further request.
TEST_F(ASPLoginScriptsTest, AnAccountWithNothingToCarryOverCompletesAtOnce) {
    web.enqueue(path("createUser"),
                Reply::keyValue("createUser.asp", {"intReturnCode:0", "lngUserID:42", "uidSessionID:S-9"}));
    createAccount(aspc);
    ASSERT_TRUE(settle());
    EXPECT_EQ(assistant.completed, QList<bool>{true});
    ASSERT_EQ(web.requests().size(), 1);
    EXPECT_EQ(fieldsOf(web.requests()[0]).value("strCamera"), "n/a") << "no capture device";
}

TEST_F(ASPLoginScriptsTest, AFailureAtAnyAccountStepEndsTheTask) {
    const char *scripts[] = {"createUser", "updateProfile", "importPals", "importRefuses"};
    struct Case {
        const char *what;
        int failingStep;
        QByteArray failingLines;
        int shownCode;
    };
    // failingStep picks the script that fails; each earlier step gets a success reply, and the
    // createUser success includes both IDs.
    const Case cases[] = {
        {"account refused", 0, "intReturnCode:3", 3},    {"account without IDs", 0, "intReturnCode:0", 996},
        {"profile refused", 1, "intReturnCode:9", 9},    {"pals refused", 2, "intReturnCode:10", 10},
        {"refusals refused", 3, "intReturnCode:11", 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const qsizetype before = web.requests().size();
        assistant.completed.clear();
        presenter.titles.clear();
        // The profile, pals and refusals are set again for every case, so each later step has
        // something to send and is actually reached.
        session.setProfile(std::make_shared<QVariantMap>(QVariantMap{{"age", 30}}));
        assistant.pals = {entry(100, "Bob")};
        assistant.refusals = {entry(7, "Mallory")};
        for (int step = 0; step <= c.failingStep; ++step) {
            const QByteArray file = QByteArray(scripts[step]) + ".asp";
            const QList<QByteArray> lines =
                step == c.failingStep ? QList<QByteArray>{c.failingLines}
                : step == 0           ? QList<QByteArray>{"intReturnCode:0", "lngUserID:42", "uidSessionID:S"}
                                      : QList<QByteArray>{"intReturnCode:0"};
            web.enqueue(path(scripts[step]), Reply::keyValue(file, lines));
        }
        createAccount(aspc);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !assistant.completed.isEmpty(); }, kEventWaitMs));
        settle();
        EXPECT_EQ(assistant.completed, QList<bool>{false});
        EXPECT_EQ(presenter.titles, QStringList{titleOf(c.shownCode)});
        // The server's request list grows across cases, so requests are counted from before this
        // case: steps up to and including the failing one, and nothing after it.
        EXPECT_EQ(web.requests().size() - before, c.failingStep + 1) << "nothing after the failure";
        EXPECT_EQ(session.loginState(), LoginSession::NoSession);
    }
}
