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
#include <algorithm>
#include <optional>

namespace {
const QString kLog = QStringLiteral("[TestDriver]");

// A colour scheme as a desktop's theme tool writes it: the colours of every role, in the roles' order,
// parted by commas; the active and inactive colours, then after a ";" the disabled ones if they differ.
std::optional<QPalette> schemePalette(const QString &scheme) {
    const QStringList groups = scheme.split(QLatin1Char(';'));
    QPalette palette;
    for (qsizetype g = 0; g < std::min<qsizetype>(groups.size(), 2); ++g) {
        const QStringList colours = groups.at(g).split(QLatin1Char(','));
        // Up to the placeholder text, as the tools of every Qt 6 write them.
        if (colours.size() <= QPalette::PlaceholderText) return std::nullopt;
        for (int role = 0; role < std::min<int>(int(colours.size()), QPalette::NColorRoles); ++role) {
            const QColor colour = QColor::fromString(colours.at(role).trimmed());
            if (!colour.isValid()) return std::nullopt;
            if (g == 0)
                palette.setColor(QPalette::ColorRole(role), colour);
            else
                palette.setColor(QPalette::Disabled, QPalette::ColorRole(role), colour);
        }
    }
    return palette;
}

// The looks desktops commonly give, each with the Fusion style: "dark", whose window and buttons are one
// grey, and "darker", as a desktop's theme tool sets it, whose buttons are lighter than its window, so
// that a tab's pane is painted lighter than the window around it; or a scheme's own colours.
std::optional<QPalette> darkPalette(const QString &name) {
    if (name.startsWith(QLatin1Char('#'))) return schemePalette(name);
    struct Colours {
        QColor window, button, base, alternateBase, text, link, highlight, light, midlight, mid, dark;
    };
    Colours c;
    if (name == QLatin1String("dark"))
        c = {QColor(53, 53, 53),    QColor(53, 53, 53),   QColor(35, 35, 35),   QColor(53, 53, 53),
             QColor(230, 230, 230), QColor(42, 130, 218), QColor(42, 130, 218), QColor(75, 75, 75),
             QColor(64, 64, 64),    QColor(40, 40, 40),   QColor(25, 25, 25)};
    else if (name == QLatin1String("darker"))
        c = {QColor(0x22, 0x20, 0x20), QColor(0x42, 0x42, 0x45), QColor(0x3d, 0x3d, 0x3d),
             QColor(0x5c, 0x5b, 0x5a), QColor(0xff, 0xff, 0xff), QColor(0x09, 0x86, 0xd3),
             QColor(0x12, 0x60, 0x8a), QColor(0x97, 0x97, 0x97), QColor(0x5e, 0x5c, 0x5b),
             QColor(0x4a, 0x49, 0x47), QColor(0x30, 0x2f, 0x2e)};
    else
        return std::nullopt;
    QPalette dark;
    dark.setColor(QPalette::Window, c.window);
    dark.setColor(QPalette::WindowText, c.text);
    dark.setColor(QPalette::Base, c.base);
    dark.setColor(QPalette::AlternateBase, c.alternateBase);
    dark.setColor(QPalette::ToolTipBase, c.base);
    dark.setColor(QPalette::ToolTipText, c.text);
    dark.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    dark.setColor(QPalette::Text, c.text);
    dark.setColor(QPalette::Button, c.button);
    dark.setColor(QPalette::ButtonText, c.text);
    dark.setColor(QPalette::BrightText, Qt::red);
    dark.setColor(QPalette::Link, c.link);
    dark.setColor(QPalette::Highlight, c.highlight);
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Light, c.light);
    dark.setColor(QPalette::Midlight, c.midlight);
    dark.setColor(QPalette::Mid, c.mid);
    dark.setColor(QPalette::Dark, c.dark);
    dark.setColor(QPalette::Shadow, Qt::black);
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        dark.setColor(QPalette::Disabled, role, QColor(127, 127, 127));
    return dark;
}
} // namespace

std::unique_ptr<TestDriver> TestDriver::fromEnvironment() {
    const QString path = qEnvironmentVariable(kVariable);
    if (path.isEmpty()) return nullptr;
    auto driver = std::make_unique<TestDriver>(path);
    return driver->listen() ? std::move(driver) : nullptr;
}

void TestDriver::applyAppearance() {
    if (qEnvironmentVariable(kVariable).isEmpty()) return;
    if (const std::optional<QPalette> dark = darkPalette(qEnvironmentVariable("ORVO_TEST_PALETTE"))) {
        QApplication::setStyle(QStringLiteral("Fusion"));
        QApplication::setPalette(*dark);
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
