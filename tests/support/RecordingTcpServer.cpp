/*
 * A loopback server whose newest connection becomes peer. Bytes arriving from it are appended to
 * received, and waitFor polls that record while events run.
 */
#include "support/RecordingTcpServer.h"
#include "support/EventWait.h"

#include <QTest>

RecordingTcpServer::RecordingTcpServer() {
    // Listening without a port picks a free one; port() reports it.
    server.listen(QHostAddress::LocalHost);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
        peer = server.nextPendingConnection();
        QObject::connect(peer, &QTcpSocket::readyRead, [this] { received += peer->readAll(); });
    });
}

void RecordingTcpServer::send(const QByteArray &bytes) {
    peer->write(bytes);
    peer->flush();
}

bool RecordingTcpServer::waitFor(const QByteArray &text) {
    return QTest::qWaitFor([&] { return received.contains(text); }, kEventWaitMs);
}
