/*
 * Drives DTSController against a FakePresenceServer over a local TCP connection and checks that
 * invitations and answers reach a real VideoChatController. SetUp registers defaults, fills a
 * LoginSession for user 42, turns on auto-accept for that user, gives the call a RecordingVoice
 * and a CallRecorder, and builds the controller with no-op facade, web and window services. Tests
 * queue the requests they expect with server_.expect, optionally with replies, push server
 * messages with send, and require waitUntilDone before checking the call. logInWithBob scripts the
 * login exchange, and invite adds a guest and expects the invitation sent for it.
 */
#include "support/CallRecorder.h"
#include "support/EventWait.h"

#include "platform/UserDefaults.h"
#include "protocols/COSCache.h"
#include "protocols/CallServices.h"
#include "protocols/DTSController.h"
#include "protocols/InviteCache.h"
#include "protocols/SessionServices.h"
#include "protocols/WebServiceServices.h"
#include "protocols/WindowServices.h"
#include "session/LoginSession.h"
#include "session/PalGroup.h"
#include "session/PalUser.h"
#include "support/FakePresenceServer.h"
#include "videochat/VCDataClientController.h"
#include "videochat/VideoChatController.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

// Invitations and answers that arrive at the presence client and reach the real call session.
namespace {
// The own account ID, which shows up as lngAccountID in the login and as the ID field of every VCI
// and RIN message this side sends.
constexpr qint32 kOwnID = 42;

// Keeps processing events until the condition holds or the default kEventWaitMs runs out.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = kEventWaitMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// The session facade as the presence client reaches it: the sounds are not played.
struct QuietFacade final : SessionServices {
    // Empty overrides: the presence client may call these, but nothing is checked here.
    void endSession() override {}
    void playSoundWithPrefsKey(const QString &) override {}
};

// Nothing in these calls fetches from the web service or shows an alert.
struct QuietWeb final : WebServiceServices {
    void retrieveQMList() override {}
    void retrieveProfileData(qint32, bool, bool, bool, const QString &, const QString &,
                             const QString &) override {}
};

struct QuietWindows final : WindowServices {
    void runAlertPanel(const QString &, const QString &) override {}
};

class CallInvitation : public ::testing::Test {
protected:
    void SetUp() override {
        // listen with no arguments takes any free port; that port is handed to DTSController
        // below.
        ASSERT_TRUE(server_.listen());
        UserDefaults::standardUserDefaults().registerDefaults(
            {{QStringLiteral("basePort"), 2000},
             {QStringLiteral("highQualityVideo"), true},
             {QStringLiteral("useRealTimeAudio"), true},
             {QStringLiteral("audioCodec"), QStringLiteral("PCMU")}});
        session_ = std::make_unique<LoginSession>();
        session_->reset();
        session_->setUserName(QStringLiteral("alice"));
        session_->setUserID(kOwnID);
        session_->setSessionID(QStringLiteral("{AB-12}"));
        session_->setDisplayName(QStringLiteral("Alice"));
        session_->setRealIPAddress(QStringLiteral("203.0.113.5"));
        session_->setProfile(std::make_shared<QVariantMap>());
        session_->setLoginState(LoginSession::Running);
        // The per-user auto-accept key is built from the session, so it must be registered after
        // the session is filled in.
        UserDefaults::standardUserDefaults().registerDefaults(
            {{session_->userDefaultsKey(QStringLiteral("autoAcceptCalls %@")), true}});

        call_ = std::make_unique<VideoChatController>();
        auto voice = std::make_unique<RecordingVoice>();
        // A raw pointer is kept before ownership moves to the call, so tests can still read the
        // recorded voice commands.
        voice_ = voice.get();
        call_->setVoiceChannels(std::move(voice));
        call_->setChat(&recorder_);
        call_->setView(&recorder_);
        dts_ = new DTSController({.session = *session_,
                                  .facade = facade_,
                                  .webService = web_,
                                  .windows = windows_,
                                  .presenceCache = presenceCache_,
                                  .invitations = invitations_,
                                  .call = CallServices::filledInstance()},
                                 QStringLiteral("127.0.0.1"), server_.port());
    }

    void TearDown() override {
        // The controller is released through its static dispose, not by deleting dts_, and before
        // the call is reset.
        DTSController::dispose();
        call_.reset();
    }

