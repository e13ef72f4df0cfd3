/*
 * Tests TCPSocket on loopback through a Recorder delegate that logs each callback as a word per
 * socket. Tests can then assert the exact sequence and count of callbacks, not just that one
 * occurred. Pair sets up a listener and a connected client, and the accepted server socket, owned
 * by the recorder, is reached through server(). FullBacklogPort uses raw sockets to make a port
 * where connects never complete, for the not-yet-connected and time-out paths. Callbacks come from
 * the Qt event loop, so tests wait with QTest::qWaitFor before they assert.
 */
#include "platform/TCPSocket.h"
#include "support/EventWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {
const QString kLoopback = QStringLiteral("127.0.0.1");

// Records every callback as a word; keeps accepted sockets and becomes their delegate too.
class Recorder : public TCPSocketDelegate {
public:
    void socketConnected(TCPSocket *s) override { note(s, "connected"); }
    // The accepted socket gets this recorder as its delegate before it is stored. Its own
    // callbacks, including its "connected", therefore land in the same log.
    void socketAccepted(TCPSocket *s, std::unique_ptr<TCPSocket> incoming) override {
        note(s, "accepted");
        incoming->setDelegate(this);
        accepted.push_back(std::move(incoming));
    }
    void socketDisconnected(TCPSocket *s) override {
        note(s, "disconnected");
        // Taken inside the callback, so tests see the socket's state and unread bytes at the
        // moment the disconnect is reported.
        stillConnectedInCallback = s->isConnected();
        bufferAtDisconnect = s->peek();
        // When a test has moved the reporting socket here, the socket is destroyed from inside its
        // own callback.
        if (deleteOnDisconnect) deleteOnDisconnect.reset();
    }
    void socketTimedOut(TCPSocket *s) override { note(s, "timedOut"); }
    void socketDataAvailable(TCPSocket *s) override {
        note(s, "data");
        // Same as the disconnect case, but triggered by incoming data.
        if (deleteOnData) deleteOnData.reset();
    }

    QStringList eventsOf(const TCPSocket *s) const { return events.value(s); }

    // Keyed by socket pointer, so one recorder can serve the listener, the client and every
    // accepted socket and keep their logs apart.
    QHash<const TCPSocket *, QStringList> events;
    std::vector<std::unique_ptr<TCPSocket>> accepted;
    bool stillConnectedInCallback = true;
    QByteArray bufferAtDisconnect;
    std::unique_ptr<TCPSocket> deleteOnDisconnect;
    std::unique_ptr<TCPSocket> deleteOnData;

private:
    void note(const TCPSocket *s, const char *what) { events[s].append(QString::fromLatin1(what)); }
};

// A listener opened on 127.0.0.1 and a client connected to it, both reporting to one recorder.
struct Pair {
    Recorder recorder;
    // Members are destroyed in reverse order, so the client and the listener go before the
    // recorder they report to. Accepted sockets are owned by the recorder and go with it.
    TCPSocket listener{&recorder};
    TCPSocket client{&recorder};

    bool open() {
        // Port 0 lets the system pick a free port, which localPort() reads back for the connect.
        if (!listener.listen(0, kLoopback) || !client.connectToHost(kLoopback, listener.localPort(), 5))
            return false;
        // Ready only once the client is connected, a socket was accepted, and that accepted socket
        // has logged its own "connected". Later checks on the logs then do not race the event
        // loop.
        return QTest::qWaitFor(
            [this] {
                return client.isConnected() && !recorder.accepted.empty() &&
                       recorder.eventsOf(server()).contains(QStringLiteral("connected"));
            },
            kEventWaitMs);
    }
    TCPSocket *server() const {
        // The first accepted socket, or null before any accept.
        return recorder.accepted.empty() ? nullptr : recorder.accepted.front().get();
    }
};

