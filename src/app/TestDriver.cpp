#include "app/TestDriver.h"

#include "platform/Log.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>
#include <sys/stat.h>

namespace {
const QString kLog = QStringLiteral("[TestDriver]");
}

std::unique_ptr<TestDriver> TestDriver::fromEnvironment() {
    const QString path = qEnvironmentVariable(kVariable);
    if (path.isEmpty()) return nullptr;
    auto driver = std::make_unique<TestDriver>(path);
    return driver->listen() ? std::move(driver) : nullptr;
}

TestDriver::TestDriver(QString path, QObject *parent)
    : QObject(parent)
    , path_(std::move(path)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &TestDriver::accept);
}

TestDriver::~TestDriver() {
    server_.close(); // removes the socket file
}

bool TestDriver::listen() {
    // Never replace something that is already there: the path came from outside.
    if (QFileInfo::exists(path_) || QFileInfo(path_).isSymLink()) {
        Log::line(kLog, QStringLiteral("not listening: %1 exists").arg(path_));
        return false;
    }
    if (!server_.listen(path_)) {
        Log::line(kLog, QStringLiteral("cannot listen on %1: %2").arg(path_, server_.errorString()));
        return false;
    }
    if (::chmod(QFile::encodeName(server_.fullServerName()).constData(), S_IRUSR | S_IWUSR) != 0) {
        Log::line(kLog, QStringLiteral("cannot make %1 private; closing it").arg(path_));
        server_.close();
        return false;
    }
    Log::line(kLog, QStringLiteral("listening on %1").arg(path_));
    return true;
}

void TestDriver::accept() {
    while (QLocalSocket *socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        input_[socket];
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            input_.erase(socket);
            socket->deleteLater();
        });
    }
}

void TestDriver::readFrom(QLocalSocket *socket) {
    const QPointer<QLocalSocket> guard(socket);
    if (!input_.count(socket)) return;
    input_[socket] += socket->readAll();
    for (;;) {
        // A command may run a nested event loop (a modal dialog) in which this client goes.
        if (!guard || !input_.count(socket)) return;
        QByteArray &buffer = input_[socket];
        const qsizetype end = buffer.indexOf('\n');
        if (end < 0) break;
        const QByteArray line = buffer.left(end);
        buffer.remove(0, end + 1);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        const QJsonObject reply =
            error.error == QJsonParseError::NoError && document.isObject()
                ? commands_.run(document.object())
                : QJsonObject{{QStringLiteral("ok"), false},
                              {QStringLiteral("error"),
                               QStringLiteral("not a JSON object: %1").arg(error.errorString())}};
        if (!guard) return;
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
    }
    if (input_[socket].size() > kMaxRequestBytes) {
        Log::line(kLog,
                  QStringLiteral("dropping a client: a request longer than %1 bytes").arg(kMaxRequestBytes));
        socket->abort();
    }
}
