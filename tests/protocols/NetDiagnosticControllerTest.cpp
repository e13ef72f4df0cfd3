/*
 * Tests NetDiagnosticController over a real loopback TCP link, with a QTcpServer playing the
 * server and the controller as the client. Every notification the controller posts under
 * kNetDiagnosticNotification, with itself as sender, has its user info appended to events. The
 * tests check the frames the client writes and how frames the server writes become events. They
 * also check that a stream with no message end drops the link, and that a connect that cannot
 * start reports kNotConnected only once it has returned.
 */
#include "protocols/NetDiagnosticController.h"
#include "support/EventWait.h"

#include "platform/NotificationCenter.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The observer is registered with &client as the sender, so only this controller's events are
// collected. It is removed in TearDown so the lambda, which captures this, is not called after the
// fixture is gone.
class NetDiagnosticControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Listening on port 0 lets the system pick a free port, which connectClient and the
        // refused-connect case read back through serverPort().
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        NotificationCenter::defaultCenter().addObserver(
            &observer, QString::fromLatin1(kNetDiagnosticNotification), &client,
            [this](const Notification &n) { events << n.userInfo; });
    }
    void TearDown() override { NotificationCenter::defaultCenter().removeObserver(&observer); }

    // Connects the client and answers the server's side of the connection.
    QTcpSocket *connectClient() {
        // Waits for both the accepted socket and the first event, so message(0) already holds the
        // connect report; on either time-out it returns nullptr, which makes the callers'
        // ASSERT_TRUE(peer) fail.
        client.connectToServer(QStringLiteral("127.0.0.1"), server.serverPort());
        if (!server.waitForNewConnection(kEventWaitMs)) return nullptr;
        QTcpSocket *peer = server.nextPendingConnection();
        if (!QTest::qWaitFor([&] { return !events.isEmpty(); }, kEventWaitMs)) return nullptr;
        return peer;
    }
    // Gathers readAll() across turns of the event loop until at least bytes have arrived. After a
    // time-out it returns what came so far, so a short answer shows up in the comparison rather
    // than as a bare failure.
    QByteArray receive(QTcpSocket *peer, qsizetype bytes) {
        QByteArray got;
        (void)QTest::qWaitFor(
            [&] {
                got += peer->readAll();
                return got.size() >= bytes;
            },
            kEventWaitMs);
        return got;
    }
    // QList::value(i) gives an empty map past the end, so a missing event or a missing message key
    // both read as -1; for example, message(7) with six events gives -1.
    int message(qsizetype i) const { return events.value(i).value(netdiag::messageKey, -1).toInt(); }

    QObject observer;
    QTcpServer server;
    NetDiagnosticController client;
    QList<QVariantMap> events;
};

} // namespace

TEST_F(NetDiagnosticControllerTest, SpeaksTheProtocolBothWays) {
    QTcpSocket *peer = connectClient();
    ASSERT_TRUE(peer);
    EXPECT_EQ(message(0), netdiag::kConnected);
    EXPECT_EQ(events[0].value(netdiag::ipAddressKey), "127.0.0.1");

    client.sendLogin();
    client.sendTestPortNumber(2001);
    // isTestingPort is static and is true only for the port of the last TPN that no TPF or logoff
    // has followed.
    EXPECT_TRUE(NetDiagnosticController::isTestingPort(2001));
    EXPECT_FALSE(NetDiagnosticController::isTestingPort(2002));
    client.sendPortTestFailure(2001);
    EXPECT_FALSE(NetDiagnosticController::isTestingPort(2001));
    client.sendTestPortNumber(2001);
    client.sendLogoff();
    EXPECT_FALSE(NetDiagnosticController::isTestingPort(2001));
    // Each frame is the command, then ';' and the payload when there is one, then "\r\n\r\n", in
    // the order the calls were made.
    const QByteArray expected = "LGN\r\n\r\nTPN;2001\r\n\r\nTPF;2001\r\n\r\nTPN;2001\r\n\r\nLTR\r\n\r\n";
    EXPECT_EQ(receive(peer, expected.size()), expected);

    // A message whose reader fails is dropped and the next one still read.
    peer->write("PTT;3;2001;2020;203.0.113.5\r\n\r\nPTT;2;2001;2020;203.0.113.5\x07\x85\r\n\r\nPTF;x\r\n\r\n"
                "BSY;10.0.0.2;8021\r\n\r\nPTS;2001\r\n\r\nXYZ;1\r\n\r\nPTF;2002\r\n\r\n");
    // Of the seven frames, the count that points past its fields, the non-numeric port and the
    // unknown command give nothing. The five events are therefore the earlier connect plus four.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() >= 5; }, kEventWaitMs));
    EXPECT_EQ(message(1), netdiag::kPortsToTest);
    // This is the second PTT's address, with the bytes after it removed.
    EXPECT_EQ(events[1].value(netdiag::realIPAddressKey), "203.0.113.5"); // as an address: no controls
    EXPECT_EQ(message(2), netdiag::kServerBusy);
    // BSY also leaves the address and port it names on the client.
    EXPECT_EQ(client.ipAddress(), "10.0.0.2");
    EXPECT_EQ(client.portNumber(), 8021);
    EXPECT_EQ(message(3), netdiag::kPortTestSucceeded);
    EXPECT_EQ(events[3].value(netdiag::portKey), 2001);
    EXPECT_EQ(message(4), netdiag::kPortTestFailed);
    EXPECT_EQ(events[4].value(netdiag::portKey), 2002);

    peer->disconnectFromHost();
    // Waiting for exactly six events also checks that the peer's close gives one report and no
    // more.
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 6; }, kEventWaitMs));
    EXPECT_EQ(message(5), netdiag::kConnectionLost);
}

TEST_F(NetDiagnosticControllerTest, ALinkThatSendsNoMessageEndIsClosed) {
    QTcpSocket *peer = connectClient();
    ASSERT_TRUE(peer);
    // Exactly kMaxPendingBytes with no "\r\n\r\n" is the size at which the reader reports
    // overflow, so the controller drops the link and the peer's socket ends up unconnected.
    peer->write(QByteArray(NetDiagnosticMessageReader::kMaxPendingBytes, 'x'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 2; }, kEventWaitMs));
    EXPECT_EQ(message(1), netdiag::kConnectionLost);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return peer->state() == QAbstractSocket::UnconnectedState; }, kEventWaitMs));
}

TEST_F(NetDiagnosticControllerTest, AConnectThatCannotStartReportsNoConnectionLater) {
    // The port is read before close(), so the third case aims at a port that was just listening
    // and now refuses.
    const quint16 closedPort = server.serverPort();
    server.close(); // refused
    const struct {
        QString address;
        quint16 port;
    } cases[] = {{QString(), 8020},
                 {QStringLiteral("127.0.0.1"), 0},
                 {QStringLiteral("127.0.0.1"), closedPort},
                 {QStringLiteral("no-such-host.invalid"), 8020}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString() + ":" + std::to_string(c.port));
        events.clear();
        client.connectToServer(c.address, c.port);
        // An empty list right after the call shows that even a failure found at once is reported
        // later, from the event loop.
        EXPECT_TRUE(events.isEmpty()); // never inside the call
        ASSERT_TRUE(QTest::qWaitFor([&] { return !events.isEmpty(); }, kEventWaitMs));
        EXPECT_EQ(message(0), netdiag::kNotConnected);
        // The 50 ms pause gives a second report time to arrive, so that size() == 1 proves there
        // is only one.
        QTest::qWait(50);
        EXPECT_EQ(events.size(), 1);
    }
}
