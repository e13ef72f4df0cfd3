#pragma once

#include <QByteArray>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

// A loopback server for tests that takes connections and records what the newest one sends; the
// test reaches the server, the peer and the record directly.
struct RecordingTcpServer {
    QTcpServer server;
    QPointer<QTcpSocket> peer;
    QByteArray received;

    RecordingTcpServer();
    quint16 port() const { return server.serverPort(); }
    // Sends to the newest connection at once.
    void send(const QByteArray &bytes);
    // Waits up to 3 s for text to arrive.
    bool waitFor(const QByteArray &text);
};
