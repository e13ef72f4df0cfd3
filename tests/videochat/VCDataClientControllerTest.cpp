/*
 * These tests run a real VideoChatController whose chat, view and frame pipeline are all one
 * CallRecorder, and they drive its peer links over loopback sockets. In the host tests, the code
 * under test accepts on the peer-link listener and RawPeer plays a guest: it sends INI and reads
 * the SSY/SYN/ESY sync back. In the guest tests, a QTcpServer plays the host and
 * VCDataClientController::initWithHost connects to it. SetUp registers defaults and logs a session
 * in before building the controller; TearDown undoes this so one test's links, singletons and
 * timeout do not reach the next. The last test pins the queue thresholds of readyForVideo.
 */
#include "support/CallRecorder.h"
#include "support/PeerLinkListener.h"

#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "videochat/VCDataClientController.h"
#include "videochat/VCDataServerController.h"
#include "videochat/VideoChatController.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// This ID closes every INI, SSY, SYN and ESY the controller writes about its own user, for example
// "ESY;Me;7;".
constexpr qint32 kOwnID = 7;
// The bound of every wait for something that is to happen: far more than a busy machine needs, and
// spent only when it never happens.
constexpr int kPatienceMs = 30000;

// A peer speaking raw bytes on a loopback socket.
struct RawPeer {
    QTcpSocket socket;
    QByteArray received;
    RawPeer() {
        // Every read is appended to received, and waitForText searches the whole of it, so text
        // split over several reads is still found.
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { received += socket.readAll(); });
    }
    bool connectTo(quint16 port) {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(kPatienceMs);
    }
    void send(const QByteArray &bytes) {
        socket.write(bytes);
        socket.flush();
    }
    bool waitForText(const QByteArray &text) {
        return QTest::qWaitFor([&] { return received.contains(text); }, kPatienceMs);
    }
    bool waitForClose() {
        return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; },
                               kPatienceMs);
    }
};

VideoChatParticipantPtr invited(qint32 id) {
    return std::make_shared<VideoChatParticipant>(id, QStringLiteral("Guest%1").arg(id),
                                                  QStringLiteral("127.0.0.1"), 3000, QString(), false, false,
                                                  false);
}

// The mode field is MP4 unless given; the host tests send YES to make a guest that sends JPEG
// video.
QByteArray ini(qint32 id, const QByteArray &name, const QByteArray &mode = "MP4") {
    return "INI;" + name + ";;0;320;240;" + mode + ";127.0.0.1;3000;" + QByteArray::number(id) + "<E>";
}

class PeerLink : public ::testing::Test {
protected:
    void SetUp() override {
        // highQualityVideo true makes this side announce MP4, and the INI in the guest test shows
        // it.
        UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("highQualityVideo"), true},
                                                               {QStringLiteral("useRealTimeAudio"), false},
                                                               {QStringLiteral("basePort"), 0}});
        session_ = new LoginSession;
        session_->setUserName(QStringLiteral("linktest"));
        session_->setUserID(kOwnID);
        session_->setDisplayName(QStringLiteral("Me"));
        session_->setLoginState(LoginSession::Running);
        call_ = std::make_unique<VideoChatController>();
        call_->setChat(&recorder_);
        call_->setView(&recorder_);
        call_->setFramePipeline(&recorder_);
    }
    void TearDown() override {
        // The controller goes first, then the shared server controller and the session. The
        // connect timeout is put back because one test shortens it to 0.5.
        call_.reset();
        VCDataServerController::dispose();
        LoginSession::dispose();
        VCDataClientController::setConnectTimeout(VCDataClientController::kConnectTimeout);
    }
    // A listener on a free port: the base port is its port minus one.
    quint16 listen() {
        // A zero port means the listener could not start; the test records a failure and carries
        // on with that port.
        const quint16 port = startPeerLinkListener();
        EXPECT_NE(port, 0);
        return port;
    }
    bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, kPatienceMs); }

    LoginSession *session_ = nullptr;
    std::unique_ptr<VideoChatController> call_;
    CallRecorder recorder_;
};
} // namespace