    // Bob (7) is a pal whom the presence server saw at 127.0.0.1, so his invitations are auto-accepted.
    void logInWithBob() {
        const PalGroupPtr group = PalGroup::groupWithGroupID(5, QStringLiteral("Friends"));
        session_->addPalGroup(group);
        PalUserPtr bob = PalUser::userWithUserID(7, 5, QStringLiteral("Bob"));
        bob->setIpAddress(QStringLiteral("127.0.0.1"));
        session_->addPal(bob, group);

        // Fields are percent-encoded, so the session ID "{AB-12}" goes out as "%7bAB%2d12%7d". The
        // reply's internet address matches the session's real address.
        server_.expect(
            "LGN\r\nlngAccountID:42\r\nlngBasePort:2000\r\nintOnlineStatus:101\r\nstrFingerprint:" +
                LoginSession::fingerprintString().toUtf8() +
                "\r\nstrSessionID:%7bAB%2d12%7d\r\nintProtocolVer:2\r\nstrLocalIP:127%2e0%2e0%2e1",
            {"LGN\r\nintReturnValue:0\r\nstrDTSSessionID:D-1\r\nstrInternetIPAddress:203.0.113.5"});
        // One pal to check, with ID 7: Bob.
        server_.expect("CHK\r\nintCount:1\r\nlID1:7");
        server_.expect("GMT");
        dts_->connectToServer();
        ASSERT_TRUE(server_.waitUntilDone());
    }

    // A guest this side invites, as the session facade does it: admitted, given a voice port, invited.
    VideoChatParticipantPtr invite(qint32 userID, const QString &name) {
        auto guest = std::make_shared<VideoChatParticipant>(userID, name, QStringLiteral("198.51.100.9"),
                                                            2000, QString(), false, false, false);
        EXPECT_TRUE(call_->addParticipant(guest));
        // The voice port set up here must appear as the last field of the invitation expected
        // next.
        const quint16 voicePort = call_->setupNonHostVoiceForParticipant(guest);
        // The invitation's fields are own ID, display name, real address, base port 2000 and the
        // voice port, joined by percent-encoded semicolons.
        server_.expect("SRD\r\nlngAccountID:" + QByteArray::number(userID) +
                       "\r\nstrData:VCI%3b42%3bAlice%3b203%2e0%2e113%2e5%3b2000%3b" +
                       QByteArray::number(voicePort));
        dts_->sendInvitation(userID, name, voicePort);
        EXPECT_TRUE(server_.waitUntilDone());
        return guest;
    }

    QList<qint32> memberIDs() const {
        QList<qint32> ids;
        for (const auto &p : call_->participants())
            ids.append(p->userID());
        return ids;
    }

    FakePresenceServer server_;
    QuietFacade facade_;
    QuietWeb web_;
    QuietWindows windows_;
    COSCache presenceCache_;
    InviteCache invitations_;
    std::unique_ptr<LoginSession> session_;
    std::unique_ptr<VideoChatController> call_;
    CallRecorder recorder_;
    RecordingVoice *voice_ = nullptr;
    DTSController *dts_ = nullptr;
};
} // namespace