// A listening port on 127.0.0.1 whose accept queue is full and never drained: new connects hang in SYN-SENT.
class FullBacklogPort {
public:
    FullBacklogPort() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // The socket is bound to loopback port 0 with a backlog of 0, and getsockname reads back
        // the chosen port. On any failure port_ stays 0, which the tests check.
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&addr), len) != 0 || ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            return;
        port_ = ntohs(addr.sin_port);
        // Three non-blocking connects fill the queue. Nothing ever accepts, so later connects to
        // this port stay pending.
        for (int i = 0; i < 3; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr);
            fillers_.push_back(fd);
        }
        // Gives the filler handshakes time to settle before a test connects.
        QTest::qWait(100);
    }
    ~FullBacklogPort() {
        for (int fd : fillers_)
            ::close(fd);
        ::close(listener_);
    }
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::vector<int> fillers_;
};
} // namespace

TEST(TCPSocket, ConnectsAcceptsAndExchangesBufferedData) {
    Pair p;
    ASSERT_TRUE(p.open());
    TCPSocket *server = p.server();
    // Each socket logged exactly one event: the client and the server their "connected", the
    // listener only "accepted".
    EXPECT_EQ(p.recorder.eventsOf(&p.client), QStringList{QStringLiteral("connected")});
    EXPECT_EQ(p.recorder.eventsOf(&p.listener), QStringList{QStringLiteral("accepted")});
    EXPECT_EQ(p.recorder.eventsOf(server), QStringList{QStringLiteral("connected")});

    EXPECT_EQ(p.client.localAddress(), kLoopback);
    EXPECT_EQ(p.client.remoteAddress(), kLoopback);
    EXPECT_EQ(p.client.remotePort(), p.listener.localPort());
    EXPECT_EQ(server->remotePort(), p.client.localPort());
    EXPECT_EQ(server->localAddress(), kLoopback);
    EXPECT_GE(p.client.socketDescriptor(), 0);
    EXPECT_GE(p.listener.socketDescriptor(), 0);

    // 12 bytes: HBT, <ET>, LGN and CRLF are 3 + 4 + 3 + 2.
    ASSERT_TRUE(p.client.write("HBT<ET>LGN\r\n"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server->bytesAvailable() == 12; }, kEventWaitMs));
    EXPECT_TRUE(p.recorder.eventsOf(server).contains(QStringLiteral("data")));
    EXPECT_EQ(server->peek(3), QByteArray("HBT"));
    EXPECT_EQ(server->peek(), QByteArray("HBT<ET>LGN\r\n")); // peeking consumes nothing
    // peek, skip and read share one receive buffer. skip(3) drops HBT, read(4) takes <ET>, and
    // read(100) returns only the 5 bytes left.
    server->skip(3);
    EXPECT_EQ(server->read(4), QByteArray("<ET>"));
    EXPECT_EQ(server->read(100), QByteArray("LGN\r\n")); // at most what is buffered
    // Skipping on an empty buffer leaves it at zero.
    server->skip(5);
    EXPECT_EQ(server->bytesAvailable(), 0);

    // Latin-1 stores "grüße" as one byte per character, so exactly 5 bytes cross.
    ASSERT_TRUE(server->writeString(QStringLiteral("grüße"), QStringConverter::Latin1));
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.client.bytesAvailable() == 5; }, kEventWaitMs));
    EXPECT_EQ(p.client.readString(QStringConverter::Latin1), QStringLiteral("grüße"));

    // close() takes effect at once: the socket is no longer connected and its descriptor is -1
    // straight after.
    p.client.close();
    EXPECT_FALSE(p.client.isConnected());
    EXPECT_EQ(p.client.socketDescriptor(), -1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return p.recorder.eventsOf(server).contains("disconnected"); }, kEventWaitMs));
    // The server got its own disconnect, and isConnected() was already false inside the callback.
    EXPECT_FALSE(p.recorder.stillConnectedInCallback);
    // close() reports nothing.
    EXPECT_EQ(p.recorder.eventsOf(&p.client),
              (QStringList{QStringLiteral("connected"), QStringLiteral("data")}));
}

