/*
 * A scripted loopback presence server. expect queues steps, each a message to wait for plus its
 * replies. readFrom cuts the newest connection's bytes on "<ET>", and handle checks each message
 * against the front step, answering and removing it when they match. Every mismatch, unexpected
 * message or piece of data on a replaced connection goes through fail, which records it and fails
 * the running gtest. Steps still queued when the server is destroyed fail the test too.
 */
#include "FakePresenceServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <gtest/gtest.h>

namespace {
constexpr char kTerminator[] = "<ET>";
}

FakePresenceServer::FakePresenceServer(QObject *parent)
    : QObject(parent)
    , server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &FakePresenceServer::accept);
}

FakePresenceServer::~FakePresenceServer() {
    // A step still queued at destruction means the program never sent that message; the report
    // names the first one.
    if (!script_.empty())
        ADD_FAILURE() << "fake presence server: " << script_.size()
                      << " expected message(s) never arrived, first: "
                      << script_.front().message.toStdString();
}

bool FakePresenceServer::listen() {
    // Port 0 lets the system pick a free port; port() reads it back.
    return server_->listen(QHostAddress::LocalHost, 0);
}

quint16 FakePresenceServer::port() const {
    return server_->serverPort();
}

void FakePresenceServer::expect(const QByteArray &message, const QList<QByteArray> &replies) {
    script_.push_back({message, replies});
}

void FakePresenceServer::send(const QByteArray &message) {
    sendRaw(message + kTerminator);
}

void FakePresenceServer::sendRaw(const QByteArray &bytes) {
    if (!client_) {
        fail(QStringLiteral("nothing connected to send %1 to").arg(QString::fromUtf8(bytes)));
        return;
    }
    client_->write(bytes);
    client_->flush();
}

void FakePresenceServer::disconnectClient() {
    if (QTcpSocket *client = client_) client->disconnectFromHost();
}

bool FakePresenceServer::waitUntilDone(int timeoutMs) {
    // The wait stops when the script is empty or at the first failure. It is true only with no
    // failures, so a mismatch returns false at once instead of after the time-out.
    return QTest::qWaitFor([this] { return script_.empty() || !failures_.isEmpty(); }, timeoutMs) &&
           failures_.isEmpty();
}

bool FakePresenceServer::waitForConnections(int count, int timeoutMs) {
    return QTest::qWaitFor([this, count] { return connections_ >= count; }, timeoutMs);
}

bool FakePresenceServer::waitForDisconnect(int timeoutMs) {
    return QTest::qWaitFor([this] { return !isClientConnected(); }, timeoutMs);
}

bool FakePresenceServer::isClientConnected() const {
    return client_ && client_->state() == QAbstractSocket::ConnectedState;
}

void FakePresenceServer::accept() {
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        ++connections_;
        socket->setParent(this);
        // A new connection replaces the old one as the target of pushes and replies.
        client_ = socket;
        input_.clear();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void FakePresenceServer::readFrom(QTcpSocket *socket) {
    if (socket != client_) {
        // The data is read out while it is reported, so it does not stay queued on the socket.
        fail(QStringLiteral("data on a replaced connection: %1").arg(QString::fromUtf8(socket->readAll())));
        return;
    }
    input_.append(socket->readAll());
    for (qsizetype end = input_.indexOf(kTerminator); end >= 0; end = input_.indexOf(kTerminator)) {
        const QByteArray message = input_.left(end);
        // sizeof includes the terminating NUL, so this removes the message plus the four bytes of
        // "<ET>".
        input_.remove(0, end + qsizetype(sizeof(kTerminator) - 1));
        handle(socket, message);
    }
}

void FakePresenceServer::handle(QTcpSocket *socket, const QByteArray &message) {
    received_.append(message);
    if (script_.empty()) {
        fail(QStringLiteral("unexpected message: %1").arg(QString::fromUtf8(message)));
        return;
    }
    // This is a copy, because pop_front below destroys the front step before its replies are
    // written.
    const Step step = script_.front();
    if (step.message != message) {
        fail(QStringLiteral("expected %1, received %2")
                 .arg(QString::fromUtf8(step.message), QString::fromUtf8(message)));
        // On a mismatch the step stays at the front, so each later message is compared with the
        // same expected one.
        return;
    }
    script_.pop_front();
    for (const QByteArray &reply : step.replies)
        socket->write(reply + kTerminator);
    socket->flush();
}

void FakePresenceServer::fail(const QString &what) {
    // Recording the failure lets waitUntilDone stop early and lets failures() show it.
    failures_.append(what);
    ADD_FAILURE() << "fake presence server: " << what.toStdString();
}