TEST_F(CallInvitation, AutoAcceptedInvitationFromAPalMakesHimOurHostAndLinksToHim) {
    // Bob's peer listener, on his base port plus one.
    QTcpServer bobsListener;
    ASSERT_TRUE(bobsListener.listen(QHostAddress::LocalHost));
    // Bob's invitation advertises this base port, so the peer link lands on bobsListener.
    const quint16 bobsBasePort = bobsListener.serverPort() - 1;
    logInWithBob();

    // Auto-accepting sends a YES answer to Bob, naming our ID 42.
    server_.expect("SRD\r\nlngAccountID:7\r\nstrData:RIN%3bYES%3b%3b42");
    server_.send("RRD\r\nstrData:VCI%3b7%3bBob%3b127.0.0.1%3b" + QByteArray::number(bobsBasePort) +
                 "%3b2022");
    ASSERT_TRUE(server_.waitUntilDone());

    ASSERT_EQ(call_->participantsCount(), 1);
    const VideoChatParticipantPtr bob = call_->participants().first();
    EXPECT_EQ(bob->userID(), 7);
    EXPECT_EQ(bob->name(), QStringLiteral("Bob"));
    EXPECT_TRUE(bob->isHosting());
    EXPECT_FALSE(call_->isHosting());
    // The voice channel goes to the port Bob opened for us; a guest mixes nobody.
    EXPECT_EQ(bob->voicePort(), 2022);
    // As the first member, Bob gets voice channel 0.
    EXPECT_EQ(bob->voiceChannel(), 0);
    EXPECT_TRUE(voice_->calls.contains(QStringLiteral("sendIP 0 127.0.0.1")));
    EXPECT_TRUE(voice_->calls.contains(QStringLiteral("recPort 0 2022")));
    EXPECT_FALSE(voice_->calls.contains(QStringLiteral("conference 0 1")));

    // The peer link reaches Bob's listener, joins him to the call and names us.
    ASSERT_TRUE(waitFor([&] { return bobsListener.hasPendingConnections(); }));
    std::unique_ptr<QTcpSocket> link(bobsListener.nextPendingConnection());
    ASSERT_TRUE(waitFor([&] {
        // Waits up to 10 ms per poll and peeks without consuming until the message's "<E>"
        // terminator has arrived.
        link->waitForReadyRead(10);
        return link->peek(4096).endsWith("<E>");
    }));
    const QByteArray ini = link->readAll();
    EXPECT_TRUE(ini.startsWith("INI;Alice;")) << ini.constData();
    EXPECT_TRUE(ini.endsWith(";42<E>")) << ini.constData();
    ASSERT_TRUE(waitFor([&] { return bob->dataController() != nullptr; }));
    EXPECT_TRUE(call_->isCallRunning());
    // Admin lines begin with a number, then the text.
    EXPECT_TRUE(recorder_.admin.contains(QStringLiteral("1 Bob has joined the VideoChat")));
}

TEST_F(CallInvitation, InvitationDuringOurCallIsDeclinedAndNobodyLeaves) {
    logInWithBob();
    const auto carol = invite(8, QStringLiteral("Carol"));
    ASSERT_EQ(carol->voiceChannel(), 0);

    // We host Carol, so Bob's invitation is declined; the server could not deliver the decline.
    server_.expect("SRD\r\nlngAccountID:7\r\nstrData:RIN%3bNO%3b%3b42", {"SRD\r\nintReturnCode:5"});
    server_.send("RRD\r\nstrData:VCI%3b7%3bBob%3b127.0.0.1%3b3000%3b2022");
    ASSERT_TRUE(server_.waitUntilDone());
    // Gives a wrongly triggered teardown of Carol's call time to show before the checks.
    QTest::qWait(100);

    EXPECT_EQ(memberIDs(), QList<qint32>{8});
    EXPECT_TRUE(call_->isHosting());
    EXPECT_EQ(carol->voiceChannel(), 0);
    EXPECT_FALSE(voice_->calls.contains(QStringLiteral("delete 0")));
    EXPECT_TRUE(recorder_.admin.isEmpty());
    // Declining must leave no data client pending.
    EXPECT_TRUE(VCDataClientController::pendingControllers().empty());
}

TEST_F(CallInvitation, AnswersToOurInvitationsReachTheCall) {
    logInWithBob();
    invite(8, QStringLiteral("Carol"));
    invite(9, QStringLiteral("Dan"));
    ASSERT_EQ(memberIDs(), (QList<qint32>{8, 9}));

    // Answers name the invited member by ID: 8 accepts, 9 declines.
    server_.send("RRD\r\nstrData:RIN%3bYES%3b%3b8");
    server_.send("RRD\r\nstrData:RIN%3bNO%3b%3b9");
    ASSERT_TRUE(waitFor([&] { return recorder_.admin.size() == 2; }));

    EXPECT_EQ(recorder_.admin, (QStringList{QStringLiteral("3 Carol has accepted your invitation."),
                                            QStringLiteral("3 Dan has declined your invitation.")}));
    // Only the declining member leaves the call.
    EXPECT_EQ(memberIDs(), QList<qint32>{8});
    EXPECT_TRUE(voice_->calls.contains(QStringLiteral("delete 1"))); // Dan's channel, on 2022
    EXPECT_FALSE(voice_->calls.contains(QStringLiteral("delete 0")));
}