// Peer links ask for small kernel buffers (8192 bytes) so that video backs up early. Loopback carries
// packets of 64 KB: in buffers that small a receiver never has room for a whole one and each burst
// crawls across in a fraction of a second, so video piles up. Sized for the interface as well, bursts of
// 150 KB cross at once, either way: five of them in well under a second.
TEST(TCPSocket, SmallKernelBuffersStillCarryBurstsOverLoopbackAtOnce) {
    Recorder recorder;
    TCPSocket listener(&recorder);
    ASSERT_TRUE(listener.listen(0, kLoopback));
    listener.setKernelBuffers(8192, 1);
    TCPSocket client(&recorder);
    ASSERT_TRUE(client.connectToHost(kLoopback, listener.localPort(), 5));
    client.setKernelBuffers(8192, 1);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return client.isConnected() && !recorder.accepted.empty(); }, kEventWaitMs));
    TCPSocket &server = *recorder.accepted.front();
    // The reading must be at least 16384, twice the 8192 requested.
    EXPECT_GE(client.receiveBufferBytes(), 2 * 8192) << "never below what was asked for";
    const QByteArray burst(150 * 1024, 'v');
    // Both directions are tested, server to client and then client to server, each with its own
    // timer.
    for (const auto &[from, to] : {std::pair{&server, &client}, std::pair{&client, &server}}) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(from->write(burst));
            // Each burst must arrive in full before the next is sent. It is then discarded, so the
            // next wait counts only fresh bytes.
            EXPECT_TRUE(
                QTest::qWaitFor([to = to] { return to->bytesAvailable() >= 150 * 1024; }, kEventWaitMs));
            to->skip(to->bytesAvailable());
        }
        // Five bursts of 150 KB, 750 KB per direction, must cross within one second.
        EXPECT_LT(timer.elapsed(), 1000);
    }
}

TEST(TCPSocket, BytesSentWithTheCloseAreReadableWhenDisconnectedArrives) {
    Pair p;
    ASSERT_TRUE(p.open());
    ASSERT_TRUE(p.server()->write("bye<E>"));
    p.server()->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.recorder.eventsOf(&p.client).contains("disconnected"); },
                                kEventWaitMs));
    // "data" must be logged before "disconnected", and the bytes must still be buffered when the
    // disconnect is reported and readable after it.
    EXPECT_EQ(
        p.recorder.eventsOf(&p.client),
        (QStringList{QStringLiteral("connected"), QStringLiteral("data"), QStringLiteral("disconnected")}));
    EXPECT_EQ(p.recorder.bufferAtDisconnect, QByteArray("bye<E>"));
    EXPECT_EQ(p.client.read(), QByteArray("bye<E>"));
}

TEST(TCPSocket, CloseHandsOverWhatWasWrittenBeforeIt) {
    Pair p;
    ASSERT_TRUE(p.open());
    const QByteArray big(8 * 1024 * 1024, 'x');
    // 8 MiB is more than leaves at once, which the next check shows by finding bytes still held in
    // the socket's outgoing buffer.
    ASSERT_TRUE(p.client.write(big));
    EXPECT_GT(p.client.outgoingBufferLength(), 0);
    p.client.close();
    // The socket's own buffer is empty right after close(), yet the server later holds all 8388608
    // bytes, so close() passed them on rather than dropping them.
    EXPECT_EQ(p.client.outgoingBufferLength(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.recorder.eventsOf(p.server()).contains("disconnected"); },
                                kEventWaitMs));
    const TCPSocket *server = p.server();
    ASSERT_TRUE(server);
    EXPECT_EQ(server->bytesAvailable(), big.size());
}

// write() refuses and buffers nothing, both before any connect and while the connect to the full
// backlog is still pending.
TEST(TCPSocket, WritesAreDroppedWhileUnconnected) {
    FullBacklogPort hanging;
    ASSERT_NE(hanging.port(), 0);
    Recorder recorder;
    TCPSocket socket(&recorder);
    EXPECT_FALSE(socket.write("never"));
    ASSERT_TRUE(socket.connectToHost(kLoopback, hanging.port(), 5));
    EXPECT_FALSE(socket.isConnected());
    EXPECT_FALSE(socket.write("still connecting"));
    EXPECT_EQ(socket.outgoingBufferLength(), 0);
}