TEST_F(PeerLink, HostTakesAnInvitedGuestAndSpeaksForItsLinkOnly) {
    const quint16 port = listen();
    const auto guest = invited(42);
    call_->addParticipant(guest);

    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    peer.send(ini(42, "Bob", "YES"));
    // The sync names the host as Me with ID 7 and flag TRUE, and its base port is the listener's
    // port minus one. It carries YES because the guest's JPEG mode has turned high quality off.
    const QByteArray sync = "SSY;Me;7;<E>SYN;1;11;Me;;12:00;127.0.0.1;1;320;240;YES;" +
                            QByteArray::number(port - 1) + ";TRUE;7;<E>ESY;Me;7;<E>";
    ASSERT_TRUE(peer.waitForText(sync)) << peer.received.constData();
    EXPECT_EQ(guest->name(), "Bob");
    EXPECT_FALSE(call_->isHighQuality()); // the guest sends JPEG video
    EXPECT_TRUE(call_->isCallRunning());
    EXPECT_EQ(recorder_.admin, (QStringList{"1 Guest42 has joined the VideoChat", "0 VideoChat started"}));
    EXPECT_EQ(recorder_.welcomes, 1);

    // Video and text are the guest's, whatever names they carry; membership news from a guest is refused.
    peer.send("VID;Mallory;4;320;240;3;abc<E>TXT;1;Mallory;hi<E>" +
              QByteArray("VM4\x01\x00\x00\x00zz<E>", 12));
    // ADD for Eve, REM for Bob himself and a SYN from a guest all leave the membership at one
    // participant.
    peer.send(
        "ADD;Eve;;12:00;1.2.3.4;0;320;240;MP4;2000;99;<E>REM;Bob;0;;42<E>SYN;1;11;x;;12:00;1.2.3.4;1;320;240;"
        "MP4;1;FALSE;98;<E>");
    // A text sent after the refused lines still arrives, so refusing them does not close the link.
    peer.send("TXT;1;x;after<E>");
    ASSERT_TRUE(waitFor([&] { return recorder_.chat.size() == 2; }));
    EXPECT_EQ(recorder_.frames, (QStringList{"JP Bob 3", "MP 42 2"}));
    EXPECT_EQ(recorder_.chat, (QStringList{"Bob: hi", "Bob: after"}));
    EXPECT_EQ(call_->participantsCount(), 1);

    // The guest leaves: its participant goes, and with it the running call.
    peer.socket.disconnectFromHost();
    // Closing the socket alone must remove the participant, with no REM sent first.
    ASSERT_TRUE(waitFor([&] { return call_->participantsCount() == 0; }));
    EXPECT_TRUE(recorder_.admin.contains("2 Bob has left the VideoChat"));
    EXPECT_EQ(recorder_.admin.last(), "0 VideoChat ended\n");
    EXPECT_TRUE(recorder_.events.contains("sound leaveVideoChatSound"));
}

TEST_F(PeerLink, HostClosesALinkWhoseMemberWasNotInvitedFromThere) {
    const quint16 port = listen();
    const auto guest = invited(42);
    call_->addParticipant(guest);

    RawPeer stranger;
    ASSERT_TRUE(stranger.connectTo(port));
    // ID 43 was not invited, so the link closes without any sync even though its address matches.
    // The invited guest 42 keeps waiting with no data controller.
    stranger.send(ini(43, "Eve"));
    EXPECT_TRUE(stranger.waitForClose());
    EXPECT_FALSE(stranger.received.contains("SYN"));
    EXPECT_EQ(call_->participantsCount(), 1); // still invited, still waiting for its own link
    EXPECT_EQ(guest->dataController(), nullptr);
    EXPECT_TRUE(recorder_.admin.isEmpty());

    RawPeer nobody; // nobody invited from there at all: closed at once
    call_->endCall();
    call_->addParticipant(
        std::make_shared<VideoChatParticipant>(5, "Far", "10.9.9.9", 3000, QString(), false, false, false));
    ASSERT_TRUE(nobody.connectTo(port));
    EXPECT_TRUE(nobody.waitForClose());
}

