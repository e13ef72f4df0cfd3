/*
 * Tests ConferenceManagerController, which asks a conference manager for a node to relay a call
 * with a relayed participant and then hands the call over to a ConferenceNodeController. SetUp
 * points the controller at a RecordingTcpServer through the ORVO_CONFERENCE_HOST and
 * ORVO_CONFERENCE_PORT environment variables, fills a session for user 7 named "Me", and adds the
 * relayed callee Bob (42) to the call. ask starts a request and checks its RCN line; tests then
 * answer with send, and recordInvitation captures what the hosted invitation callback receives.
 * TearDown restores the default timeouts, waits for pending manager controllers, resets the call,
 * then waits for pending node controllers before disposing the session.
 */
#include "support/CallRecorder.h"
#include "support/EventWait.h"
#include "support/RecordingTcpServer.h"

#include "platform/TCPSocket.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "standin/ConferenceManager.h"
#include "standin/RequestLog.h"
#include "videochat/ConferenceManagerController.h"
#include "videochat/ConferenceNodeController.h"
#include "videochat/VideoChatController.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {
constexpr qint32 kOwnID = 7;
// The single admin line reported when no node is obtained; tests count it to show the call ends
// once.
const QString kNoNode = QStringLiteral("2 Failed to establish server hosted videochat.");

class ManagerClient : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::standardUserDefaults().registerDefaults(
            {{QStringLiteral("highQualityVideo"), true}, {QStringLiteral("useRealTimeAudio"), false}});
        // Not deleted by the fixture; TearDown calls LoginSession::dispose instead.
        session_ = new LoginSession;
        session_->setUserID(kOwnID);
        session_->setDisplayName(QStringLiteral("Me"));
        session_->setRealIPAddress(QStringLiteral("203.0.113.5"));
        session_->setLoginState(LoginSession::Running);
        call_ = std::make_unique<VideoChatController>();
        call_->setChat(&recorder_);
        qputenv("ORVO_CONFERENCE_HOST", "127.0.0.1");
        qputenv("ORVO_CONFERENCE_PORT", QByteArray::number(manager_.port()));
        // The invited member, marked relayed, as the session facade adds it.
        callee_ = std::make_shared<VideoChatParticipant>(
            42, QStringLiteral("Bob"), QStringLiteral("10.1.1.1"), 3000, QString(), false, false, true);
        ASSERT_TRUE(call_->addParticipant(callee_));
    }
    void TearDown() override {
        // Cases change the timeouts through setTimeouts, so the defaults come back here for the
        // next test.
        ConferenceManagerController::setTimeouts(ConferenceManagerController::kConnectTimeout,
                                                 ConferenceManagerController::kAnswerTimeoutMs);
        (void)QTest::qWaitFor([] { return ConferenceManagerController::pendingControllers().empty(); },
                              kEventWaitMs);
        // The call is reset only after the manager controllers are gone, and the node controllers
        // are waited on afterwards.
        call_.reset();
        (void)QTest::qWaitFor([] { return ConferenceNodeController::pendingControllers().empty(); },
                              kEventWaitMs);
        LoginSession::dispose();
        qunsetenv("ORVO_CONFERENCE_HOST");
        qunsetenv("ORVO_CONFERENCE_PORT");
    }
    // Asks the fake manager and waits for the request.
    void ask() {
        ConferenceManagerController::initWithParticipant(callee_, recordInvitation());
        ASSERT_TRUE(QTest::qWaitFor([&] { return manager_.received.contains("<E>"); }, kEventWaitMs));
        // The request carries RCN, version 1.1, own ID 7 and the session's real address.
        EXPECT_EQ(manager_.received, "RCN;1.1;7;203.0.113.5<E>");
    }
    ConferenceManagerController::HostedInvitation recordInvitation() {
        // Each invitation is recorded as "ID name address:port".
        return [this](qint32 userID, const QString &name, const QString &address, qint64 port) {
            invitations_ << QStringLiteral("%1 %2 %3:%4").arg(userID).arg(name, address).arg(port);
        };
    }
    bool noNodeReported() {
        return QTest::qWaitFor([&] { return recorder_.admin.contains(kNoNode); }, kEventWaitMs);
    }

    LoginSession *session_ = nullptr;
    QStringList invitations_; // the hosted invitations sent
    RecordingTcpServer manager_;
    CallRecorder recorder_;
    std::unique_ptr<VideoChatController> call_;
    VideoChatParticipantPtr callee_;
};
} // namespace

