/*
 * A loopback IRC-style server for tests. accept makes each new connection the newest client and
 * wires it to readFrom, which cuts the bytes into CR LF lines and hands each one to handle. handle
 * records the line and relays SET lines as 357 replies to every connected client. Sends go only to
 * the newest connection, but relays go to all of them. stream sends a large burst in pieces,
 * refilling the socket from its bytesWritten signal, and the wait methods poll the state these
 * slots change while QTest::qWaitFor runs the event loop.
 */
#include "FakeIRCServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

FakeIRCServer::FakeIRCServer(QObject *parent)
    : QObject(parent)
    , server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &FakeIRCServer::accept);
}

FakeIRCServer::~FakeIRCServer() = default;

bool FakeIRCServer::listen() {
    // Port 0 lets the system pick a free port; port() reads it back.
    return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeIRCServer::port() const {
    return server_->serverPort();
}

void FakeIRCServer::close() {
    server_->close();
}

void FakeIRCServer::send(const QByteArray &line) {
    sendRaw(line + "\r\n");
}

void FakeIRCServer::sendRaw(const QByteArray &bytes) {
    if (!client_) {
        // Sending with nothing connected fails the running test instead of dropping the bytes.
        ADD_FAILURE() << "fake chat server: nothing connected to send " << bytes.toStdString() << " to";
        return;
    }
    client_->write(bytes);
    client_->flush();
}

void FakeIRCServer::stream(int count, std::function<QByteArray(int)> line, qint64 bufferBytes) {
    // client_ becomes null once the socket is deleted after a disconnect, so it is read once here.
    QTcpSocket *client = client_;
    if (!client) {
        ADD_FAILURE() << "fake chat server: nothing connected to stream to";
        return;
    }
    streamed_ = std::move(line);
    streamedNext_ = 0;
    streamedCount_ = count;
    streamBuffer_ = bufferBytes;
    // UniqueConnection keeps a second stream call from connecting sendStreamed twice to the same
    // socket.
    connect(client, &QTcpSocket::bytesWritten, this, &FakeIRCServer::sendStreamed, Qt::UniqueConnection);
    sendStreamed();
}

void FakeIRCServer::sendStreamed() {
    QTcpSocket *client = client_;
    if (!client) return;
    // Whole lines are queued while fewer than bufferBytes wait to leave, so the queue can exceed
    // the bound by at most one line. With count 0 nothing is sent.
    while (streamedNext_ < streamedCount_ && client->bytesToWrite() < streamBuffer_)
        client->write(streamed_(streamedNext_++) + "\r\n");
}

qint64 FakeIRCServer::bytesToWrite() const {
    const QTcpSocket *client = client_;
    return client ? client->bytesToWrite() : 0;
}

void FakeIRCServer::disconnectClient() {
    if (QTcpSocket *client = client_) client->disconnectFromHost();
}

bool FakeIRCServer::waitForConnections(int count, int timeoutMs) {
    return QTest::qWaitFor([this, count] { return connections_ >= count; }, timeoutMs);
}

bool FakeIRCServer::waitForDisconnect(int timeoutMs) {
    return QTest::qWaitFor([this] { return !isClientConnected(); }, timeoutMs);
}

bool FakeIRCServer::waitForLines(qsizetype count, int timeoutMs) {
    return QTest::qWaitFor([this, count] { return received_.size() >= count; }, timeoutMs);
}

bool FakeIRCServer::waitForLine(const QByteArray &line, int timeoutMs) {
    return QTest::qWaitFor([this, &line] { return received_.contains(line); }, timeoutMs);
}

bool FakeIRCServer::isClientConnected() const {
    return client_ && client_->state() == QAbstractSocket::ConnectedState;
}

void FakeIRCServer::accept() {
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        ++connections_;
        // Parenting to the server deletes the socket with it if the socket is not deleted earlier.
        socket->setParent(this);
        client_ = socket;
        clients_.append(socket);
        // A partial line left by the previous connection is dropped, so it cannot join the new
        // connection's first line.
        input_.clear();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        // After deleteLater, client_ and the entry in clients_ turn null: sends then fail,
        // isClientConnected turns false and the relay skips the entry.
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakeIRCServer::readFrom(QTcpSocket *socket) {
    // Only the newest connection's data is parsed; anything else is drained and fails the test.
    if (socket != client_) {
        ADD_FAILURE() << "fake chat server: data on a replaced connection";
        socket->readAll();
        return;
    }
    input_.append(socket->readAll());
    for (qsizetype end = input_.indexOf("\r\n"); end >= 0; end = input_.indexOf("\r\n")) {
        const QByteArray line = input_.left(end);
        // The line and its two terminator bytes are removed. A trailing partial line stays in
        // input_ until the rest arrives.
        input_.remove(0, end + 2);
        handle(line);
    }
}

void FakeIRCServer::handle(const QByteArray &line) {
    received_.append(line);
    // After splitting on CR LF, any CR, LF or NUL left is a lone one inside the line.
    if (line.contains('\r') || line.contains('\n') || line.contains('\0'))
        ADD_FAILURE() << "fake chat server: a line holding CR, LF or NUL: " << line.toStdString();
    if (!line.startsWith("SET ")) return;
    // SET <nick> <property> <value, the rest of the line>
    const qsizetype nickEnd = line.indexOf(' ', 4);
    const qsizetype propertyEnd = nickEnd < 0 ? -1 : line.indexOf(' ', nickEnd + 1);
    // A SET line without a space after its property is recorded but not relayed.
    if (propertyEnd < 0) return;
    const QByteArray relay = QByteArray(":") + kServerName + " 357 " + line.mid(4, propertyEnd - 4) + " :" +
                             line.mid(propertyEnd + 1) + "\r\n";
    // The relay goes to every live connection, the sender included.
    for (const QPointer<QTcpSocket> &client : std::as_const(clients_)) {
        if (client && client->state() == QAbstractSocket::ConnectedState) {
            client->write(relay);
            client->flush();
        }
    }
}
