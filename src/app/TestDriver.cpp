#include "app/TestDriver.h"

#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPalette>
#include <QPointer>
#include <QTemporaryDir>

namespace {
const QString kLog = QStringLiteral("[TestDriver]");
}

std::unique_ptr<TestDriver> TestDriver::fromEnvironment() {
    const QString path = qEnvironmentVariable(kVariable);
    if (path.isEmpty()) return nullptr;
    auto driver = std::make_unique<TestDriver>(path);
    return driver->listen() ? std::move(driver) : nullptr;
}

void TestDriver::applyAppearance() {
    if (qEnvironmentVariable(kVariable).isEmpty()) return;
    if (qEnvironmentVariable("ORVO_TEST_PALETTE") == QLatin1String("dark")) {
        // The dark Fusion palette desktops commonly give.
        QApplication::setStyle(QStringLiteral("Fusion"));
        const QColor window(53, 53, 53), base(35, 35, 35), text(230, 230, 230), accent(42, 130, 218);
        QPalette dark;
        dark.setColor(QPalette::Window, window);
        dark.setColor(QPalette::WindowText, text);
        dark.setColor(QPalette::Base, base);
        dark.setColor(QPalette::AlternateBase, window);
        dark.setColor(QPalette::ToolTipBase, base);
        dark.setColor(QPalette::ToolTipText, text);
        dark.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
        dark.setColor(QPalette::Text, text);
        dark.setColor(QPalette::Button, window);
        dark.setColor(QPalette::ButtonText, text);
        dark.setColor(QPalette::BrightText, Qt::red);
        dark.setColor(QPalette::Link, accent);
        dark.setColor(QPalette::Highlight, accent);
        dark.setColor(QPalette::HighlightedText, Qt::white);
        dark.setColor(QPalette::Light, QColor(75, 75, 75));
        dark.setColor(QPalette::Midlight, QColor(64, 64, 64));
        dark.setColor(QPalette::Mid, QColor(40, 40, 40));
        dark.setColor(QPalette::Dark, QColor(25, 25, 25));
        dark.setColor(QPalette::Shadow, Qt::black);
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            dark.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
        QApplication::setPalette(dark);
    }
    if (const int points = qEnvironmentVariableIntValue("ORVO_TEST_FONT_POINTS"); points > 0) {
        QFont font = QApplication::font();
        font.setPointSize(points);
        QApplication::setFont(font);
    }
}

TestDriver::TestDriver(QString path, QObject *parent)
    : QObject(parent)
    , path_(std::move(path)) {
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &TestDriver::accept);
}

TestDriver::~TestDriver() {
    server_.close();
    if (listening_) ::unlink(QFile::encodeName(path_).constData());
}

bool TestDriver::listen() {
    // The socket is made private in a folder of its own, then linked into place: it never shows at the
    // path with other permissions, and a link, unlike a rename, never replaces what is there (the path
    // came from outside).
    const QFileInfo target(path_);
    QTemporaryDir staging(target.absolutePath() + QStringLiteral("/.orvo-driver-XXXXXX"));
    if (!staging.isValid()) {
        Log::line(kLog, QStringLiteral("cannot make a folder next to %1").arg(path_));
        return false;
    }
    const QString staged = staging.filePath(QStringLiteral("socket"));
    if (!server_.listen(staged)) {
        Log::line(kLog, QStringLiteral("cannot listen for %1: %2").arg(path_, server_.errorString()));
        return false;
    }
    const QString failure = FileSystem::makePrivate(staged)
                                ? FileSystem::link(staged, target.absoluteFilePath())
                                : QStringLiteral("cannot make the socket private");
    if (!failure.isEmpty()) {
        Log::line(kLog, QStringLiteral("not listening on %1: %2").arg(path_, failure));
        server_.close();
        return false;
    }
    QFile::remove(staged);
    listening_ = true;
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
