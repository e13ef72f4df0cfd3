#include "support/CallPeer.h"
#include "support/CallRecorder.h"
#include "support/FreePortPair.h"
#include "support/PeerLinkListener.h"

#include "media/VoiceEngine.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "videochat/VCDataClientController.h"
#include "videochat/VCDataServerController.h"
#include "videochat/VideoChatController.h"

#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

// Real calls between this process and test peers in their own processes, on loopback.
namespace {
constexpr qint32 kHostID = 7;
constexpr int kPatienceMs = CallPeer::kPatienceMs;

using Peer = CallPeer;

class TwoProcessCall : public ::testing::Test {
protected:
    void SetUp() override {
        environment_ = QProcessEnvironment::systemEnvironment();
        environment_.insert(QStringLiteral("XDG_CONFIG_HOME"), configDir_.path());
        UserDefaults::standardUserDefaults().registerDefaults(
            {{QStringLiteral("highQualityVideo"), true},
             {QStringLiteral("useRealTimeAudio"), false},
             {QStringLiteral("audioCodec"), QStringLiteral("PCMU")}});
        session_ = new LoginSession;
        session_->setUserName(QStringLiteral("host"));
        session_->setUserID(kHostID);
        session_->setDisplayName(QStringLiteral("Hal"));
        session_->setLoginState(LoginSession::Running);
        call_ = std::make_unique<VideoChatController>();
        call_->setChat(&recorder_);
        call_->setView(&recorder_);
        const quint16 port = startPeerLinkListener();
        ASSERT_NE(port, 0);
        basePort_ = port - 1;
    }
    void TearDown() override {
        call_.reset();
        VCDataServerController::dispose();
        LoginSession::dispose();
    }
    // Invites a guest from 127.0.0.1 and starts its process, which accepts at once.
    std::unique_ptr<Peer> invite(qint32 id, const QString &name, const QString &hostAddress = "127.0.0.1",
                                 const QStringList &extra = {}) {
        auto guest = std::make_shared<VideoChatParticipant>(id, QStringLiteral("Invitee%1").arg(id),
                                                            QStringLiteral("127.0.0.1"), 4000, QString(),
                                                            false, false, false);
        EXPECT_TRUE(call_->addParticipant(guest));
        const quint16 voicePort = call_->setupNonHostVoiceForParticipant(guest);
        const QString host =
            QStringLiteral("%1:%2:%3:Hal:%4").arg(hostAddress).arg(basePort_).arg(kHostID).arg(voicePort);
        return std::make_unique<Peer>(QStringList{"--user-id", QString::number(id), "--name", name,
                                                  "--base-port", "4000", "--host", host} +
                                          extra,
                                      environment_);
    }
    VideoChatParticipantPtr member(qint32 id) const {
        for (const auto &p : call_->participants())
            if (p->userID() == id) return p;
        return nullptr;
    }
    bool linked(qint32 id) const {
        const auto p = member(id);
        return p && p->dataController() && !p->dataController()->waitForSync();
    }

    QTemporaryDir configDir_;
    QProcessEnvironment environment_;
    quint16 basePort_ = 0;
    LoginSession *session_ = nullptr;
    std::unique_ptr<VideoChatController> call_;
    CallRecorder recorder_;
};
} // namespace

