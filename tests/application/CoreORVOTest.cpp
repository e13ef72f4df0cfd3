/*
 * Drives the CoreORVO facade against the recording subsystems in fakes::Subsystems and compares
 * their ordered call log with the expected sequence, so the order of steps inside each facade
 * method is part of what is checked. SetUp resets the login session and seeds the user name, ID
 * and local address. It writes the firewall and base-port defaults and builds a CoreORVO over the
 * fakes' windows. It also swaps the browser opener for one that records each URL. Tests call the
 * facade's static entry points, and TearDown drops the instance, calls CoreORVO::dispose and
 * zeroes the access level so the next test starts clean.
 */
#include "application/CoreORVO.h"

#include "RecordingSubsystems.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "session/SessionFacade.h"
#include "session/SessionNotifications.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The service's pages are looked for on a web host of the test's own, set for as long as a test runs.
struct TestWebHost {
    TestWebHost() { qputenv("ORVO_WEB_HOST", "web.example.com"); }
    // Unset again so the host does not carry over into later tests in the same process.
    ~TestWebHost() { qunsetenv("ORVO_WEB_HOST"); }
};

// The standard defaults are shared and keep their values between tests, so any key a test depends
// on is written in SetUp or in the test itself.
UserDefaults &defaults() {
    return UserDefaults::standardUserDefaults();
}

class CoreORVOTest : public testing::Test {
protected:
    void SetUp() override {
        // Reset before seeding, so nothing from the previous test, such as a session ID or refused
        // list, survives.
        session.reset();
        session.setUserName(QStringLiteral("tester"));
        session.setUserID(100);
        session.setLocalIPAddress(QStringLiteral("10.0.0.1"));
        // Firewall off makes invitations go peer to peer; the base port of 2000 is what
        // changeBasePort(2000) later treats as unchanged.
        defaults().setBool(false, QStringLiteral("firewall"));
        defaults().setInteger(2000, QStringLiteral("basePort"));
        facade = std::make_unique<CoreORVO>(fake.windows());
        // The URL is kept in fully encoded form so tests can compare exact percent-encoding.
        // Returning true reports the open as done.
        CoreORVO::setBrowserOpener([this](const QUrl &url) {
            opened << url.toString(QUrl::FullyEncoded);
            return true;
        });
    }
    void TearDown() override {
        // The instance goes first, then the facade's shared state, which is still static and would
        // otherwise leak into the next test.
        facade.reset();
        CoreORVO::dispose();
        SessionFacade::setUserAccessLevel(0);
    }
    void startSession() {
        // Marks the session running without beginSession, so none of the startup calls run; the
        // clear drops anything logged while seeding.
        session.setLoginState(LoginSession::Running);
        fake.log.calls.clear();
    }
    VideoChatParticipantPtr participant(qint32 id, const QString &ip, quint16 port, bool hosting = false) {
        // Each participant is named "p" plus its ID; hosting marks the member that hosts the call.
        return std::make_shared<VideoChatParticipant>(id, QStringLiteral("p%1").arg(id), ip, port, QString(),
                                                      false, hosting, false);
    }
    void invite(qint32 id, const QString &name, const QString &ip, const QString &local = QString(),
                quint16 port = 2000) {
        // The port defaults to 2000 and the local address to empty; both trailing flags are false.
        CoreORVO::inviteUserToVideoChat(id, name, ip, port, local, false, false);
    }

    TestWebHost webHost; // first: the members below may ask for it
    LoginSession session;
    fakes::Subsystems fake;
    std::unique_ptr<CoreORVO> facade;
    // URLs the recording opener received, in order.
    QStringList opened;
};

TEST_F(CoreORVOTest, BeginSessionStartsTheServicesInOrder) {
    // The expected list fixes the startup order from camera setup to the first list fetch.
    CoreORVO::beginSession();
    EXPECT_EQ(session.loginState(), LoginSession::Running);
    EXPECT_TRUE(session.inbox() && session.outbox()) << "message stores open";
    EXPECT_EQ(fake.log.calls,
              QStringList({"media.configureCamera 2 3", "media.createAudioController", "main.showWindow",
                           "directory.connect", "chat.create", "lan.startOrStopBroadcasting",
                           "lan.startListening", "web.retrieveQMList"}));
    EXPECT_TRUE(CoreORVO::isPollTimerRunning());
    // Called by hand to stand for one tick of the running poll timer; it must issue the periodic
    // fetch.
    CoreORVO::timer();
    EXPECT_EQ(fake.log.calls.last(), "web.retrieveQMListPeriodic");
}

