#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>
#include <map>

class QTcpServer;
class QTcpSocket;

// A TCP listener on 127.0.0.1 that owns every connection it accepts, each with an input buffer of its
// own: onReadable gets the connection and its buffer whenever bytes arrive (the handler reads them in),
// and a connection whose peer has gone is forgotten, handed to onClosed and deleted from the event loop.
// The stand-in's servers answer their connections through it.
class ConnectionServer : public QObject {
    Q_OBJECT
public:
    using ReadHandler = std::function<void(QTcpSocket *, QByteArray &input)>;
    using SocketHandler = std::function<void(QTcpSocket *)>;

    explicit ConnectionServer(ReadHandler onReadable, QObject *parent = nullptr);
    ~ConnectionServer() override;

    void setAcceptHandler(SocketHandler onAccepted) { onAccepted_ = std::move(onAccepted); }
    void setCloseHandler(SocketHandler onClosed) { onClosed_ = std::move(onClosed); }

    bool listen(quint16 port); // 0: a free port
    // Stops taking connections; the port then refuses them.
    void close();
    quint16 port() const;
    QString errorString() const;

    // Reads nothing more from the connection and drops its input; it stays open until the peer goes.
    void stopReading(QTcpSocket *socket);
    // Forgets the connection at once, with no onClosed, and deletes it from the event loop.
    void drop(QTcpSocket *socket);

private:
    void accept();
    void readFrom(QTcpSocket *socket);

    ReadHandler onReadable_;
    SocketHandler onAccepted_;
    SocketHandler onClosed_;
    QTcpServer *server_;
    std::map<QTcpSocket *, QByteArray> input_;
};