TEST_F(ManagerClient, HandsTheNodeToTheInvitationAndOpensThisSidesNodeLink) {
    RecordingTcpServer node;
    ASSERT_NO_FATAL_FAILURE(ask());
    // Fields after the port are not read.
    manager_.send("RCN;127.0.0.1;" + QByteArray::number(node.port()) + ";spare<E>");

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return node.peer && manager_.peer->state() != QTcpSocket::ConnectedState; }, kEventWaitMs));
    // The callee's address and base port are rewritten to the node's.
    EXPECT_EQ(callee_->ipAddress(), "127.0.0.1");
    EXPECT_EQ(callee_->basePort(), node.port());
    EXPECT_EQ(invitations_, QStringList{QStringLiteral("42 Bob 127.0.0.1:%1").arg(node.port())});
    EXPECT_TRUE(ConferenceManagerController::pendingControllers().empty());
    // The node link joined the call's participant and published this member.
    ASSERT_TRUE(QTest::qWaitFor([&] { return node.received == "PUB;1.0;7;Me<E>"; }, kEventWaitMs))
        << node.received.data();
    EXPECT_NE(callee_->conferenceNodeController(), nullptr);
    EXPECT_EQ(recorder_.admin, (QStringList{"1 Bob has joined the VideoChat", "0 VideoChat started"}));
}

