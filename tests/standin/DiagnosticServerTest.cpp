/*
 * Exercises DiagnosticServer over a real loopback TCP connection. Each message is text ended by a
 * blank line (CRLF CRLF), and ask() collects one such answer. control() switches such as busyOnce,
 * failProbe and silent change the answers that follow. ProbedPort plays the member's peer-link
 * port that a TPN request makes the server probe: it records the probe bytes and replies with
 * fixed bytes, and those bytes decide between PTS and PTF.
 */
#include "standin/DiagnosticServer.h"
#include "support/EventWait.h"

#include "standin/RequestLog.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A member's peer-link port: it answers the probe with the given bytes.
class ProbedPort {
public:
    // Listens on a free loopback port; every read is appended to probes and answered with the same
    // fixed bytes.
    explicit ProbedPort(QByteArray answer) {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this, answer] {
            QTcpSocket *peer = server.nextPendingConnection();
            // The accepted socket is a child of the QTcpServer and lives as long as the server
            // does.
            QObject::connect(peer, &QTcpSocket::readyRead, [this, peer, answer] {
                probes += peer->readAll();
                peer->write(answer);
            });
        });
    }
    QTcpServer server;
    QByteArray probes;
};

class DiagnosticServerTest : public ::testing::Test {
protected:
    // Starts the server on a free port (0) and connects the member before each test, so ask can
    // write at once.
    void SetUp() override {
        ASSERT_TRUE(log.openFile(folder.filePath("requests.log")));
        ASSERT_TRUE(server.listen(0));
        member.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(member.waitForConnected(kEventWaitMs));
    }
    // Sends the message and waits for one answer (empty when none comes in time).
    QByteArray ask(const QByteArray &message, int waitMs = kEventWaitMs) {
        // Each message ends with the blank line the protocol uses as its terminator.
        member.write(message + "\r\n\r\n");
        QByteArray got;
        (void)QTest::qWaitFor(
            [&] {
                got += member.readAll();
                // Stops at the first terminator; when none comes within waitMs, whatever partial
                // bytes arrived are returned and the wait's result is ignored.
                return got.endsWith("\r\n\r\n");
            },
            waitMs);
        return got;
    }

    QTemporaryDir folder;
    RequestLog log;
    // Declared after log, so the log exists when the server is built with it.
    DiagnosticServer server{log};
    QTcpSocket member;
};

} // namespace

TEST_F(DiagnosticServerTest, ALoginLearnsTheAddressAndABusyServerRedirectsOnce) {
    // An empty result from control means the switch was accepted, hence the negation.
    ASSERT_TRUE(!server.control({{"busyOnce", true}}));
    // busyOnce affects only the next login, which gets BSY with the server's own address and port;
    // the login after it gets the normal PTT reply.
    EXPECT_EQ(ask("LGN"), "BSY;127.0.0.1;" + QByteArray::number(server.port()) + "\r\n\r\n");
    EXPECT_EQ(ask("LGN"), "PTT;2;2001;2020;127.0.0.1\r\n\r\n");
}

TEST_F(DiagnosticServerTest, TheProbeReachesThePortAndItsAnswerDecides) {
    ProbedPort open("ACK\r\n\r\n");
    const QByteArray port = QByteArray::number(open.server.serverPort());
    // A port answering ACK passes (PTS), and it received exactly CPT plus the terminator.
    EXPECT_EQ(ask("TPN;" + port), "PTS;" + port + "\r\n\r\n");
    EXPECT_EQ(open.probes, "CPT\r\n\r\n");

    ProbedPort wrong("NAK\r\n\r\n");
    const QByteArray wrongPort = QByteArray::number(wrong.server.serverPort());
    // A port answering NAK fails the probe (PTF).
    EXPECT_EQ(ask("TPN;" + wrongPort), "PTF;" + wrongPort + "\r\n\r\n");

    // Told to fail, it does not even try.
    ASSERT_TRUE(!server.control({{"failProbe", true}}));
    // Cleared so the next check proves that no probe was sent.
    open.probes.clear();
    EXPECT_EQ(ask("TPN;" + port), "PTF;" + port + "\r\n\r\n");
    EXPECT_TRUE(open.probes.isEmpty());
}

TEST_F(DiagnosticServerTest, ASilentServerAnswersNothing) {
    ASSERT_TRUE(!server.control({{"silent", true}}));
    // A 300 ms wait is enough to show that no answer comes; ask then returns an empty result.
    EXPECT_EQ(ask("LGN", 300), "");
    ASSERT_TRUE(!server.control({{"silent", false}}));
    EXPECT_EQ(ask("LGN"), "PTT;2;2001;2020;127.0.0.1\r\n\r\n");
}
