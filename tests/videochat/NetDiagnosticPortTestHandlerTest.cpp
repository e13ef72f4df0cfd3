// The port-test responder against a client outside the program (bash's /dev/tcp), as the diagnostic
// server's probe reaches it through the peer-link listener.
#include "videochat/NetDiagnosticPortTestHandler.h"

#include "platform/TCPSocket.h"
#include "protocols/NetDiagnosticController.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kIdleMs = 400;

// Hands every accepted connection to the handler, as the peer-link listener does during a test.
class Listener : public TCPSocketDelegate {
public:
    explicit Listener(PortTestHandler &handler)
        : handler_(handler) {}
    void socketAccepted(TCPSocket *, std::unique_ptr<TCPSocket> socket) override {
        handler_.takeConnection(std::move(socket));
    }

private:
    PortTestHandler &handler_;
};

class NetDiagnosticPortTestHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(socket.listen(0, QStringLiteral("127.0.0.1"))); }

    // What a client that sends the script's output gets back before the connection ends.
    QByteArray probe(const QString &sendScript) {
        QProcess shell;
        shell.start(QStringLiteral("bash"),
                    {QStringLiteral("-c"),
                     QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/%1; (%2) >&3; timeout 10 cat <&3")
                         .arg(socket.localPort())
                         .arg(sendScript)});
        (void)QTest::qWaitFor([&] { return shell.state() == QProcess::NotRunning; }, 15000);
        return shell.readAllStandardOutput();
    }

    NetDiagnosticPortTestHandler handler{kIdleMs};
    Listener listener{handler};
    TCPSocket socket{&listener};
};

} // namespace

TEST_F(NetDiagnosticPortTestHandlerTest, AnswersTheProbeWholeOrInPieces) {
    const struct {
        const char *name;
        QString script;
        QByteArray answer;
    } cases[] = {
        {"whole", QStringLiteral("printf 'CPT\\r\\n\\r\\n'"), "ACK\r\n\r\n"},
        {"split by a pause", QStringLiteral("printf 'CP'; sleep 0.2; printf 'T\\r\\n\\r\\n'"), "ACK\r\n\r\n"},
        {"unfinished", QStringLiteral("printf 'CPT'"), ""},
        {"garbage", QStringLiteral("printf 'GET / HTTP/1.0\\r\\n\\r\\n'"), ""},
        {"more than the probe", QStringLiteral("printf 'CPT\\r\\n\\r\\nCPT'"), ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(probe(c.script), c.answer);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return handler.responderCount() == 0; }, 2000));
}

TEST_F(NetDiagnosticPortTestHandlerTest, ASilentProbeIsClosedAfterTheIdleTime) {
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(probe(QStringLiteral("true")), "");
    EXPECT_GE(clock.elapsed(), kIdleMs - 50);
    EXPECT_LT(clock.elapsed(), 8000); // closed by the responder, not by the client giving up
}

TEST_F(NetDiagnosticPortTestHandlerTest, TakesAtMostEightProbesAtOnce) {
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (std::size_t i = 0; i < NetDiagnosticPortTestHandler::kMaxResponders + 2; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QStringLiteral("127.0.0.1"), socket.localPort());
        // One at a time: the listener's backlog is short.
        ASSERT_TRUE(clients.back()->waitForConnected(2000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return handler.responderCount() == std::min(i + 1, std::size_t(8)); }, 2000));
    }
    const auto closed = [&] {
        return std::count_if(clients.begin(), clients.end(), [](const auto &client) {
            return client->state() == QAbstractSocket::UnconnectedState;
        });
    };
    // The ninth and tenth are closed at once; the others wait for their probe.
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed() == 2; }, kIdleMs / 2))
        << closed() << " closed, " << handler.responderCount() << " responders";
    EXPECT_EQ(handler.responderCount(), NetDiagnosticPortTestHandler::kMaxResponders);
}

TEST_F(NetDiagnosticPortTestHandlerTest, TheHandlerClaimsOnlyThePortUnderTest) {
    NetDiagnosticController client;
    EXPECT_FALSE(handler.isTestingPort(2001));
    client.sendTestPortNumber(2001);
    EXPECT_TRUE(handler.isTestingPort(2001));
    EXPECT_FALSE(handler.isTestingPort(2002));
    client.sendLogoff();
    EXPECT_FALSE(handler.isTestingPort(2001));
}
