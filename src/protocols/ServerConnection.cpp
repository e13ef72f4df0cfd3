/*
 * Owns the client's socket through a single unique pointer. It makes a new socket on the next open
 * after a discard. Before a socket is thrown away or destroyed, it unhooks the client as the
 * socket's delegate.
 */
#include "protocols/ServerConnection.h"

#include "platform/Log.h"
#include "platform/TCPSocket.h"

#include <utility>

ServerConnection::ServerConnection(TCPSocketDelegate &client, QString logPrefix, double timeoutSeconds)
    : client_(&client)
    , logPrefix_(std::move(logPrefix))
    , timeoutSeconds_(timeoutSeconds)
    , socket_(std::make_unique<TCPSocket>(client_)) {}

ServerConnection::~ServerConnection() {
    // Unhooks the client before the unique pointer deletes the socket, so the socket being
    // destroyed has no client left to call.
    if (socket_) socket_->setDelegate(nullptr);
}

bool ServerConnection::open(const QString &host, int port) {
    if (!socket_) socket_ = std::make_unique<TCPSocket>(client_);
    // Port 0 stands for one out of range: the socket refuses it at once.
    const quint16 socketPort = port >= 1 && port <= 65535 ? quint16(port) : 0;
    // On failure the socket is kept, so a later open reuses it.
    if (socket_->connectToHost(host, socketPort, timeoutSeconds_)) return true;
    Log::line(logPrefix_, QStringLiteral("could not connect to %1:%2").arg(host).arg(port));
    return false;
}

void ServerConnection::close() {
    if (socket_) socket_->close();
}

void ServerConnection::discard() {
    if (!socket_) return;
    socket_->setDelegate(nullptr);
    socket_->close();
    // The event loop now owns the socket and socket_ is null. From here hasSocket is false,
    // isCurrent no longer matches the old pointer, and the next open builds a fresh socket.
    socket_.release()->deleteLater();
}

void ServerConnection::detach() {
    if (!socket_) return;
    socket_->setDelegate(nullptr);
    // Unlike discard, the socket stays owned here, so hasSocket stays true and isCurrent still
    // matches it.
    socket_->close();
}

bool ServerConnection::isConnected() const {
    return socket_ && socket_->isConnected();
}

void ServerConnection::write(const QByteArray &bytes) {
    if (socket_) socket_->write(bytes);
}

QString ServerConnection::localAddress() const {
    return socket_ ? socket_->localAddress() : QString();
}
