#pragma once

#include "support/EventWait.h"
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QTcpServer;
class QTcpSocket;

// A chat-room server on 127.0.0.1 with the service's extensions: it records every line its
// clients send and relays each "SET <nick> <property> <value>" to all of them as
// ":<server> 357 <nick> <property> :<value>". A line holding a CR, LF or NUL fails the running
// test, since a real server would read it as two commands.
class FakeIRCServer : public QObject {
    Q_OBJECT
public:
    static constexpr char kServerName[] = "chat.fake";

    explicit FakeIRCServer(QObject *parent = nullptr);
    ~FakeIRCServer() override;

    bool listen();
    quint16 port() const;
    // Stops listening so a connect is refused.
    void close();

    // A line with CR LF added, or bytes as they are, to the newest connection.
    void send(const QByteArray &line);
    void sendRaw(const QByteArray &bytes);
    // Sends line(0) to line(count - 1), each with CR LF, to the newest connection as fast as it takes them,
    // and keeps no more than bufferBytes of them waiting to leave: a burst as large as a test likes
    // without the server's memory in what the test measures.
    void stream(int count, std::function<QByteArray(int)> line, qint64 bufferBytes = 1 << 20);
    void disconnectClient();

    bool waitForConnections(int count, int timeoutMs = kEventWaitMs);
    bool waitForDisconnect(int timeoutMs = kEventWaitMs);
    bool waitForLines(qsizetype count, int timeoutMs = kEventWaitMs);
    // Waits for a received line that equals line.
    bool waitForLine(const QByteArray &line, int timeoutMs = kEventWaitMs);

    int connectionCount() const { return connections_; }
    bool isClientConnected() const;
    // Bytes sent to the newest connection that have not left yet.
    qint64 bytesToWrite() const;
    // Every line received, in order, without terminators.
    const QList<QByteArray> &received() const { return received_; }
    void clearReceived() { received_.clear(); }

private:
    void accept();
    void readFrom(QTcpSocket *socket);
    void handle(const QByteArray &line);
    void sendStreamed();

    QTcpServer *server_ = nullptr;
    QPointer<QTcpSocket> client_;
    QList<QPointer<QTcpSocket>> clients_;
    QByteArray input_;
    QList<QByteArray> received_;
    int connections_ = 0;
    std::function<QByteArray(int)> streamed_;
    int streamedNext_ = 0;
    int streamedCount_ = 0;
    qint64 streamBuffer_ = 0;
};
