/*
 * Drives the link to a conference node against a recording TCP server that plays the node, with a
 * call recorder standing in for chat, view and frame pipeline. Most tests add relayed participants
 * that point at the server's port, then open the link through initWithHost and wait for this
 * member's PUB greeting. The tests then script the node's side with node_.send and check three
 * things: the bytes the server received, what the recorder saw, and the participant list. They
 * cover the wait for the node's PAK, ADD/REM/KCK handling, loss of the link, failed and unmatched
 * connects, and floods of bytes or of large frames.
 */
#include "support/CallRecorder.h"
#include "support/EventWait.h"
#include "support/HostilePictures.h"
#include "support/ProcessMemory.h"
#include "support/RecordingTcpServer.h"

#include "platform/TCPSocket.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "videochat/ConferenceNodeController.h"
#include "videochat/VideoChatController.h"
#include "videochat/VideoFrameWorkers.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

namespace {
// This member's user id; it is the 7 in the expected greeting "PUB;1.0;7;Me<E>" and in the node's
// ADD;7 echo, which must be ignored.
constexpr qint32 kOwnID = 7;

class NodeLink : public ::testing::Test {
protected:
    // High quality video is registered on, so a test that does not override it expects no blank
    // frame after an ADD; the one recorder serves as chat, view and frame pipeline.
    void SetUp() override {
        UserDefaults::standardUserDefaults().registerDefaults(
            {{QStringLiteral("highQualityVideo"), true}, {QStringLiteral("useRealTimeAudio"), false}});
        session_ = new LoginSession;
        session_->setUserID(kOwnID);
        session_->setDisplayName(QStringLiteral("Me"));
        session_->setLoginState(LoginSession::Running);
        call_ = std::make_unique<VideoChatController>();
        call_->setChat(&recorder_);
        call_->setView(&recorder_);
        call_->setFramePipeline(&recorder_);
    }
    // The call is released first so its links close, and the wait for the pending list to drain
    // keeps a half-open controller from reaching the next test.
    void TearDown() override {
        call_.reset();
        (void)QTest::qWaitFor([] { return ConferenceNodeController::pendingControllers().empty(); },
                              kEventWaitMs);
        // The connect timeout is class-wide state, so it is put back to its default for every
        // test.
        ConferenceNodeController::setConnectTimeout(ConferenceNodeController::kConnectTimeout);
        LoginSession::dispose();
    }
    // A relayed participant reached through the fake node; hosting: the record of an inviting host.
    VideoChatParticipantPtr relayed(qint32 id, const QString &name, bool hosting = false) {
        // The participant's port is the fake node's port, which is what lets initWithHost with
        // that port find it.
        return std::make_shared<VideoChatParticipant>(id, name, QStringLiteral("127.0.0.1"), node_.port(),
                                                      QString(), false, hosting, true);
    }
    // Opens the link and waits until the node has this member's PUB.
    ConferenceNodeController *join() {
        // Cleared so waits and exact comparisons on received see only this link's traffic; the
        // second join in the link-loss test relies on this.
        node_.received.clear();
        ConferenceNodeController::initWithHost(QStringLiteral("127.0.0.1"), node_.port());
        // Returns null when the greeting never arrives, which callers turn into a failed
        // assertion.
        if (!node_.waitFor("PUB;1.0;7;Me<E>")) return nullptr;
        // The controller is read from the first participant; qobject_cast gives null if it is not
        // a ConferenceNodeController.
        const auto &holder = call_->participants().first()->conferenceNodeController();
        return qobject_cast<ConferenceNodeController *>(holder.get());
    }

    LoginSession *session_ = nullptr;
    RecordingTcpServer node_;
    CallRecorder recorder_;
    std::unique_ptr<VideoChatController> call_;
};
} // namespace

