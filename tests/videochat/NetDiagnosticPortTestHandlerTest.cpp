// The port-test responder against clients outside it (bash's /dev/tcp, plain sockets, the stand-in's
// diagnostic server), as they reach it through the peer-link listener.
#include "videochat/NetDiagnosticPortTestHandler.h"
#include "support/EventWait.h"

#include "platform/TCPSocket.h"
#include "protocols/NetDiagnosticController.h"
#include "standin/DiagnosticServer.h"
#include "standin/RequestLog.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Far longer than any pause of a client below, so that only a client that never goes on meets it.
constexpr int kPatientIdleMs = 20000;

// Hands every accepted connection to the handler, as the peer-link listener does during a test.
class Listener : public TCPSocketDelegate {
public:
    explicit Listener(PortTestHandler &handler)
        : handler_(handler) {}
    void socketAccepted(TCPSocket *, std::unique_ptr<TCPSocket> socket) override {
        ++accepted;
        handler_.takeConnection(std::move(socket));
    }
    int accepted = 0;

private:
    PortTestHandler &handler_;
};

// A handler behind a listener on a free port of 127.0.0.1.
struct ProbedPort {
    explicit ProbedPort(int idleMs)
        : handler(idleMs) {
        listening = socket.listen(0, QStringLiteral("127.0.0.1"));
    }
    NetDiagnosticPortTestHandler handler;
    Listener listener{handler};
    TCPSocket socket{&listener};
    bool listening = false;
};

struct ShellResult {
    QByteArray output;
    int exitCode = -1;
};

// Connects with bash, sends what the script prints, then runs the reader on the connection.
ShellResult talk(quint16 port, const QString &sendScript, const QString &reader) {
    QProcess shell;
    shell.start(QStringLiteral("bash"),
                {QStringLiteral("-c"), QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/%1; (%2) >&3; %3 <&3")
                                           .arg(port)
                                           .arg(sendScript, reader)});
    (void)QTest::qWaitFor([&] { return shell.state() == QProcess::NotRunning; }, 60000);
    return {shell.readAllStandardOutput(), shell.exitCode()};
}

// Opens a connection and waits until the listener has taken it.
std::unique_ptr<QTcpSocket> connectTo(ProbedPort &port) {
    const int before = port.listener.accepted;
    auto client = std::make_unique<QTcpSocket>();
    client->connectToHost(QStringLiteral("127.0.0.1"), port.socket.localPort());
    // One at a time: the listener's backlog is short.
    if (!client->waitForConnected(kEventWaitMs) ||
        !QTest::qWaitFor([&] { return port.listener.accepted > before; }, kEventWaitMs))
        return nullptr;
    return client;
}

} // namespace

TEST(NetDiagnosticPortTestHandlerTest, AnswersTheProbeWholeOrInPieces) {
    ProbedPort port(kPatientIdleMs);
    ASSERT_TRUE(port.listening);
    const struct {
        const char *name;
        QString script;
        QByteArray answer;
    } cases[] = {
        // Each printf sends its bytes in one write, as coreutils' does: bash's own writes line by line, and
        // a responder that has read the whole probe before the rest comes rightly answers it.
        {"whole", QStringLiteral("env printf 'CPT\\r\\n\\r\\n'"), "ACK\r\n\r\n"},
        {"split by a pause", QStringLiteral("env printf 'CP'; sleep 0.2; env printf 'T\\r\\n\\r\\n'"),
         "ACK\r\n\r\n"},
        {"garbage", QStringLiteral("env printf 'GET / HTTP/1.0\\r\\n\\r\\n'"), ""},
        {"more than the probe", QStringLiteral("env printf 'CPT\\r\\n\\r\\nCPT'"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The answer, or the end of the connection: the responder closes on anything but the probe.
        const ShellResult result =
            talk(port.socket.localPort(), c.script, QStringLiteral("timeout 30 head -c 7"));
        EXPECT_EQ(result.output, c.answer);
        EXPECT_EQ(result.exitCode, 0) << "the reader gave up";
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return port.handler.responderCount() == 0; }, 30000));
}