TEST_F(PeerLink, GuestsBehindOneAddressEachGetTheirOwnLinkAndHearOfEachOther) {
    const quint16 port = listen();
    const auto first = invited(42), second = invited(43);
    call_->addParticipant(first);
    call_->addParticipant(second);

    RawPeer b, a;
    ASSERT_TRUE(b.connectTo(port));
    b.send(ini(43, "Bea"));
    ASSERT_TRUE(b.waitForText("SYN;1;"));
    ASSERT_TRUE(a.connectTo(port));
    a.send(ini(42, "Al"));
    ASSERT_TRUE(a.waitForText("ESY;Me;7;<E>"));
    EXPECT_NE(first->dataController(), nullptr);
    EXPECT_NE(second->dataController(), nullptr);
    EXPECT_NE(first->dataController(), second->dataController());
    // Bea hears of Al (announced before his rename); Al's SYN lists Bea.
    EXPECT_TRUE(b.waitForText(
        "SSY;Guest42;42;<E>ADD;Guest42;;12:00;127.0.0.1;0;320;240;MP4;3000;42;<E>ESY;Guest42;42;<E>"));
    // Al's SYN lists the host (TRUE, 7) and then Bea as a non-host block carrying her ID 43.
    EXPECT_TRUE(a.received.contains(";TRUE;7;Bea;;12:00;127.0.0.1;0;320;240;MP4;3000;FALSE;43;<E>"));

    // Bea leaves: Al is told.
    b.socket.abort();
    EXPECT_TRUE(a.waitForText("SSY;Bea;43;<E>REM;Bea;0;;43<E>ESY;Bea;43;<E>"));
    EXPECT_EQ(call_->participantsCount(), 1);
}

TEST_F(PeerLink, DropsALinkThatFloodsWithoutATerminator) {
    const quint16 port = listen();
    call_->addParticipant(invited(42));
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    peer.send(ini(42, "Bob"));
    ASSERT_TRUE(peer.waitForText("ESY"));
    const QByteArray chunk(64 * 1024, 'x');
    peer.send("VM4");
    // "VM4" plus 17 chunks of 65536 bytes makes 1114115 bytes with no terminator, past one
    // mebibyte. The loop stops as soon as the link is closed.
    for (int i = 0; i < 17 && peer.socket.state() == QAbstractSocket::ConnectedState; ++i) {
        peer.send(chunk);
        // The short wait lets the event loop read what has arrived, so the link sees the flood
        // grow chunk by chunk.
        QTest::qWait(5);
    }
    EXPECT_TRUE(peer.waitForClose());
    EXPECT_TRUE(waitFor([&] { return call_->participantsCount() == 0; }));
}

TEST_F(PeerLink, RefusesConnectionsWhileNobodyIsLoggedIn) {
    const quint16 port = listen();
    call_->addParticipant(invited(42));
    // The session ends after the listener is up; the TCP connection still succeeds and is then
    // closed.
    session_->setLoginState(LoginSession::NoSession);
    RawPeer peer;
    ASSERT_TRUE(peer.connectTo(port));
    EXPECT_TRUE(peer.waitForClose());
}