TEST_F(TwoProcessCall, HostWithTwoGuestsOneLeavingThenTheHostLeaving) {
    auto al = invite(42, QStringLiteral("Al<E>;x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return linked(42); }, kPatienceMs));
    const auto alMember = member(42);
    ASSERT_TRUE(alMember);
    EXPECT_EQ(alMember->name(), "Al<e>:x"); // the name can neither end the message nor split a field
    ASSERT_TRUE(al->waitFor("MEMBERS 7:Hal:-"));

    auto bea = invite(43, QStringLiteral("Bea"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return linked(43); }, kPatienceMs));
    // Bea learns of Al from the host's membership list; Al hears of Bea as she joins.
    EXPECT_TRUE(bea->waitFor("MEMBERS 7:Hal:-,42:Al<e>:x:-"));
    EXPECT_TRUE(al->waitFor("MEMBERS 7:Hal:-,43:Invitee43:-"));
    EXPECT_TRUE(recorder_.admin.contains("1 Invitee42 has joined the VideoChat"));
    EXPECT_TRUE(call_->isCallRunning());

    // Bea leaves; the host drops her and tells Al.
    bea->command("quit");
    ASSERT_TRUE(bea->waitForExit());
    ASSERT_TRUE(QTest::qWaitFor([&] { return call_->participantsCount() == 1; }, kPatienceMs));
    EXPECT_TRUE(recorder_.admin.contains("2 Bea has left the VideoChat"));
    EXPECT_TRUE(al->waitFor("ADMIN 2 Bea has left the VideoChat"));
    EXPECT_TRUE(al->waitFor("MEMBERS 7:Hal:-"));

    // The host ends the call; Al's call ends with it.
    call_->endCall();
    EXPECT_EQ(recorder_.admin.last(), "0 VideoChat ended\n");
    EXPECT_TRUE(al->waitFor("ADMIN 2 Hal has left the VideoChat"));
    EXPECT_TRUE(al->waitFor("ADMIN 0 VideoChat ended"));
    EXPECT_EQ(al->lastMembers(), "none");
}

TEST_F(TwoProcessCall, AGuestWhoseHostNeverAnswersLeavesTheCall) {
    // The guest is given a port where nobody listens: refused, its call ends.
    VCDataServerController::dispose();
    auto guest = invite(42, QStringLiteral("Al"));
    EXPECT_TRUE(guest->waitFor("ADMIN 2 Hal has left the VideoChat"));
    EXPECT_TRUE(guest->waitFor("MEMBERS none"));
    EXPECT_FALSE(guest->lines.contains("ADMIN 0 VideoChat started"));
}

TEST_F(TwoProcessCall, VoiceFlowsBothWays) {
    // The host's voice sockets sit on 127.0.0.2, the guest's on 127.0.0.1, so both can use one port. It is
    // not the usual first one, 2020, which other tests open on every address.
    const quint16 voicePort = freePortPair();
    ASSERT_NE(voicePort, 0);
    qputenv(VideoChatController::kFirstVoicePortVariable, QByteArray::number(voicePort));
    qputenv("ORVO_VOICE_LOCAL_IP", "127.0.0.2");
    qputenv("PULSE_SOURCE", "sine");
    if (!VoiceEngine::sharedInstance())
        GTEST_SKIP() << "no voice engine here (is the PulseAudio test daemon running?)";
    UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("useRealTimeAudio"), true}});
    environment_.insert(QStringLiteral("ORVO_VOICE_LOCAL_IP"), QStringLiteral("127.0.0.1"));
    environment_.insert(QStringLiteral("PULSE_SOURCE"), QStringLiteral("sine"));

    auto guest = invite(42, QStringLiteral("Al"), QStringLiteral("127.0.0.2"), {"--audio"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return linked(42); }, kPatienceMs));
    const auto al = member(42);
    ASSERT_GE(al->voiceChannel(), 0);
    EXPECT_EQ(al->voicePort(), voicePort);

    // The sine tone each side sends is heard on the other side's channel.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return VoiceEngine::sharedInstance()->outputLevel(al->voiceChannel()) > 0; }, kPatienceMs));
    EXPECT_TRUE(guest->waitForPrefix(
        "LEVEL ", [](const QString &v) { return v.toInt() > 0; }, kPatienceMs));

    call_->endCall();
    EXPECT_TRUE(guest->waitFor("ADMIN 0 VideoChat ended"));
    qunsetenv("ORVO_VOICE_LOCAL_IP");
    qunsetenv("PULSE_SOURCE");
    qunsetenv(VideoChatController::kFirstVoicePortVariable);
}
