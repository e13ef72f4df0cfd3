/*
 * Accepts loopback connections, makes each socket its child and gives it a buffer in input_.
 * readyRead passes that buffer to the read handler. Disconnection erases the buffer, calls the
 * close handler and schedules the socket's deletion. stopReading and drop also erase the buffer,
 * and after that later bytes reach no handler.
 */
#include "standin/ConnectionServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <utility>

ConnectionServer::ConnectionServer(ReadHandler onReadable, QObject *parent)
    : QObject(parent)
    , onReadable_(std::move(onReadable))
    , server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &ConnectionServer::accept);
}

// The connections are children and go after the buffers: none may call back into this by then.
ConnectionServer::~ConnectionServer() {
    for (const QObject *child : children())
        if (const auto *socket = qobject_cast<const QTcpSocket *>(child)) socket->disconnect(this);
}

bool ConnectionServer::listen(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

void ConnectionServer::close() {
    server_->close();
}

quint16 ConnectionServer::port() const {
    return server_->serverPort();
}

QString ConnectionServer::errorString() const {
    return server_->errorString();
}

void ConnectionServer::stopReading(QTcpSocket *socket) {
    input_.erase(socket);
}

void ConnectionServer::drop(QTcpSocket *socket) {
    input_.erase(socket);
    socket->disconnect(this);
    socket->deleteLater();
}

void ConnectionServer::accept() {
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        // As children, the sockets are deleted along with this object.
        socket->setParent(this);
        // This creates the empty buffer that readFrom looks for; a socket without one has its
        // bytes ignored.
        input_[socket];
        // The accept handler runs before the socket's signals are connected.
        if (onAccepted_) onAccepted_(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            input_.erase(socket);
            if (onClosed_) onClosed_(socket);
            socket->deleteLater();
        });
    }
}

void ConnectionServer::readFrom(QTcpSocket *socket) {
    const auto it = input_.find(socket);
    // A socket that was stopped or dropped has no entry, so its bytes stay unread.
    if (it != input_.end()) onReadable_(socket, it->second);
}