TEST_F(PeerLink, GuestJoinsItsHostAndFollowsTheMembership) {
    QTcpServer hostServer;
    ASSERT_TRUE(hostServer.listen(QHostAddress::LocalHost));
    // The guest connects to its host's base port plus one, so the base is the server's port minus
    // one.
    const quint16 hostBase = hostServer.serverPort() - 1;
    // The INI the guest sends carries this base port 2345.
    UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("basePort"), 2345}});
    const auto host = std::make_shared<VideoChatParticipant>(1, "Hal", "127.0.0.1", hostBase, QString(),
                                                             false, true, false);
    ASSERT_TRUE(call_->addParticipant(host));
    VCDataClientController::initWithHost(host->ipAddress(), host->basePort());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hostServer.hasPendingConnections(); }, kPatienceMs));
    RawPeer peer;
    std::unique_ptr<QTcpSocket> accepted(hostServer.nextPendingConnection());
    QObject::connect(accepted.get(), &QTcpSocket::readyRead, [&] { peer.received += accepted->readAll(); });
    const auto send = [&](const QByteArray &bytes) {
        accepted->write(bytes);
        accepted->flush();
    };

    // The guest opens with its own INI: name Me, MP4 because high quality is on, base port 2345
    // and ID 7.
    ASSERT_TRUE(peer.waitForText("INI;Me;;0;320;240;MP4;127.0.0.1;2345;7<E>"));
    EXPECT_TRUE(call_->isCallRunning());
    EXPECT_EQ(recorder_.admin, (QStringList{"1 Hal has joined the VideoChat", "0 VideoChat started"}));
    // A line before the sync is held back until it is done.
    host->dataController()->sendTXT("early", "Me");
    QTest::qWait(100);
    EXPECT_FALSE(peer.received.contains("early")) << "nothing but the sync before the sync";

    // A SYN claiming more blocks than it holds; the block of this member itself is skipped.
    send("SSY;Hal;1;<E>SYN;9;11;Hal;;12:00;127.0.0.1;1;320;240;MP4;2000;TRUE;1;"
         "Ann;;12:00;10.0.0.2;0;320;240;MP4;2010;FALSE;8;Me;;12:00;10.0.0.3;0;320;240;MP4;2020;FALSE;7;<E>"
         "ESY;Hal;1;<E>");
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder_.welcomes == 0 && call_->participantsCount() == 2; },
                                kPatienceMs));
    EXPECT_EQ(call_->participants().at(1)->name(), "Ann");
    EXPECT_EQ(call_->participants().at(1)->basePort(), 2010);

    // The ADD brings in Cy with ID 9. An INI from the host for Eve (66) is ignored.
    send("ADD;Cy;;12:00;10.0.0.4;0;320;240;MP4;2030;9;<E>INI;Eve;;0;320;240;MP4;1.1.1.1;1;66<E>");
    // The bytes 08 00 00 00 are Ann's ID 8. The VM4 with nothing after its ID is not recorded,
    // which matches VM4Codec::decode refusing four bytes; the one with "z" is recorded as "MP 8
    // 1", and only one of the two VID lines gets through.
    send("VID;Ann;6;320;240;0;x;5;abcde<E>VID;Ann;4;320;240;9;abcde<E>" +
         QByteArray("VM4\x08\x00\x00\x00<E>", 10) + QByteArray("VM4\x08\x00\x00\x00z<E>", 11));
    // REM of Ann removes her by ID 8, and REM of the unknown ID 55 still produces a "has left"
    // line for Zed.
    send("TXT;1;Ann;hello<E>REM;Ann;0;;8<E>REM;Zed;0;;55<E>");
    // The last of them read (a link reads in slices, so the rest may come a turn later).
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder_.admin.contains("2 Zed has left the VideoChat"); },
                                kPatienceMs));
    EXPECT_EQ(recorder_.chat.size(), 1);
    EXPECT_EQ(call_->participantsCount(), 2);
    EXPECT_EQ(recorder_.frames, (QStringList{"JP Ann 5", "MP 8 1"}));
    EXPECT_EQ(recorder_.chat, QStringList{"Ann: hello"});
    EXPECT_FALSE(call_->isUserAlreadyInVideoChat(8));
    EXPECT_TRUE(call_->isUserAlreadyInVideoChat(9));
    EXPECT_FALSE(call_->isUserAlreadyInVideoChat(66));

    host->dataController()->sendTXT("late", "Me");
    ASSERT_TRUE(peer.waitForText("TXT;1;Me;late<E>"));
    // The held line must be in the stream, and before the later one.
    const qsizetype early = peer.received.indexOf("TXT;1;Me;early<E>");
    EXPECT_TRUE(early >= 0 && early < peer.received.indexOf("TXT;1;Me;late<E>"))
        << "the held line went out with the sync, before the later one: " << peer.received.constData();

    // The host goes away: the guest's call ends.
    accepted->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return call_->participantsCount() == 0; }, kPatienceMs));
    EXPECT_EQ(recorder_.admin.last(), "0 VideoChat ended\n");
}