TEST_F(NodeLink, HostPublishesTakesItsVoicePortHearsTheMembersAndCarriesTheCall) {
    const auto bob = relayed(42, QStringLiteral("Bob"));
    ASSERT_TRUE(call_->addParticipant(bob));
    ConferenceNodeController *link = join();
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(call_->isCallRunning());
    // Once the link is up, the controller has left the pending list.
    EXPECT_TRUE(ConferenceNodeController::pendingControllers().empty());

    // Nothing of this member's goes out before the node acknowledged it.
    EXPECT_TRUE(link->waitingForPAK());
    EXPECT_FALSE(link->readyForVideo());
    link->sendTXT(QStringLiteral("early"), QStringLiteral("Me"));
    link->sendVID(ConferenceNodeController::blankFrame(), QStringLiteral("Me"));
    // These three sends happen before the PAK; the exact comparison after it shows none of them
    // reached the node.
    link->sendVM4("frame", kOwnID);

    // The node's own news of this member is ignored; a known member is renamed, a new one added.
    node_.send("PAK;4010<E>ADD;7;Me<E>ADD;42;Bobby<E>ADD;43;Cy<E>REM;99<E>");
    ASSERT_TRUE(node_.waitFor("SUB;43<E>"));
    EXPECT_EQ(node_.received, "PUB;1.0;7;Me<E>SUB;42<E>SUB;43<E>"); // video is high quality: no blank frame
    EXPECT_FALSE(link->waitingForPAK());
    EXPECT_EQ(bob->voicePort(), 4010);
    EXPECT_EQ(bob->name(), "Bobby");
    ASSERT_EQ(call_->participantsCount(), 2);
    const VideoChatParticipantPtr cy = call_->participants().at(1);
    EXPECT_EQ(cy->name(), "Cy");
    EXPECT_EQ(cy->conferenceNodeController(), nullptr); // announced, without a link of its own
    EXPECT_EQ(cy->voicePort(), 0);

    // Media both ways.
    EXPECT_TRUE(QTest::qWaitFor([&] { return link->readyForVideo(); }, kEventWaitMs));
    // The semicolon in the text comes out as a colon, as the awaited "hi: all" shows, since ';'
    // separates the fields.
    link->sendTXT(QStringLiteral("hi; all"), QStringLiteral("Me"));
    ASSERT_TRUE(node_.waitFor("TXT;1;Me;hi: all<E>"));
    // Messages of the peer link mean nothing here: a kick from the node's side does not drop the link.
    node_.send("KCK;Me;;7<E>SYN;1;11;Hal;;12:00;1.2.3.4;1;320;240;MP4;2000;TRUE;1;<E>"
               "TXT;1;Cy;hello<E>VID;Cy;4;320;240;5;abcde<E>VID;Cy;4;320;240;9;abcde<E>" +
               QByteArray("VM4\x2b\x00\x00\x00zz<E>", 12) + "AUD;x<E>");
    // Of this batch only the TXT, the VID whose declared length 5 matches "abcde", and the VM4
    // reach the recorder; the second VID declares 9 bytes but carries 5.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder_.frames.size() == 2; }, kEventWaitMs));
    EXPECT_EQ(recorder_.chat, QStringList{"Cy: hello"});
    EXPECT_EQ(recorder_.frames, (QStringList{"JP Cy 5", "MP 43 2"}));

    // The host kicks an announced member: the node is asked, and its notice removes it.
    call_->kickOut(cy);
    // Cy has no link of its own, so the kick goes to the node as KCK and Cy stays listed until the
    // node's REM.
    ASSERT_TRUE(node_.waitFor("KCK;43<E>"));
    EXPECT_EQ(call_->participantsCount(), 2);
    node_.send("REM;43<E>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return call_->participantsCount() == 1; }, kEventWaitMs));
    // Admin lines carry their type number in front; removal is type 2.
    EXPECT_TRUE(recorder_.admin.contains("2 Cy has been removed from the VideoChat"));
}

// With JPEG video, an ADD before the PAK gets only a SUB; the ADD after it also gets one blank VID
// frame.
TEST_F(NodeLink, WithJPEGVideoEveryAddIsAnsweredWithABlankFrameOnceAcknowledged) {
    // Set before join so the link reads JPEG mode when it is created.
    UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("highQualityVideo"), false}});
    ASSERT_TRUE(call_->addParticipant(relayed(42, QStringLiteral("Bob"))));
    ASSERT_NE(join(), nullptr);
    node_.send("ADD;42;Bob<E>");
    ASSERT_TRUE(node_.waitFor("SUB;42<E>"));
    node_.send("PAK;4010<E>ADD;44;Di<E>" + QByteArray("VM4\x2c\x00\x00\x00zz<E>", 12));
    ASSERT_TRUE(node_.waitFor("SUB;44<E>VID;Me;4;320;240;"));
    // Exactly one VID shows that the ADD sent before the acknowledgement was not answered with a
    // frame.
    EXPECT_EQ(node_.received.count("VID;"), 1);
    EXPECT_TRUE(node_.received.endsWith("<E>"));
    // A short pause gives a wrongly accepted MPEG-4 frame time to reach the recorder.
    QTest::qWait(50);
    EXPECT_TRUE(recorder_.frames.isEmpty()); // MPEG-4 frames are dropped while video is JPEG
}