TEST(TCPSocket, ConnectTimesOutWhenNobodyAnswers) {
    FullBacklogPort hanging;
    ASSERT_NE(hanging.port(), 0);
    Recorder recorder;
    TCPSocket socket(&recorder);
    // The time-out is 0.3 here. The wait stops at the first event, and 50 ms more lets any second
    // event show, so the log must be exactly one "timedOut".
    ASSERT_TRUE(socket.connectToHost(kLoopback, hanging.port(), 0.3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.eventsOf(&socket).isEmpty(); }, kEventWaitMs));
    QTest::qWait(50);
    EXPECT_EQ(recorder.eventsOf(&socket), QStringList{QStringLiteral("timedOut")});
    EXPECT_FALSE(socket.isConnected());
}

TEST(TCPSocket, AConnectThatFailsAtOnceGivesNoCallback) {
    const struct {
        const char *host;
        quint16 port;
    } cases[] = {{"", 2001}, {"127.0.0.1", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.host);
        Recorder recorder;
        TCPSocket socket(&recorder);
        // An empty host or port 0 makes connectToHost return false, and that failure must not also
        // reach the delegate.
        EXPECT_FALSE(socket.connectToHost(QString::fromLatin1(c.host), c.port, 1));
        QTest::qWait(50);
        EXPECT_TRUE(recorder.events.isEmpty());
        EXPECT_FALSE(socket.isConnected());
    }
}

TEST(TCPSocket, ARefusedConnectReportsOneDisconnect) {
    TCPSocket probe;
    ASSERT_TRUE(probe.listen(0, kLoopback));
    const quint16 closedPort = probe.localPort();
    probe.close();

    Recorder recorder;
    TCPSocket socket(&recorder);
    // Nobody is listening on the port that was just closed. Both a refusal at once (false, no
    // callbacks) and a later one (exactly one "disconnected") are accepted.
    if (socket.connectToHost(kLoopback, closedPort, 1)) {
        ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.events.isEmpty(); }, kEventWaitMs));
        QTest::qWait(1100); // past the time-out: it must not fire as well
        EXPECT_EQ(recorder.eventsOf(&socket), QStringList{QStringLiteral("disconnected")});
    } else {
        QTest::qWait(50);
        EXPECT_TRUE(recorder.events.isEmpty());
    }
}

TEST(TCPSocket, ListensOnAllInterfacesAndReusesAPortInTimeWait) {
    Recorder recorder;
    auto listener = std::make_unique<TCPSocket>(&recorder);
    // With no address given, the listener binds to 0.0.0.0.
    ASSERT_TRUE(listener->listen(0));
    EXPECT_TRUE(listener->isListening());
    EXPECT_EQ(listener->localAddress(), QStringLiteral("0.0.0.0"));
    const quint16 port = listener->localPort();

    // The server side closes first, so its end of the connection waits in TIME_WAIT on the port.
    TCPSocket client(&recorder);
    ASSERT_TRUE(client.connectToHost(kLoopback, port, 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.accepted.empty(); }, kEventWaitMs));
    // Clearing the accepted sockets destroys the server end, which closes it, and the client then
    // sees "disconnected".
    recorder.accepted.clear();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return recorder.eventsOf(&client).contains("disconnected"); }, kEventWaitMs));
    // With the listener gone as well, only the TIME_WAIT entry still holds the port, and a new
    // listen() must still succeed.
    listener.reset();
    QTest::qWait(20);

    TCPSocket again;
    EXPECT_TRUE(again.listen(port));
    // Reuse does not extend to two live listeners on one port.
    EXPECT_FALSE(TCPSocket().listen(port)); // but not twice at once
    EXPECT_FALSE(TCPSocket().listen(0, QStringLiteral("not an address")));
}

