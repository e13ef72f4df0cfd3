#include "platform/TCPSocket.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <sys/socket.h>

namespace {
QString dotted(const QHostAddress &address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}
} // namespace

TCPSocket::TCPSocket(TCPSocketDelegate *delegate, QObject *parent) : QObject(parent), delegate_(delegate) {}

TCPSocket::~TCPSocket() {
    delegate_ = nullptr;
    close();
}

void TCPSocket::adopt(QTcpSocket *socket) {
    socket_ = socket;
    socket->setParent(this);
    connect(socket, &QTcpSocket::connected, this, &TCPSocket::onConnected);
    connect(socket, &QTcpSocket::disconnected, this, &TCPSocket::onDisconnected);
    connect(socket, &QTcpSocket::readyRead, this, &TCPSocket::onReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &TCPSocket::onError);
}

bool TCPSocket::connectToHost(const QString &host, quint16 port, double timeoutSeconds) {
    close();
    if (host.isEmpty() || port == 0)
        return false;
    adopt(new QTcpSocket(this));
    socket_->connectToHost(host, port);
    if (socket_->state() == QAbstractSocket::UnconnectedState) {
        close();
        return false;
    }
    if (timeoutSeconds > 0) {
        connectTimer_ = new QTimer(this);
        connectTimer_->setSingleShot(true);
        connect(connectTimer_, &QTimer::timeout, this, &TCPSocket::onTimeout);
        connectTimer_->start(static_cast<int>(timeoutSeconds * 1000));
    }
    return true;
}

bool TCPSocket::listen(quint16 port, const QString &address) {
    close();
    auto *server = new QTcpServer(this);
    server->setMaxPendingConnections(5);
    const QHostAddress bindAddress = address.isEmpty() ? QHostAddress(QHostAddress::AnyIPv4) : QHostAddress(address);
    // QTcpServer sets SO_REUSEADDR on Unix, so a restarted listener can take the port at once.
    if (!server->listen(bindAddress, port)) {
        delete server;
        return false;
    }
    server_ = server;
    connect(server, &QTcpServer::newConnection, this, &TCPSocket::onNewConnection);
    return true;
}

void TCPSocket::close() {
    if (connectTimer_) {
        connectTimer_->stop();
        connectTimer_->deleteLater();
        connectTimer_ = nullptr;
    }
    if (socket_) {
        QTcpSocket *socket = socket_;
        socket_ = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    if (server_) {
        QTcpServer *server = server_;
        server_ = nullptr;
        server->close();
        server->deleteLater();
    }
    connected_ = false;
    input_.clear();
}

bool TCPSocket::isConnected() const { return connected_ && socket_; }

bool TCPSocket::isListening() const { return server_ && server_->isListening(); }

QByteArray TCPSocket::peek(qsizetype n) const { return n < 0 ? input_ : input_.left(n); }

QByteArray TCPSocket::read(qsizetype n) {
    if (n < 0 || n >= input_.size()) {
        QByteArray all;
        all.swap(input_);
        return all;
    }
    QByteArray head = input_.left(n);
    input_.remove(0, n);
    return head;
}

void TCPSocket::skip(qsizetype n) {
    if (n > 0)
        input_.remove(0, std::min(n, input_.size()));
}

QString TCPSocket::readString(QStringConverter::Encoding encoding, qsizetype n) {
    QStringDecoder decoder(encoding);
    return decoder.decode(read(n));
}

bool TCPSocket::write(const QByteArray &bytes) {
    if (!isConnected())
        return false;
    return socket_->write(bytes) == bytes.size();
}

qsizetype TCPSocket::outgoingBufferLength() const { return socket_ ? socket_->bytesToWrite() : 0; }

QString TCPSocket::localAddress() const { return socket_ ? dotted(socket_->localAddress()) : QString(); }
quint16 TCPSocket::localPort() const {
    if (server_)
        return server_->serverPort();
    return socket_ ? socket_->localPort() : 0;
}
QString TCPSocket::remoteAddress() const { return socket_ ? dotted(socket_->peerAddress()) : QString(); }
quint16 TCPSocket::remotePort() const { return socket_ ? socket_->peerPort() : 0; }

void TCPSocket::onConnected() {
    if (connectTimer_) {
        connectTimer_->stop();
        connectTimer_->deleteLater();
        connectTimer_ = nullptr;
    }
    connected_ = true;
    if (delegate_)
        delegate_->socketConnected(this);
}

void TCPSocket::onDisconnected() {
    // Keep what arrived before the close so the owner may still read it in its callback.
    QByteArray pending;
    pending.swap(input_);
    close();
    input_.swap(pending);
    if (delegate_)
        delegate_->socketDisconnected(this);
}

void TCPSocket::onReadyRead() {
    if (!socket_)
        return;
    const QByteArray bytes = socket_->readAll();
    if (bytes.isEmpty())
        return;
    input_.append(bytes);
    if (delegate_)
        delegate_->socketDataAvailable(this);
}

void TCPSocket::onError() {
    if (!socket_)
        return;
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError && connected_)
        return; // disconnected() follows
    onDisconnected();
}

void TCPSocket::onTimeout() {
    close();
    if (delegate_)
        delegate_->socketTimedOut(this);
}

void TCPSocket::onNewConnection() {
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket *incoming = server_->nextPendingConnection();
        auto accepted = std::make_unique<TCPSocket>();
        accepted->adopt(incoming);
        accepted->connected_ = true;
        if (delegate_)
            delegate_->socketAccepted(this, std::move(accepted));
    }
}