TEST_F(NodeLink, LosingTheSharedNodeRemovesEveryoneItCarried) {
    // Host: two invited members share the link, a third was announced by the node.
    const auto bob = relayed(42, QStringLiteral("Bob")), cy = relayed(43, QStringLiteral("Cy"));
    ASSERT_TRUE(call_->addParticipant(bob));
    ASSERT_TRUE(call_->addParticipant(cy));
    ASSERT_NE(join(), nullptr);
    // After join, Cy is pointed at Bob's controller, so a single link carries both invited
    // members.
    cy->setConferenceNodeController(bob->conferenceNodeController());
    node_.send("PAK;4010<E>ADD;44;Di<E>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return call_->participantsCount() == 3; }, kEventWaitMs));
    node_.peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return call_->participantsCount() == 0; }, kEventWaitMs));
    for (const char *name : {"Bob", "Cy", "Di"})
        EXPECT_TRUE(recorder_.admin.contains(QStringLiteral("2 %1 has left the VideoChat").arg(name)))
            << name;
    // The call ends after the last carried member is removed, so the end notice (type 0) comes
    // last.
    EXPECT_EQ(recorder_.admin.last(), "0 VideoChat ended\n");

    // Guest: the node was the way to the host; the call ends with it.
    recorder_.admin.clear();
    // The last argument marks Hal as the inviting host; ADD;1 names this known host, while Ed
    // (type 1) is reported as joined.
    ASSERT_TRUE(call_->addParticipant(relayed(1, QStringLiteral("Hal"), true)));
    ASSERT_NE(join(), nullptr);
    node_.send("PAK;4012<E>ADD;1;Hal<E>ADD;45;Ed<E>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return call_->participantsCount() == 2; }, kEventWaitMs));
    EXPECT_TRUE(recorder_.admin.contains("1 Ed has joined the VideoChat"));
    node_.peer->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return call_->participantsCount() == 0; }, kEventWaitMs));
}

// Both rounds check the same failure path: one fails inside the connect call, the other through a
// refused connection.
TEST_F(NodeLink, ALinkThatNeverComesUpCountsAsTheParticipantsTimeOut) {
    for (const bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "fails at once" : "refused");
        recorder_.admin.clear();
        const auto bob = relayed(42, QStringLiteral("Bob"));
        // The port is taken from the participant, so the connect aims where Bob is expected even
        // after the server closes.
        const quint16 port = bob->basePort();
        ASSERT_TRUE(call_->addParticipant(bob));
        if (atOnce) // this side's own address cannot be used: the connect fails inside the call
            ASSERT_TRUE(TCPSocket::setLocalBindAddress(QStringLiteral("192.0.2.77")));
        else
            node_.server.close();
        ConferenceNodeController::initWithHost(QStringLiteral("127.0.0.1"), port);
        // The bind address is reset right after the attempt so only this connect is affected.
        TCPSocket::setLocalBindAddress(QString());
        // Bob is still listed right after the call, because the failure is reported through the
        // event loop.
        EXPECT_EQ(call_->participantsCount(), 1); // told from the event loop, never inside the caller
        ASSERT_TRUE(QTest::qWaitFor([&] { return call_->participantsCount() == 0; }, kEventWaitMs));
        EXPECT_EQ(recorder_.admin, QStringList{"2 Bob has left the VideoChat"});
        EXPECT_TRUE(ConferenceNodeController::pendingControllers().empty());
    }
}

// Bob's address differs from the one connected, so the link matches no participant and is closed
// without a PUB or a report.
TEST_F(NodeLink, ALinkForAnAddressWithoutParticipantIsClosedAndNothingIsReported) {
    ASSERT_TRUE(call_->addParticipant(std::make_shared<VideoChatParticipant>(
        42, QStringLiteral("Bob"), QStringLiteral("10.1.1.1"), node_.port(), QString(), false, false, true)));
    ConferenceNodeController::initWithHost(QStringLiteral("127.0.0.1"), node_.port());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return node_.peer && node_.peer->state() != QTcpSocket::ConnectedState; }, kEventWaitMs));
    EXPECT_TRUE(node_.received.isEmpty());
    EXPECT_TRUE(ConferenceNodeController::pendingControllers().empty());
    EXPECT_EQ(call_->participantsCount(), 1);
    EXPECT_TRUE(recorder_.admin.isEmpty());
}