TEST_F(ManagerClient, EveryWayOfGettingNoNodeEndsTheCallOnce) {
    struct Case {
        const char *name;
        std::function<void(RecordingTcpServer &)> act;
    };
    // Each case must end the call, report kNoNode exactly once, send no invitation and leave no
    // controller pending.
    const Case cases[] = {
        {"no service", [](RecordingTcpServer &manager) { manager.send("NSV<E>"); }},
        {"no service, more bytes in the same read",
         [](RecordingTcpServer &manager) { manager.send("NSV<E>NSV;x<E>RCN;127.0.0.1;9<E>"); }},
        // Answers that name no node end the call at once, not when the 30 s wait for one runs out.
        {"an answer without a port", [](RecordingTcpServer &manager) { manager.send("RCN;127.0.0.1<E>"); }},
        {"an answer without fields", [](RecordingTcpServer &manager) { manager.send("RCN<E>"); }},
        {"an answer with port 0", [](RecordingTcpServer &manager) { manager.send("RCN;127.0.0.1;0<E>"); }},
        {"an answer with a port past 65535",
         [](RecordingTcpServer &manager) { manager.send("RCN;127.0.0.1;70000<E>"); }},
        {"an answer whose address is no host",
         [](RecordingTcpServer &manager) { manager.send("RCN;no host here;5000<E>"); }},
        {"an answer without a port, then a close",
         [](RecordingTcpServer &manager) {
             manager.send("RCN;127.0.0.1<E>");
             // A close arriving after the half answer must not bring a second report.
             if (QTcpSocket *peer = manager.peer) peer->disconnectFromHost();
         }},
        {"silence", [](RecordingTcpServer &) { ConferenceManagerController::setTimeouts(30.0, 200); }},
        {"a message without end",
         [](RecordingTcpServer &manager) { manager.send(QByteArray(1100 * 1024, 'R')); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's call and records, then adds the callee again.
        call_->endCall();
        recorder_.admin.clear();
        manager_.received.clear();
        ASSERT_TRUE(call_->addParticipant(callee_));
        if (std::string_view(c.name) == "silence") c.act(manager_);
        ASSERT_NO_FATAL_FAILURE(ask());
        if (std::string_view(c.name) != "silence") c.act(manager_);
        EXPECT_TRUE(noNodeReported());
        // Longer than the 200 ms silence timeout, so a second report would arrive before the
        // count.
        QTest::qWait(300);
        EXPECT_EQ(recorder_.admin.count(kNoNode), 1);
        EXPECT_EQ(call_->participantsCount(), 0);
        EXPECT_TRUE(invitations_.isEmpty());
        EXPECT_TRUE(ConferenceNodeController::pendingControllers().empty());
        EXPECT_TRUE(ConferenceManagerController::pendingControllers().empty());
        // Puts back a 30000 ms answer timeout for the next case.
        ConferenceManagerController::setTimeouts(30.0, 30000);
    }
}

TEST_F(ManagerClient, AManagerThatCannotBeReachedEndsTheCall) {
    // Refused.
    qputenv("ORVO_CONFERENCE_PORT", QByteArray::number(manager_.port()));
    // The port variable still names this server, so once it is closed the connection is refused.
    manager_.server.close();
    ConferenceManagerController::initWithParticipant(callee_, recordInvitation());
    EXPECT_TRUE(noNodeReported());
    EXPECT_EQ(call_->participantsCount(), 0);

    // Failing at once (this side's own address cannot be used): told from the event loop, after the caller.
    ASSERT_TRUE(call_->addParticipant(callee_));
    recorder_.admin.clear();
    // An address from a documentation range that is not assigned here, so the connection cannot be
    // made.
    ASSERT_TRUE(TCPSocket::setLocalBindAddress(QStringLiteral("192.0.2.77")));
    ConferenceManagerController::initWithParticipant(callee_, recordInvitation());
    // Cleared at once so later sockets bind normally.
    TCPSocket::setLocalBindAddress(QString());
    EXPECT_EQ(call_->participantsCount(), 1);
    EXPECT_TRUE(noNodeReported());
    EXPECT_EQ(recorder_.admin.count(kNoNode), 1);
    EXPECT_EQ(call_->participantsCount(), 0);
}

TEST_F(ManagerClient, LeavesACallAloneThatNoLongerHasTheParticipant) {
    ASSERT_NO_FATAL_FAILURE(ask());
    call_->endCall(); // the member gave up before the answer, and calls someone else
    const auto other = std::make_shared<VideoChatParticipant>(
        43, QStringLiteral("Cy"), QStringLiteral("10.1.1.2"), 3000, QString(), false, false, false);
    ASSERT_TRUE(call_->addParticipant(other));
    manager_.send("NSV<E>");
    ASSERT_TRUE(QTest::qWaitFor([] { return ConferenceManagerController::pendingControllers().empty(); },
                                kEventWaitMs));
    // Only the new member stays, and nothing is reported for the old request.
    EXPECT_EQ(call_->participants(), QList<VideoChatParticipantPtr>{other});
    EXPECT_FALSE(recorder_.admin.contains(kNoNode));
}

TEST_F(ManagerClient, TheStandInServiceRelaysTheCallBetweenItsMembers) {
    RequestLog log;
    QTemporaryDir folder;
    // The ConferenceManager service writes its requests to a log file in a temporary folder.
    ASSERT_TRUE(log.openFile(folder.filePath(QStringLiteral("log"))));
    ConferenceManager service(log);
    // Port 0 takes any free port.
    ASSERT_TRUE(service.listen(0));
    qputenv("ORVO_CONFERENCE_PORT", QByteArray::number(service.port()));
    ConferenceManagerController::initWithParticipant(callee_, recordInvitation());
    // The invitation is not sent while initWithParticipant runs; it comes later, once the node has
    // answered.
    ASSERT_EQ(invitations_.size(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return callee_->voicePort() != 0; }, kEventWaitMs))
        << "no PAK from the node";
    ASSERT_EQ(invitations_.size(), 1);
    // The invitation names the node's port, which has become the callee's base port.
    EXPECT_EQ(invitations_.first(), QStringLiteral("42 Bob 127.0.0.1:%1").arg(callee_->basePort()));

    // The invited member joins the node the invitation named.
    QTcpSocket bob;
    QByteArray toBob;
    // Collects every read, since a message can arrive split over several readyRead signals.
    QObject::connect(&bob, &QTcpSocket::readyRead, [&] { toBob += bob.readAll(); });
    bob.connectToHost(QHostAddress::LocalHost, callee_->basePort());
    ASSERT_TRUE(bob.waitForConnected(kEventWaitMs));
    bob.write("PUB;1.0;42;Bobby<E>");
    // The node first acknowledges with PAK, then adds the host, ID 7, named "Me".
    ASSERT_TRUE(QTest::qWaitFor([&] { return toBob.contains("ADD;7;Me<E>"); }, kEventWaitMs)) << toBob.data();
    EXPECT_TRUE(toBob.startsWith("PAK;"));
    // The name in Bob's PUB replaces the callee's name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return callee_->name() == "Bobby"; }, kEventWaitMs));

    // Text both ways; then the host removes Bob, and the node tells both sides.
    bob.write("TXT;1;Bobby;hello<E>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder_.chat == QStringList{"Bobby: hello"}; }, kEventWaitMs));
    auto *link = qobject_cast<ConferenceNodeController *>(callee_->conferenceNodeController().get());
    ASSERT_NE(link, nullptr);
    // Sends the text, then the sender's name; on the wire they appear as "TXT;1;Me;hi<E>".
    link->sendTXT(QStringLiteral("hi"), QStringLiteral("Me"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return toBob.contains("TXT;1;Me;hi<E>"); }, kEventWaitMs));
    call_->kickOut(callee_);
    // Removing Bob closes his link to the node and takes him out of the call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bob.state() == QTcpSocket::UnconnectedState; }, kEventWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return call_->participantsCount() == 0; }, kEventWaitMs));
    EXPECT_TRUE(recorder_.admin.contains("2 Bobby has been removed from the VideoChat"));
}