TEST_F(PeerLink, AGuestWhoseLinkNeverConnectsLeavesTheCall) {
    // Refused at once.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 refusedBase = closed.serverPort() - 1;
    // The port was bound a moment ago and is now closed, so a connection to it is refused straight
    // away.
    closed.close();
    call_->addParticipant(std::make_shared<VideoChatParticipant>(1, "Hal", "127.0.0.1", refusedBase,
                                                                 QString(), false, true, false));
    VCDataClientController::initWithHost("127.0.0.1", refusedBase);
    EXPECT_TRUE(QTest::qWaitFor([&] { return call_->participantsCount() == 0; }, kPatienceMs));
    EXPECT_EQ(recorder_.admin, QStringList{"2 Hal has left the VideoChat"});
    // A controller whose connection fails is removed from the pending list.
    EXPECT_TRUE(VCDataClientController::pendingControllers().empty());

    // Timed out: a listener whose queue is full never completes the handshake.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    // A backlog of 0 and no accept keeps the queue full, so later connections hang in the
    // handshake.
    ASSERT_EQ(::listen(fd, 0), 0);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    const quint16 hangPort = ntohs(address.sin_port);
    std::vector<std::unique_ptr<QTcpSocket>> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(std::make_unique<QTcpSocket>());
        fillers.back()->connectToHost(QHostAddress::LocalHost, hangPort);
    }
    // The first fills the queue; the others, and the guest's link after them, wait unanswered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fillers.front()->state() == QAbstractSocket::ConnectedState; },
                                kPatienceMs));
    // The timeout is cut to 0.5 so the hanging connect gives up well within kPatienceMs; TearDown
    // restores it.
    VCDataClientController::setConnectTimeout(0.5);
    call_->addParticipant(std::make_shared<VideoChatParticipant>(1, "Hal", "127.0.0.1", hangPort - 1,
                                                                 QString(), false, true, false));
    VCDataClientController::initWithHost("127.0.0.1", hangPort - 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return call_->participantsCount() == 0; }, kPatienceMs));
    EXPECT_EQ(recorder_.admin.last(), "2 Hal has left the VideoChat");
    ::close(fd);
}

TEST(PeerLinkFlowControl, WaitsLongerTheMoreIsQueued) {
    const struct {
        qsizetype queued;
        quint32 elapsed;
        bool ready;
    } cases[] = {
        {0, 0, true},      {1, 15, false},    {1, 16, true},          {6144, 16, true},
        {6145, 30, false}, {6145, 31, true},  {12288, 31, true},      {12289, 60, false},
        {12289, 61, true}, {18432, 61, true}, {18433, 100000, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.queued << " bytes, " << c.elapsed << " ticks");
        // The thresholds step by 6144 bytes. Nothing queued is ready at once; 1 to 6144 bytes
        // needs 16 ticks, up to 12288 needs 31 and up to 18432 needs 61. Above 18432 it is never
        // ready, not even after 100000 ticks.
        EXPECT_EQ(VCDataClientController::readyForVideo(c.queued, c.elapsed), c.ready);
    }
}
