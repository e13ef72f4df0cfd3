#include "platform/TCPSocket.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QSignalBlocker>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {
constexpr int kListenBacklog = 5;
// What the connection itself keeps while the input buffer is full.
constexpr qint64 kHeldBackBytes = 64 * 1024;
// How long a closed connection may take to hand its unsent bytes to the peer.
constexpr int kFlushOnCloseMs = 10000;

QString dotted(const QHostAddress &address) {
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

// A delegate may destroy the wrapper inside a callback that Qt delivers from one of these objects, so they
// are never destroyed with the wrapper: they are detached and deleted from the event loop. The application
// keeps them meanwhile, so that one whose turn has not come when the program ends still goes with it.
void release(QObject *object) {
    QObject *app = QCoreApplication::instance();
    object->setParent(app && object->thread() == app->thread() ? app : nullptr);
    if (app)
        object->deleteLater();
    else
        delete object;
}

// The largest packet of the path a connected socket runs over; 0 when it cannot be told.
int pathMTU(int descriptor) {
    int mtu = 0;
    socklen_t length = sizeof mtu;
    if (getsockopt(descriptor, IPPROTO_IP, IP_MTU, &mtu, &length) == 0 && mtu > 0) return mtu;
    length = sizeof mtu;
    if (getsockopt(descriptor, IPPROTO_IPV6, IPV6_MTU, &mtu, &length) == 0 && mtu > 0) return mtu;
    int segment = 0;
    length = sizeof segment;
    constexpr int kHeaderBytes = 40; // IPv4 and TCP without options
    if (getsockopt(descriptor, IPPROTO_TCP, TCP_MAXSEG, &segment, &length) == 0 && segment > 0)
        return segment + kHeaderBytes;
    return 0;
}

QHostAddress &bindAddress() {
    static QHostAddress address;
    return address;
}

void releaseSocket(QTcpSocket *socket) {
    if (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() > 0 &&
        QCoreApplication::instance()) {
        // Hand over what was written before the close, then go. The application keeps it meanwhile, so a
        // program that ends within the time-out still frees it; one on another thread frees itself.
        QObject *app = QCoreApplication::instance();
        socket->setParent(socket->thread() == app->thread() ? app : nullptr);
        QObject::connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
        QTimer::singleShot(kFlushOnCloseMs, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        socket->disconnectFromHost();
        return;
    }
    socket->abort();
    release(socket);
}
} // namespace

bool TCPSocket::setLocalBindAddress(const QString &address) {
    QHostAddress parsed;
    if (!address.isEmpty() && !parsed.setAddress(address)) return false;
    bindAddress() = parsed;
    return true;
}

QString TCPSocket::localBindAddress() {
    return bindAddress().isNull() ? QString() : dotted(bindAddress());
}

TCPSocket::TCPSocket(TCPSocketDelegate *delegate, QObject *parent)
    : QObject(parent)
    , delegate_(delegate) {}

TCPSocket::~TCPSocket() {
    delegate_ = nullptr;
    close();
}

void TCPSocket::adopt(QTcpSocket *socket) {
    socket_ = socket;
    socket->setParent(this);
    if (inputLimit_ > 0) socket->setReadBufferSize(kHeldBackBytes);
    connect(socket, &QTcpSocket::connected, this, &TCPSocket::onConnected);
    connect(socket, &QTcpSocket::disconnected, this, &TCPSocket::onDisconnected);
    connect(socket, &QTcpSocket::readyRead, this, &TCPSocket::onReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &TCPSocket::onError);
}

bool TCPSocket::connectToHost(const QString &host, quint16 port, double timeoutSeconds) {
    close();
    if (host.isEmpty() || port == 0) return false;
    auto *socket = new QTcpSocket(this);
    adopt(socket);
    // Qt may fail (even in bind) or connect inside this call; neither reaches the delegate from here.
    inConnectCall_ = true;
    connectFailed_ = false;
    if (!bindAddress().isNull() && !socket->bind(bindAddress())) {
        inConnectCall_ = false;
        close();
        return false;
    }
    socket->connectToHost(host, port);
    inConnectCall_ = false;
    if (connectFailed_ || !socket_ || socket_->state() == QAbstractSocket::UnconnectedState) {
        close();
        return false;
    }
    if (timeoutSeconds > 0 && !connected_) {
        connectTimer_ = new QTimer(this);
        connectTimer_->setSingleShot(true);
        connect(connectTimer_, &QTimer::timeout, this, &TCPSocket::onTimeout);
        connectTimer_->start(static_cast<int>(std::min(timeoutSeconds * 1000, 2.0e9)));
    }
    return true;
}

bool TCPSocket::listen(quint16 port, const QString &address) {
    close();
    QHostAddress listenAddress = bindAddress().isNull() ? QHostAddress(QHostAddress::AnyIPv4) : bindAddress();
    if (!address.isEmpty() && !listenAddress.setAddress(address)) return false;
    auto *server = new QTcpServer(this);
    server->setListenBacklogSize(kListenBacklog);
    // QTcpServer sets SO_REUSEADDR on Unix, so a restarted listener can take the port at once.
    if (!server->listen(listenAddress, port)) {
        delete server;
        return false;
    }
    server_ = server;
    connect(server, &QTcpServer::newConnection, this, &TCPSocket::onNewConnection);
    return true;
}

void TCPSocket::close() {
    if (connectTimer_) {
        QTimer *timer = connectTimer_;
        connectTimer_ = nullptr;
        timer->stop();
        timer->disconnect(this);
        release(timer);
    }
    if (socket_) {
        QTcpSocket *socket = socket_;
        socket_ = nullptr;
        socket->disconnect(this);
        releaseSocket(socket);
    }
    if (server_) {
        QTcpServer *server = server_;
        server_ = nullptr;
        server->disconnect(this);
        server->close();
        release(server);
    }
    connected_ = false;
    announcePending_ = false;
    input_.clear();
}

bool TCPSocket::isConnected() const {
    return connected_ && socket_;
}

bool TCPSocket::isListening() const {
    return server_ && server_->isListening();
}

qintptr TCPSocket::socketDescriptor() const {
    if (server_) return server_->socketDescriptor();
    const QTcpSocket *socket = socket_;
    return socket ? socket->socketDescriptor() : -1;
}

void TCPSocket::setKernelBuffers(int bufferBytes, int lowWaterBytes) {
    bufferFloor_ = std::max(bufferBytes, 0);
    lowWater_ = lowWaterBytes;
    applyKernelBuffers();
}

void TCPSocket::applyKernelBuffers() {
    const auto descriptor = static_cast<int>(socketDescriptor());
    if (descriptor <= 0 || bufferFloor_ == 0) return;
    int bytes = bufferFloor_;
    if (isConnected()) bytes = std::max(bytes, kSegmentsInFlight * pathMTU(descriptor));
    setsockopt(descriptor, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
    setsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    setsockopt(descriptor, SOL_SOCKET, SO_SNDLOWAT, &lowWater_, sizeof lowWater_); // Linux refuses
    setsockopt(descriptor, SOL_SOCKET, SO_RCVLOWAT, &lowWater_, sizeof lowWater_);
}

int TCPSocket::receiveBufferBytes() const {
    const auto descriptor = static_cast<int>(socketDescriptor());
    int bytes = -1;
    socklen_t length = sizeof bytes;
    if (descriptor <= 0 || getsockopt(descriptor, SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0) return -1;
    return bytes;
}

void TCPSocket::setInputLimit(qsizetype bytes) {
    inputLimit_ = std::max<qsizetype>(bytes, 0);
    // While the input is full, the connection keeps no more than this and stops reading.
    if (QTcpSocket *socket = socket_) socket->setReadBufferSize(inputLimit_ > 0 ? kHeldBackBytes : 0);
}

qsizetype TCPSocket::pullInput() {
    QTcpSocket *socket = socket_;
    if (!socket) return 0;
    if (inputLimit_ == 0) {
        const QByteArray bytes = socket->readAll();
        input_.append(bytes);
        return bytes.size();
    }
    const qsizetype room = inputLimit_ - input_.size();
    if (room <= 0) return 0;
    const QByteArray bytes = socket->read(room);
    input_.append(bytes);
    return bytes.size();
}

QByteArray TCPSocket::peek(qsizetype n) const {
    return n < 0 ? input_ : input_.left(n);
}

QByteArray TCPSocket::read(qsizetype n) {
    QByteArray head;
    if (n < 0 || n >= input_.size()) {
        head.swap(input_);
    } else {
        head = input_.left(n);
        input_.remove(0, n);
    }
    // What was held back comes in as the owner makes room; the owner reads on.
    if (inputLimit_ > 0) pullInput();
    return head;
}

void TCPSocket::skip(qsizetype n) {
    if (n > 0) input_.remove(0, std::min(n, input_.size()));
    if (inputLimit_ > 0) pullInput();
}

QString TCPSocket::readString(QStringConverter::Encoding encoding, qsizetype n) {
    QStringDecoder decoder(encoding);
    return decoder.decode(read(n));
}

bool TCPSocket::write(const QByteArray &bytes) {
    // An earlier write may have found the connection gone before the event loop tells the owner.
    if (!isConnected() || socket_->state() != QAbstractSocket::ConnectedState) return false;
    return socket_->write(bytes) == bytes.size();
}

void TCPSocket::flush() {
    if (!isConnected() || socket_->state() != QAbstractSocket::ConnectedState) return;
    QTcpSocket *socket = socket_;
    {
        // The owner may be inside a callback: an error the socket meets now is told from the event loop.
        const QSignalBlocker quiet(socket);
        socket->flush();
    }
    if (socket->state() != QAbstractSocket::ConnectedState)
        QMetaObject::invokeMethod(this, &TCPSocket::onDisconnected, Qt::QueuedConnection);
}

bool TCPSocket::writeString(const QString &text, QStringConverter::Encoding encoding) {
    QStringEncoder encoder(encoding);
    return write(encoder.encode(text));
}

qsizetype TCPSocket::outgoingBufferLength() const {
    const QTcpSocket *socket = socket_;
    return socket ? socket->bytesToWrite() : 0;
}

QString TCPSocket::localAddress() const {
    if (server_) return dotted(server_->serverAddress());
    const QTcpSocket *socket = socket_;
    return socket ? dotted(socket->localAddress()) : QString();
}

quint16 TCPSocket::localPort() const {
    if (server_) return server_->serverPort();
    const QTcpSocket *socket = socket_;
    return socket ? socket->localPort() : 0;
}

QString TCPSocket::remoteAddress() const {
    const QTcpSocket *socket = socket_;
    return socket ? dotted(socket->peerAddress()) : QString();
}
quint16 TCPSocket::remotePort() const {
    const QTcpSocket *socket = socket_;
    return socket ? socket->peerPort() : 0;
}

void TCPSocket::onConnected() {
    if (connectTimer_) {
        QTimer *timer = connectTimer_;
        connectTimer_ = nullptr;
        timer->stop();
        timer->disconnect(this);
        release(timer);
    }
    connected_ = true;
    applyKernelBuffers();
    if (inConnectCall_) {
        // Connected before connectToHost returned: tell the delegate from the event loop.
        announcePending_ = true;
        QMetaObject::invokeMethod(this, &TCPSocket::announceConnected, Qt::QueuedConnection);
        return;
    }
    if (delegate_) delegate_->socketConnected(this);
}

void TCPSocket::announceConnected() {
    if (!announcePending_) return;
    announcePending_ = false;
    if (isConnected() && delegate_) delegate_->socketConnected(this);
}

void TCPSocket::onDisconnected() {
    if (!socket_) return;
    QPointer<TCPSocket> self(this);
    // Bytes that came with the close still count as delivered.
    const QByteArray rest = socket_->isOpen() ? socket_->readAll() : QByteArray();
    if (!rest.isEmpty()) {
        input_.append(rest);
        if (delegate_) delegate_->socketDataAvailable(this);
        if (!self || !socket_) return; // the delegate closed or destroyed the socket
    }
    // Keep what arrived before the close so the owner may still read it in its callback.
    QByteArray pending;
    pending.swap(input_);
    close();
    input_.swap(pending);
    if (delegate_) delegate_->socketDisconnected(this);
}

void TCPSocket::onReadyRead() {
    if (!socket_) return;
    if (announcePending_) {
        // An accepted socket says it is connected before it hands over data.
        QPointer<TCPSocket> self(this);
        announceConnected();
        if (!self || !socket_) return;
    }
    if (pullInput() == 0) return;
    if (delegate_) delegate_->socketDataAvailable(this);
}

void TCPSocket::onError() {
    if (!socket_) return;
    if (inConnectCall_) {
        connectFailed_ = true;
        return;
    }
    if (socket_->error() == QAbstractSocket::RemoteHostClosedError && connected_)
        return; // disconnected() follows
    onDisconnected();
}

void TCPSocket::onTimeout() {
    close();
    if (delegate_) delegate_->socketTimedOut(this);
}

void TCPSocket::onNewConnection() {
    QPointer<TCPSocket> self(this);
    while (self && server_ && server_->hasPendingConnections()) {
        QTcpSocket *incoming = server_->nextPendingConnection();
        auto accepted = std::make_unique<TCPSocket>();
        accepted->adopt(incoming);
        accepted->connected_ = true;
        // It came with the listener's buffers; the interface it runs over may need more.
        accepted->bufferFloor_ = bufferFloor_;
        accepted->lowWater_ = lowWater_;
        accepted->applyKernelBuffers();
        accepted->announcePending_ = true;
        QMetaObject::invokeMethod(accepted.get(), &TCPSocket::announceConnected, Qt::QueuedConnection);
        if (delegate_) delegate_->socketAccepted(this, std::move(accepted));
    }
}
