/*
 * Keeps one running instance per user over a local socket. A later start calls handOver, which
 * writes each URL as a newline-ended UTF-8 line and disconnects. The first start calls listen,
 * gathers each connection's bytes until it closes, then passes each line to the URL handler, or
 * calls the activation handler when only empty lines came.
 */
#include "application/SingleInstance.h"

#include "platform/Log.h"
#include "platform/SystemInfo.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>

SingleInstance::SingleInstance(QString socketPath, QObject *parent)
    : QObject(parent)
    , socketPath_(std::move(socketPath)) {
    // Only the same user may connect to the socket.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(&server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::defaultSocketPath() {
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) return QDir(runtime).filePath(QStringLiteral("orvo-videochat.socket"));
    return QDir(QDir::tempPath())
        .filePath(QStringLiteral("orvo-videochat-%1.socket").arg(SystemInfo::userID()));
}

bool SingleInstance::handOver(const QStringList &urls, int timeoutMs) const {
    QLocalSocket socket;
    socket.connectToServer(socketPath_);
    // False when nothing answers in time, so the caller goes on to become the running instance.
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray payload;
    for (const QString &url : urls) {
        const QByteArray line = url.toUtf8();
        // Skipped because a newline would split the URL, and the receiver drops lines over
        // kMaxLineBytes anyway.
        if (line.size() > kMaxLineBytes || line.contains('\n')) continue;
        payload += line + '\n';
    }
    if (payload.isEmpty()) payload = "\n"; // no URL: show yourself
    socket.write(payload);
    socket.flush();
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(timeoutMs)) {
    }
    socket.disconnectFromServer();
    // Waits only when the disconnect did not finish at once.
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(timeoutMs);
    return true;
}

bool SingleInstance::listen() {
    if (server_.listen(socketPath_)) return true;
    // Nobody answered handOver, so a socket file in the way is a leftover.
    QLocalServer::removeServer(socketPath_);
    if (server_.listen(socketPath_)) return true;
    Log::line(
        QStringLiteral("Cannot listen for later starts on %1: %2").arg(socketPath_, server_.errorString()));
    return false;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        // Shared by both handlers so that the gathered bytes outlive each call.
        auto buffer = std::make_shared<QByteArray>();
        auto flush = [socket, buffer] {
            buffer->append(socket->readAll());
            // Over the limit the bytes are dropped and the peer is cut off; the emptied buffer
            // then calls neither handler.
            if (buffer->size() > kMaxConnectionBytes) {
                Log::line(QStringLiteral("Dropped an oversized hand-over from a later start"));
                buffer->clear();
                socket->abort();
            }
        };
        QObject::connect(socket, &QLocalSocket::readyRead, socket, flush);
        QObject::connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer, flush] {
            // Bytes that came with the close are read before the lines are split.
            flush();
            socket->deleteLater();
            bool sawURL = false;
            for (const QByteArray &line : buffer->split('\n')) {
                if (line.isEmpty() || line.size() > kMaxLineBytes) continue;
                sawURL = true;
                if (urlHandler_) urlHandler_(QString::fromUtf8(line));
            }
            // Example: "a\n\nb\n" hands over a and b; a lone "\n" asks for activation; a
            // connection that sent no bytes does nothing.
            if (!sawURL && !buffer->isEmpty() && activationHandler_) activationHandler_();
        });
    }
}
