#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class TCPSocket;
class TCPSocketDelegate;

// A client's TCP connection to its server: connects with a time-out, logs a connect that fails at
// once, and hands the socket's callbacks to the client. The socket is kept from one connect to the
// next unless the client discards it; the next connect after a discard makes a fresh one.
class ServerConnection {
public:
    ServerConnection(TCPSocketDelegate &client, QString logPrefix, double timeoutSeconds);
    ~ServerConnection();
    ServerConnection(const ServerConnection &) = delete;
    ServerConnection &operator=(const ServerConnection &) = delete;

    // Starts connecting to host:port; false, and logged, when that fails at once (a port out of
    // range included). A connect refused or unanswered later reaches the client's callbacks.
    bool open(const QString &host, int port);
    // Closes the connection and keeps the socket; reports nothing.
    void close();
    // Closes the connection and lets go of the socket, deleted from the event loop since one of its
    // callbacks may be on the stack; it reports nothing more.
    void discard();
    // Closes the connection for good: no callback reaches the client any more.
    void detach();

    bool hasSocket() const { return socket_ != nullptr; }
    // Whether socket is this connection's current one (not one discarded since).
    bool isCurrent(const TCPSocket *socket) const { return socket == socket_.get(); }
    bool isConnected() const;
    // Dropped while not connected: after close, discard or detach too.
    void write(const QByteArray &bytes);
    QString localAddress() const;

private:
    TCPSocketDelegate *client_;
    QString logPrefix_;
    double timeoutSeconds_;
    std::unique_ptr<TCPSocket> socket_;
};
