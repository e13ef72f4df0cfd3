#pragma once

#include "support/EventWait.h"
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <deque>

class QTcpServer;
class QTcpSocket;

// A presence server on 127.0.0.1 that plays a script: each expected message (without its "<ET>")
// is answered by its replies, framed with "<ET>". A message the script does not expect next fails
// the running test. Messages from every connection it accepted go through the same script.
class FakePresenceServer : public QObject {
    Q_OBJECT
public:
    explicit FakePresenceServer(QObject *parent = nullptr);
    ~FakePresenceServer() override;

    bool listen();
    quint16 port() const;

    void expect(const QByteArray &message, const QList<QByteArray> &replies = {});
    // Framed push to the newest connection.
    void send(const QByteArray &message);
    // Unframed bytes to the newest connection (split or malformed deliveries).
    void sendRaw(const QByteArray &bytes);
    void disconnectClient();

    // Waits until every expected message has arrived; false on time-out or failure.
    bool waitUntilDone(int timeoutMs = kEventWaitMs);
    bool waitForConnections(int count, int timeoutMs = kEventWaitMs);
    bool waitForDisconnect(int timeoutMs = kEventWaitMs);

    int connectionCount() const { return connections_; }
    bool isClientConnected() const;
    qsizetype pendingExpectations() const { return static_cast<qsizetype>(script_.size()); }
    const QList<QByteArray> &received() const { return received_; }
    const QStringList &failures() const { return failures_; }

private:
    struct Step {
        QByteArray message;
        QList<QByteArray> replies;
    };

    void accept();
    void readFrom(QTcpSocket *socket);
    void handle(QTcpSocket *socket, const QByteArray &message);
    void fail(const QString &what);

    QTcpServer *server_ = nullptr;
    QPointer<QTcpSocket> client_;
    QByteArray input_;
    std::deque<Step> script_;
    QList<QByteArray> received_;
    QStringList failures_;
    int connections_ = 0;
};
