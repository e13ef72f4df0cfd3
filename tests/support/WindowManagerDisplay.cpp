#include "support/WindowManagerDisplay.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace {

void stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

// A title as a POSIX regular expression that matches only it.
QString escaped(const QString &title) {
    QString pattern;
    for (const QChar c : title) {
        if (QStringLiteral(".[]()*+?{}|^$\\").contains(c)) pattern += QLatin1Char('\\');
        pattern += c;
    }
    return pattern;
}

} // namespace

WindowManagerDisplay::WindowManagerDisplay(QSize screen)
    : screen_(screen) {}

WindowManagerDisplay::~WindowManagerDisplay() {
    stop(windowManager_);
    stop(server_);
}

bool WindowManagerDisplay::start(int timeoutMs) {
    for (const char *tool : {"Xvfb", "openbox", "xdotool", "xwininfo", "xprop"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            diagnostics_ = QStringLiteral("%1 is not installed (scripts/setup installs it)").arg(tool);
            return false;
        }
    }
    if (!folder_.isValid()) return false;
    const QDeadlineTimer deadline(timeoutMs);
    // A display number is free again as soon as the server that had it removes its lock, while that
    // server may still be taking its sockets down: a client that connects to the new server of the same
    // number at that moment can reach the old one and fail, and a moment later connects. So the window
    // manager is started again until the time is up: on the same server a few times, then on a new one.
    int failures = 0;
    while (!deadline.hasExpired()) {
        if (failures == kTriesOnOneServer) stop(server_);
        if (server_.state() == QProcess::NotRunning) {
            display_.clear();
            failures = 0;
            if (!startServer(deadline)) continue;
        }
        if (startWindowManager(deadline)) return true;
        stop(windowManager_);
        ++failures;
        QThread::msleep(kRetryPauseMs);
    }
    return false;
}

bool WindowManagerDisplay::startServer(const QDeadlineTimer &deadline) {
    // The server writes its display number to the descriptor given; a file stands in for it here.
    const QString displayFile = folder_.filePath(QStringLiteral("display"));
    QFile::remove(displayFile);
    server_.setStandardOutputFile(displayFile);
    server_.setStandardErrorFile(folder_.filePath(QStringLiteral("xvfb.log")));
    // No autorepeat: a key's press and release come as two requests, and a loaded machine can put more
    // than the repeat delay between them, and one typed letter would then arrive as several.
    server_.start(QStringLiteral("Xvfb"),
                  {QStringLiteral("-r"), QStringLiteral("-displayfd"), QStringLiteral("1"),
                   QStringLiteral("-screen"), QStringLiteral("0"),
                   QStringLiteral("%1x%2x24").arg(screen_.width()).arg(screen_.height()),
                   QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    while (display_.isEmpty() && !deadline.hasExpired() && server_.state() != QProcess::NotRunning) {
        QFile file(displayFile);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray number = file.readAll().trimmed();
            if (!number.isEmpty()) display_ = QStringLiteral(":") + QString::fromLatin1(number);
        }
        // Waiting on the process, not sleeping, is what lets it be seen to end.
        if (display_.isEmpty() && server_.waitForFinished(50)) break;
    }
    if (display_.isEmpty()) {
        diagnostics_ = QStringLiteral("Xvfb did not start: %1").arg(logOf("xvfb.log"));
        stop(server_);
        QThread::msleep(kRetryPauseMs);
    }
    return !display_.isEmpty();
}

bool WindowManagerDisplay::startWindowManager(const QDeadlineTimer &deadline) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("HOME"), folder_.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), folder_.filePath(QStringLiteral("config")));
    windowManager_.setProcessEnvironment(environment);
    windowManager_.setStandardOutputFile(folder_.filePath(QStringLiteral("openbox.log")));
    windowManager_.setStandardErrorFile(folder_.filePath(QStringLiteral("openbox.log")));
    windowManager_.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // The window manager is up once it has announced itself on the root window.
    QString answer;
    while (!deadline.hasExpired() && windowManager_.state() != QProcess::NotRunning) {
        answer = run(QStringLiteral("xprop"),
                     {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        if (answer.contains(QLatin1String("window id"))) return true;
        // A window manager that could not open the display ends at once: waiting on it, not sleeping, lets
        // that be seen, so it is started again rather than waited for until the time is up.
        if (windowManager_.waitForFinished(50)) break;
    }
    diagnostics_ = QStringLiteral("openbox did not start on %1 (openbox %2, Xvfb %3; xprop: \"%4\"): %5 %6")
                       .arg(display_, windowManager_.state() == QProcess::NotRunning ? "ended" : "running",
                            server_.state() == QProcess::NotRunning ? "ended" : "running", answer.trimmed(),
                            logOf("openbox.log"), logOf("xvfb.log"));
    return false;
}

QString WindowManagerDisplay::logOf(const char *name) const {
    QFile log(folder_.filePath(QLatin1String(name)));
    return log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()).trimmed() : QString();
}

QString WindowManagerDisplay::run(const QString &program, const QStringList &arguments, int timeoutMs) const {
    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    tool.setProcessEnvironment(environment);
    tool.start(program, arguments);
    if (!tool.waitForFinished(timeoutMs) || tool.exitStatus() != QProcess::NormalExit ||
        tool.exitCode() != 0) {
        tool.kill();
        tool.waitForFinished(1000);
        return {};
    }
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

QStringList WindowManagerDisplay::windowsNamed(const QString &title) const {
    const QString found = run(QStringLiteral("xdotool"),
                              {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--name"), QStringLiteral("^%1$").arg(escaped(title))});
    return found.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QRect WindowManagerDisplay::geometry(const QString &windowID) const {
    const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), windowID});
    const auto number = [&info](const char *label) {
        const QRegularExpression pattern(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label)));
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

QRect WindowManagerDisplay::frameGeometry(const QString &windowID) const {
    // _NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom
    const QString extents =
        run(QStringLiteral("xprop"), {QStringLiteral("-id"), windowID, QStringLiteral("_NET_FRAME_EXTENTS")});
    QList<int> sides;
    for (const QString &side :
         extents.section(QLatin1Char('='), 1).split(QLatin1Char(','), Qt::SkipEmptyParts))
        sides << side.trimmed().toInt();
    const QRect inside = geometry(windowID);
    if (sides.size() != 4) return inside;
    return inside.adjusted(-sides[0], -sides[2], sides[1], sides[3]);
}