// With no terminator no message ever completes, so only a bound on buffered input can end this; 17
// chunks of 64 KiB give just over 1 MiB, and dropping the link removes Bob.
TEST_F(NodeLink, DropsANodeThatFloodsWithoutATerminator) {
    ASSERT_TRUE(call_->addParticipant(relayed(42, QStringLiteral("Bob"))));
    ASSERT_NE(join(), nullptr);
    node_.send("PAK;4010<E>");
    const QByteArray chunk(64 * 1024, 'x');
    node_.send("VID");
    // Writing stops as soon as the node's socket sees the link closed.
    for (int i = 0; i < 17 && node_.peer->state() == QAbstractSocket::ConnectedState; ++i) {
        node_.send(chunk);
        QTest::qWait(5);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return call_->participantsCount() == 0; }, kEventWaitMs));
}

// A node that sends large frames as fast as the connection takes them: what the program holds stays
// within a bound while the frames keep coming, and the newest frame is the one shown.
TEST_F(NodeLink, AFloodOfLargeFramesFromTheNodeStaysWithinBoundsAndShowsTheNewest) {
    // Real frame workers replace the recorder, so decoding and the shown picture are measured.
    call_->setFramePipeline(call_->frameWorkers());
    ASSERT_TRUE(call_->addParticipant(relayed(42, QStringLiteral("Bob"))));
    ConferenceNodeController *link = join();
    ASSERT_NE(link, nullptr);
    node_.send("PAK;4010<E>");
    // The flood starts only after the PAK is handled, so no frame is refused for arriving early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->waitingForPAK(); }, kEventWaitMs));
    // Each message declares the exact JPEG size before its bytes.
    const auto vid = [](const QByteArray &jpeg) {
        return "VID;Bob;4;320;240;" + QByteArray::number(jpeg.size()) + ';' + jpeg + "<E>";
    };
    QList<QByteArray> large;
    // Seeds are tried until four noise frames lack "<E>"; noise at quality 100 makes the frames
    // large.
    for (quint32 seed = 0; large.size() < 4; ++seed) {
        const QByteArray jpeg = hostilepictures::jpegOf(hostilepictures::noise({320, 240}, seed), 100);
        if (!jpeg.contains("<E>")) large.append(vid(jpeg)); // the link's terminator would cut it
    }
    // A plain green frame is sent last so the shown picture can be checked at its centre.
    QImage green(320, 240, QImage::Format_RGB32);
    green.fill(Qt::green);
    const QByteArray newest = vid(hostilepictures::jpegOf(green));
    constexpr quint64 kFrames = 400;

    // Written by a thread of its own straight to the connection, so the sender keeps no backlog here.
    const int descriptor = int(node_.peer->socketDescriptor());
    // The heap baseline is taken before the flood, and most keeps the largest growth seen while
    // polling.
    const qint64 start = processmemory::heapInUseBytes();
    qint64 most = 0;
    // Raw writes to the descriptor bypass QTcpSocket's write buffer, so the sending side holds no
    // queue while the main thread's event loop reads.
    std::thread node([&] {
        const auto writeAll = [descriptor](const QByteArray &bytes) {
            for (qsizetype done = 0; done < bytes.size();) {
                pollfd ready{descriptor, POLLOUT, 0};
                // Gives up after 5000 ms without room to write, or on a poll error.
                if (::poll(&ready, 1, 5000) <= 0) return;
                const ssize_t n =
                    ::write(descriptor, bytes.constData() + done, std::size_t(bytes.size() - done));
                // EAGAIN and EINTR are retried; any other error abandons the frame.
                if (n < 0 && errno != EAGAIN && errno != EINTR) return;
                if (n > 0) done += n;
            }
        };
        for (quint64 i = 0; i < kFrames; ++i)
            writeAll(large[int(i % 4)]);
        writeAll(newest);
    });
    VideoFrameWorkers &workers = *call_->frameWorkers();
    // Waits up to 60 s until slot 0 has counted all 401 frames.
    const bool allCame = QTest::qWaitFor(
        [&] {
            most = std::max(most, processmemory::heapInUseBytes() - start);
            return workers.meter(0).frames == kFrames + 1;
        },
        60000);
    // Joined before any assertion so the thread never outlives the locals it captures.
    node.join();
    ASSERT_TRUE(allCame) << workers.meter(0).frames;
    if (processmemory::available()) {
        // 24 << 20 is 25165824 bytes, 24 MiB of heap growth over the baseline.
        EXPECT_LT(most, 24 << 20) << workers.droppedFrames() << " frames dropped";
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // A green channel above 200 and a red channel below 60 at (160, 120) identify the
            // green frame.
            const QImage shown = workers.remoteSlots().picture(0).image;
            return !shown.isNull() && shown.pixelColor(160, 120).green() > 200 &&
                   shown.pixelColor(160, 120).red() < 60;
        },
        kEventWaitMs));
}