TEST(TCPSocket, ALocalBindAddressIsWhereConnectionsLeaveFromAndListenersListen) {
    // Two copies of the program on one host, at 127.0.0.2 and 127.0.0.3, must see each other's own address.
    EXPECT_FALSE(TCPSocket::setLocalBindAddress(QStringLiteral("not an address")));
    // The bind address is process-wide. It applies to listeners given no address and to outgoing
    // connects, so it is cleared at the end to keep it out of later tests.
    ASSERT_TRUE(TCPSocket::setLocalBindAddress(QStringLiteral("127.0.0.3")));
    Recorder recorder;
    TCPSocket listener(&recorder);
    ASSERT_TRUE(listener.listen(0));
    EXPECT_EQ(listener.localAddress(), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(TCPSocket::localBindAddress(), QStringLiteral("127.0.0.3"));
    ASSERT_TRUE(TCPSocket::setLocalBindAddress(QStringLiteral("127.0.0.2")));
    TCPSocket client(&recorder);
    ASSERT_TRUE(client.connectToHost(QStringLiteral("127.0.0.3"), listener.localPort(), 5));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !recorder.accepted.empty(); }, kEventWaitMs));
    EXPECT_EQ(recorder.accepted.front()->remoteAddress(), QStringLiteral("127.0.0.2"));
    EXPECT_TRUE(TCPSocket::setLocalBindAddress(QString()));
    EXPECT_EQ(TCPSocket::localBindAddress(), QString());
}

TEST(TCPSocket, ADelegateMayDestroyTheSocketInsideACallback) {
    Pair p;
    ASSERT_TRUE(p.open());
    // Hand the accepted socket to the recorder's "delete me" slots, then trigger those callbacks.
    p.recorder.deleteOnData = std::move(p.recorder.accepted.front());
    p.recorder.accepted.clear();
    ASSERT_TRUE(p.client.write("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !p.recorder.deleteOnData; }, kEventWaitMs));
    // Destroying the server end closes the connection, so the client's "disconnected" shows the
    // destruction also closed it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.recorder.eventsOf(&p.client).contains("disconnected"); },
                                kEventWaitMs));

    Pair q;
    ASSERT_TRUE(q.open());
    // The same check, with destruction inside the "disconnected" callback that the client's
    // close() causes.
    q.recorder.deleteOnDisconnect = std::move(q.recorder.accepted.front());
    q.recorder.accepted.clear();
    q.client.close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !q.recorder.deleteOnDisconnect; }, kEventWaitMs));
    // Lets any event still queued for the destroyed socket be processed before the test ends.
    QTest::qWait(20);
}

// A link reads the bytes still waiting as its flow control: flushed, what the far end can take leaves at
// once, and a far end that has gone is told from the event loop, not from inside the flush.
TEST(TCPSocket, FlushedBytesLeaveAtOnceAndAFailureIsToldFromTheEventLoop) {
    Pair p;
    ASSERT_TRUE(p.open());
    const QByteArray frame(16 * 1024, 'f');
    // After each flush, a 16 KB frame has fully left the socket's outgoing buffer.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(p.client.write(frame));
        p.client.flush();
        EXPECT_EQ(p.client.outgoingBufferLength(), 0) << "frame " << i;
    }

    p.server()->close();
    // Without the event loop: the first write after the close draws a reset, the next one meets it.
    ::usleep(50 * 1000);
    p.client.write(frame);
    p.client.flush();
    ::usleep(50 * 1000);
    p.client.write(frame);
    p.client.flush();
    // Neither write nor flush reported the failure directly.
    EXPECT_FALSE(p.recorder.eventsOf(&p.client).contains(QStringLiteral("disconnected")));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return p.recorder.eventsOf(&p.client).contains(QStringLiteral("disconnected")); }, 30000));
    QTest::qWait(50);
    // Exactly one "disconnected", even though two writes met the closed connection.
    EXPECT_EQ(p.recorder.eventsOf(&p.client).count(QStringLiteral("disconnected")), 1);
}