TEST(NetDiagnosticPortTestHandlerTest, ASilentOrUnfinishedProbeIsClosedAfterTheIdleTime) {
    constexpr int kIdleMs = 400;
    ProbedPort port(kIdleMs);
    ASSERT_TRUE(port.listening);
    for (const char *script : {"true", "printf 'CPT'"}) {
        SCOPED_TRACE(script);
        QElapsedTimer clock;
        clock.start();
        const ShellResult result =
            talk(port.socket.localPort(), QLatin1String(script), QStringLiteral("timeout 30 cat"));
        EXPECT_EQ(result.output, "");
        EXPECT_EQ(result.exitCode, 0) << "closed by the client giving up, not by the responder";
        EXPECT_GE(clock.elapsed(), kIdleMs);
    }
}

TEST(NetDiagnosticPortTestHandlerTest, AFullHandlerClosesTheOldestConnectionThatSentNoWholeProbe) {
    ProbedPort port(kPatientIdleMs);
    ASSERT_TRUE(port.listening);
    // The first one is answered and stays open, as the service's probe does until it has read the answer.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    clients.push_back(connectTo(port));
    ASSERT_TRUE(clients.back());
    clients.back()->write("CPT\r\n\r\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return clients.front()->bytesAvailable() == 7; }, kEventWaitMs));
    const std::size_t max = NetDiagnosticPortTestHandler::kMaxResponders;
    for (std::size_t i = 1; i < max + 2; ++i) {
        clients.push_back(connectTo(port));
        ASSERT_TRUE(clients.back()) << i;
        EXPECT_LE(port.handler.responderCount(), max);
    }
    const auto closed = [&](std::size_t i) {
        return clients[i]->state() == QAbstractSocket::UnconnectedState;
    };
    // The two oldest that sent nothing gave way to the last two.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed(1) && closed(2); }, kEventWaitMs));
    for (std::size_t i : {std::size_t(0), std::size_t(3), max + 1})
        EXPECT_FALSE(closed(i)) << i;
    EXPECT_EQ(port.handler.responderCount(), max);
}

// Connections held open on the tested port without a whole probe, idle or trickling, do not keep out the
// service's probe, as the stand-in's diagnostic server sends it: the port test passes.
TEST(NetDiagnosticPortTestHandlerTest, HeldConnectionsGiveWayToTheServicesProbe) {
    const struct {
        const char *what;
        int connections;
        QByteArray trickle; // sent by each, one byte at a time, before the probe comes
    } cases[] = {
        {"200 idle connections", 200, ""},
        {"eight senders of one byte at a time", 8, "CPT\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProbedPort port(kPatientIdleMs);
        ASSERT_TRUE(port.listening);
        std::vector<std::unique_ptr<QTcpSocket>> crowd;
        for (int i = 0; i < c.connections; ++i) {
            crowd.push_back(connectTo(port));
            ASSERT_TRUE(crowd.back()) << i;
        }
        for (const char byte : c.trickle)
            for (const auto &sender : crowd) {
                sender->write(&byte, 1);
                sender->flush();
            }
        QTest::qWait(50);

        QTemporaryDir folder;
        RequestLog log;
        ASSERT_TRUE(log.openFile(folder.filePath(QStringLiteral("requests.log"))));
        DiagnosticServer server(log);
        ASSERT_TRUE(server.listen(0));
        QTcpSocket member;
        member.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_TRUE(member.waitForConnected(kEventWaitMs));
        const QByteArray tested = QByteArray::number(port.socket.localPort());
        member.write("TPN;" + tested + "\r\n\r\n");
        QByteArray verdict;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                verdict += member.readAll();
                return verdict.endsWith("\r\n\r\n");
            },
            DiagnosticServer::kProbeTimeoutMs * 3));
        EXPECT_EQ(verdict, "PTS;" + tested + "\r\n\r\n");
        EXPECT_LE(port.handler.responderCount(), NetDiagnosticPortTestHandler::kMaxResponders);
    }
}

TEST(NetDiagnosticPortTestHandlerTest, TheHandlerClaimsOnlyThePortUnderTest) {
    NetDiagnosticPortTestHandler handler;
    NetDiagnosticController client;
    EXPECT_FALSE(handler.isTestingPort(2001));
    client.sendTestPortNumber(2001);
    EXPECT_TRUE(handler.isTestingPort(2001));
    EXPECT_FALSE(handler.isTestingPort(2002));
    client.sendLogoff();
    EXPECT_FALSE(handler.isTestingPort(2001));
}