TEST_F(CoreORVOTest, EndSessionTakesItDownInOrderAndReturnsToLogin) {
    CoreORVO::beginSession();
    // Set after startup so the later empty check proves endSession resets the session rather than
    // never having an ID.
    session.setDtsSessionID(QStringLiteral("S1"));
    fake.log.calls.clear();
    CoreORVO::endSession();
    // Shutdown order: network services first, then the call, then windows; the login window shows
    // before the main window closes.
    EXPECT_EQ(fake.log.calls,
              QStringList({"web.dispose", "presence.dispose", "directory.dispose", "chat.dispose",
                           "lan.stopBroadcasting", "lan.stopListening", "call.endCall",
                           "members.disposeProfileWindows", "members.disposeMessageWindows",
                           "call.disposeCallPrompt", "main.disposeSetupPalsWindow",
                           "setup.disposePreferencesWindow", "login.showWindow", "main.closeWindow",
                           "members.resetAwaysMessageSentCache"}));
    EXPECT_FALSE(CoreORVO::isPollTimerRunning());
    EXPECT_EQ(session.loginState(), LoginSession::NoSession);
    EXPECT_FALSE(session.inbox());
    EXPECT_TRUE(session.dtsSessionID().isEmpty()) << "session reset";
}

TEST_F(CoreORVOTest, ChangeOnlineStatePropagatesAndKeepsTheAwayRecordOnlyForAway) {
    startSession();
    int posted = 0;
    QObject observer;
    // Counts every online-state notification; each case must add exactly one.
    NotificationCenter::defaultCenter().addObserver(&observer, kOnlineStateChangedNotification, nullptr,
                                                    [&](const Notification &) { ++posted; });
    const struct {
        int state;
        bool interest;
        QStringList calls;
    } cases[] = {
        {1,
         false,
         {"presence.sendStateChange", "chat.setUserState", "lan.startOrStopBroadcasting",
          "directory.connect"}},
        {0,
         false,
         {"presence.sendStateChange", "chat.setUserState", "lan.startOrStopBroadcasting", "directory.connect",
          "members.resetAwaysMessageSentCache"}},
        {2,
         true,
         {"presence.sendStateChange", "chat.setUserState", "lan.startOrStopBroadcasting",
          "community.refreshDirectory", "members.resetAwaysMessageSentCache"}},
        {3,
         false,
         {"presence.sendStateChange", "chat.setUserState", "lan.startOrStopBroadcasting", "directory.connect",
          "members.resetAwaysMessageSentCache"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        fake.log.calls.clear();
        // Chooses between the directory.connect and community.refreshDirectory branches for the
        // next change.
        fake.community.interest = c.interest;
        const int before = posted;
        CoreORVO::changeOnlineState(c.state);
        EXPECT_EQ(session.onlineState(), c.state);
        EXPECT_EQ(fake.log.calls, c.calls);
        EXPECT_EQ(posted, before + 1);
    }
}

TEST_F(CoreORVOTest, ChangeBasePortRestartsWhatDependsOnIt) {
    // 2000 is already the stored port, so the call succeeds without touching anything.
    EXPECT_TRUE(CoreORVO::changeBasePort(2000));
    EXPECT_TRUE(fake.log.calls.isEmpty()) << "same port: not even the listener restarts";

    // Outside a session only the peer data server moves, while the new port is still stored.
    EXPECT_TRUE(CoreORVO::changeBasePort(3000));
    EXPECT_EQ(defaults().integerForKey("basePort"), 3000);
    EXPECT_EQ(fake.log.calls, QStringList({"call.movePeerDataServer 3000"}))
        << "outside a session only the listener";

    startSession();
    // The home directory supplies the address, port and description passed to
    // directory.connectToServer below.
    session.setHomeDirectory(
        QVariantMap{{"ip_address", "10.1.1.1"}, {"port", 2400}, {"description", "Home"}});
    fake.log.calls.clear();
    EXPECT_TRUE(CoreORVO::changeBasePort(3002));
    // Inside a session the listener moves first, then presence, directory, chat and LAN
    // broadcasting are restarted in this order.
    EXPECT_EQ(fake.log.calls, QStringList({"call.movePeerDataServer 3002", "presence.reconnect",
                                           "directory.connectToServer 10.1.1.1 2400 Home", "chat.setUserInfo",
                                           "lan.stopBroadcasting", "lan.startOrStopBroadcasting"}));

    // A port whose next port is taken: the listener stays where it is and no server hears of it.
    fake.call.busyBasePorts << 4000;
    fake.log.calls.clear();
    // The move is still attempted and logged, but the call returns false and the stored port stays
    // 3002.
    EXPECT_FALSE(CoreORVO::changeBasePort(4000));
    EXPECT_EQ(fake.log.calls, QStringList({"call.movePeerDataServer 4000"}));
    EXPECT_EQ(defaults().integerForKey("basePort"), 3002);

    // Each of these is refused before any subsystem is called, and the stored port is left as it
    // was.
    for (int bad : {0, -1, 65535, 70000}) {
        fake.log.calls.clear();
        EXPECT_FALSE(CoreORVO::changeBasePort(bad));
        EXPECT_TRUE(fake.log.calls.isEmpty()) << bad;
        EXPECT_EQ(defaults().integerForKey("basePort"), 3002);
    }
}

TEST_F(CoreORVOTest, InvitationChecksRunInOrder) {
    // Cases run in the order the checks do, so each row shows which check wins when several would
    // match.
    startSession();
    const QString notHost = "alert Sorry, you cannot invite users to VideoChat, you are not the host.";
    const QString already = "alert Sorry, this user is already participating in this VideoChat.";
    const QString yourself = "alert Sorry, you can not VideoChat with yourself.";
    const QString sameName = "alert Sorry, you can not VideoChat with someone using the same name.";
    const QString full = "alert Sorry, you cannot invite users to VideoChat, the current session is full.";
    const struct {
        const char *what;
        std::function<void(fakes::Call &)> setup;
        qint32 id;
        QString name;
        QString ip;
        QString expected;
    } cases[] = {
        {"guest of another's call, even inviting oneself",
         [&](fakes::Call &c) { c.members = {participant(7, "10.9.9.9", 2000, true)}; }, 100, "tester",
         "10.0.0.1", notHost},
        {"already in the call by ID, also when it is oneself's address",
         [&](fakes::Call &c) {
             c.hosting = true;
             c.members = {participant(5, "10.5.5.5", 2000)};
         },
         5, "bob", "10.0.0.1", already},
        {"already in the call by address and port, any letter case",
         [&](fakes::Call &c) {
             c.hosting = true;
             c.members = {participant(5, "host.example", 2000)};
         },
         6, "bob", "HOST.example", already},
        {"own local address", [](fakes::Call &) {}, 6, "tester", "10.0.0.1", yourself},
        {"own user ID", [](fakes::Call &) {}, 100, "tester", "10.2.2.2", yourself},
        {"own login name", [](fakes::Call &) {}, 6, "tester", "10.2.2.2", sameName},
        {"display name differs only in case", [](fakes::Call &) {}, 6, "Tester", "10.2.2.2",
         "call.addParticipant 6"},
        {"full call",
         [&](fakes::Call &c) {
             c.hosting = true;
             c.members = {participant(1, "10.0.1.1", 2000), participant(2, "10.0.1.2", 2000),
                          participant(3, "10.0.1.3", 2000)};
         },
         6, "bob", "10.2.2.2", full},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with an empty, non-hosted call before its setup runs.
        fake.call.members.clear();
        fake.call.hosting = false;
        c.setup(fake.call);
        fake.log.calls.clear();
        invite(c.id, c.name, c.ip);
        ASSERT_FALSE(fake.log.calls.isEmpty());
        EXPECT_EQ(fake.log.calls.first(), c.expected);
        // A refusal must be the only log entry: no participant added and no invitation sent.
        if (c.expected.startsWith("alert")) {
            EXPECT_EQ(fake.log.calls.size(), 1) << "nothing sent";
        }
    }
}

TEST_F(CoreORVOTest, InvitationGoesPeerToPeerOrThroughARelayNode) {
    startSession();
    // Firewall off: the participant is added and the invitation goes straight to the invitee over
    // presence.
    invite(6, "bob", "10.2.2.2", "0.0.0.0", 2100);
    EXPECT_EQ(fake.log.calls,
              QStringList({"call.addParticipant 6", "main.showVideoChat", "call.setupNonHostVoice 6",
                           "presence.sendInvitation 6 bob 2020"}));
    ASSERT_EQ(fake.call.members.size(), 1);
    EXPECT_TRUE(fake.call.members[0]->localIPAddress().isEmpty()) << "0.0.0.0 counts as no local address";
    EXPECT_EQ(fake.call.members[0]->basePort(), 2100);

    // With the firewall on and no member on a relay node yet, the conference manager is started
    // for the newcomer instead of a direct invitation.
    defaults().setBool(true, "firewall");
    fake.call.members.clear();
    fake.log.calls.clear();
    invite(7, "carol", "10.3.3.3");
    EXPECT_EQ(fake.log.calls,
              QStringList({"call.addParticipant 7", "main.showVideoChat", "call.startConferenceManager 7 1"}))
        << "first relayed participant: a node is asked for";

    // A participant already on a relay node: the newcomer joins that node.
    fake.call.members = {participant(0, "0.0.0.0", 1), participant(8, "10.8.8.8", 5100)};
    fake.log.calls.clear();
    invite(9, "dave", "10.4.4.4");
    EXPECT_EQ(fake.log.calls, QStringList({"call.addParticipant 9", "main.showVideoChat",
                                           "presence.sendHostedVideochatInvitation 9 dave 10.8.8.8 5100"}));
    const auto newcomer = fake.call.members.last();
    EXPECT_TRUE(newcomer->usingConfNode());
    EXPECT_EQ(newcomer->ipAddress(), "10.8.8.8");
    EXPECT_EQ(newcomer->basePort(), 5100);
}

TEST_F(CoreORVOTest, RefusedMemberNeedsConfirmation) {
    startSession();
    // User 6 is on the refused list, so inviting that user first raises a question and keeps the
    // invite pending.
    session.setRefusedUsers(std::make_shared<RecordList>(RecordList{{{"userID", 6}, {"name", "bob"}}}));
    invite(6, "bob", "10.2.2.2");
    EXPECT_EQ(fake.log.calls, QStringList({"ask User is on Refuse List"}));
    EXPECT_EQ(CoreORVO::sharedInstance()->videoChatInvite().value("name"), "bob");

    invite(6, "bob", "10.2.2.2");
    EXPECT_EQ(fake.log.calls.size(), 1) << "a second request while the warning waits is dropped";

    // Declining clears the pending invite and sends nothing.
    fake.questions.answer(false);
    EXPECT_TRUE(CoreORVO::sharedInstance()->videoChatInvite().isEmpty());
    EXPECT_EQ(fake.log.calls.size(), 1) << "No sends nothing";

    invite(6, "bob", "10.2.2.2");
    fake.questions.answer(true);
    // The slice skips the two question entries; accepting runs the same direct invitation as an
    // unrefused user and then clears the pending invite.
    EXPECT_EQ(fake.log.calls.mid(2),
              QStringList({"call.addParticipant 6", "main.showVideoChat", "call.setupNonHostVoice 6",
                           "presence.sendInvitation 6 bob 2020"}));
    EXPECT_TRUE(CoreORVO::sharedInstance()->videoChatInvite().isEmpty());
}

TEST_F(CoreORVOTest, WebPageAddressCarriesTheEncodedSessionIDOnceThereIsOne) {
    // With no session ID yet the address ends at the page parameter.
    EXPECT_EQ(CoreORVO::getURL("FAQ"),
              "http://web.example.com/direct.asp?Version=Orvo+VideoChat+9.1+EN+M&Page=FAQ");
    session.setDtsSessionID("a b&c");
    EXPECT_EQ(CoreORVO::getURL("FAQ"),
              "http://web.example.com/direct.asp?Version=Orvo+VideoChat+9.1+EN+M&Page=FAQ&Auth=a%20b%26c");
    CoreORVO::showWebPage("AccountInfo");
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith("Page=AccountInfo&Auth=a%20b%26c")) << opened[0].toStdString();
}

TEST_F(CoreORVOTest, ShowUrlAddsTheSessionIDOnlyForTheServicesOwnPages) {
    session.setDtsSessionID("ID/1");
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"http://web.example.com/p.asp?x=1", "http://web.example.com/p.asp?x=1&Auth=ID%2F1"},
        {"https://WEB.example.com/p.asp", "https://web.example.com/p.asp?Auth=ID%2F1"},
        {"http://photos.web.example.com/a#top", "http://photos.web.example.com/a?Auth=ID%2F1#top"},
        {"http://web.example.com/p.asp?AUTH=old", "http://web.example.com/p.asp?AUTH=old"},
        {"http://web.example.com.evil.net/p", "http://web.example.com.evil.net/p"},
        {"http://evilweb.example.com/p", "http://evilweb.example.com/p"},
        {"http://evil.net/?u=web.example.com", "http://evil.net/?u=web.example.com"},
        {"ftp://web.example.com/file", "ftp://web.example.com/file"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        opened.clear();
        CoreORVO::showUrl(QUrl(c.in));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened[0], c.out);
    }
    // An empty session ID adds nothing, so the URL comes back as given.
    session.setDtsSessionID("");
    EXPECT_EQ(CoreORVO::urlWithAuth(QUrl("http://web.example.com/p")), QUrl("http://web.example.com/p"));
}

TEST_F(CoreORVOTest, EventSoundsFollowTheMembersChoice) {
    startSession();
    // Both preference keys carry the user name, so the choice is per member.
    const QString enabled = "receiveMessageSoundEnabled tester";
    const QString name = "receiveMessageSoundName tester";
    const struct {
        int state;
        bool on;
        QString sound;
        bool plays;
    } cases[] = {
        {0, true, "Glass", true},   {1, true, "Glass", true}, {3, true, "Glass", false},
        {0, false, "Glass", false}, {0, true, "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        session.setOnlineState(c.state);
        defaults().setBool(c.on, enabled);
        defaults().setString(c.sound, name);
        fake.log.calls.clear();
        CoreORVO::playSoundWithPrefsKey("receiveMessageSound");
        EXPECT_EQ(fake.log.calls, c.plays ? QStringList{"media.playSoundNamed Glass"} : QStringList{});
    }
}

} // namespace
