#include "support/StandInProcess.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <optional>

namespace {
// All four files sit in folder_, so they go away with the object.
const QString kAccounts = QStringLiteral("members.json");
const QString kLog = QStringLiteral("requests.log");
const QString kErrors = QStringLiteral("stderr.log");
const QString kSessions = QStringLiteral("sessions.json");
} // namespace

StandInProcess::StandInProcess(QList<Member> members)
    : members_(std::move(members)) {}

StandInProcess::~StandInProcess() {
    // Asks for a clean end first; a process that ignores it for five seconds is killed.
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool StandInProcess::start(bool withChat, int timeoutMs) {
    // The temporary folder could not be created.
    if (!folder_.isValid()) return false;
    QJsonArray list;
    for (const Member &m : std::as_const(members_))
        list.append(QJsonObject{{QStringLiteral("login"), m.login},
                                {QStringLiteral("password"), m.password},
                                {QStringLiteral("userID"), m.userID},
                                {QStringLiteral("displayName"), m.displayName},
                                {QStringLiteral("pals"), QJsonArray::fromStringList(m.pals)}});
    QFile accounts(folder_.filePath(kAccounts));
    // An empty or failed write counts as failure.
    if (!accounts.open(QIODevice::WriteOnly) ||
        accounts.write(QJsonDocument(QJsonObject{{QStringLiteral("members"), list}}).toJson()) <= 0)
        return false;
    accounts.close();
    QStringList arguments{QStringLiteral("--accounts"), accounts.fileName(),
                          QStringLiteral("--log"),      folder_.filePath(kLog),
                          QStringLiteral("--sessions"), folder_.filePath(kSessions)};
    if (!withChat) arguments << QStringLiteral("--no-chat");
    // Started again: on the ports it had.
    const struct {
        const char *option;
        const char *key;
    } ports[] = {{"--web-port", "web"},
                 {"--presence-port", "presence"},
                 {"--directory-port", "directory"},
                 {"--conference-port", "conference"},
                 {"--diagnostic-port", "diagnostic"},
                 {"--chat-port", "chat"}};
    // The previous ready line's ports are passed back; on a first start ready_ is empty, so no
    // port option is passed.
    for (const auto &port : ports)
        if (ready_.contains(QLatin1String(port.key)))
            arguments << QLatin1String(port.option)
                      << QString::number(ready_.value(QLatin1String(port.key)).toInt());
    // Cleared so the wait below accepts only a ready line from this run.
    ready_ = {};
    withChat_ = withChat;
    // Appended, so diagnostics() shows the errors of every run in this folder.
    process_.setStandardErrorFile(folder_.filePath(kErrors), QIODevice::Append);
    process_.start(QStringLiteral(ORVO_BINARY_DIR "/standin/orvo-standin"), arguments);
    const bool ready = QTest::qWaitFor(
        [this] {
            while (process_.canReadLine()) {
                // Lines other than the ready event are read and dropped; invalid JSON gives an
                // empty object.
                const QJsonObject line = QJsonDocument::fromJson(process_.readLine()).object();
                if (line.value(QLatin1String("event")) == QLatin1String("ready")) ready_ = line;
            }
            // An exit before the ready line ends the wait at once instead of running out the
            // timeout.
            return !ready_.isEmpty() || process_.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return ready && !ready_.isEmpty();
}

bool StandInProcess::stop(int timeoutMs) {
    if (process_.state() == QProcess::NotRunning) return true;
    process_.terminate();
    return process_.waitForFinished(timeoutMs) && process_.exitStatus() == QProcess::NormalExit;
}

bool StandInProcess::restart(int timeoutMs, Sessions sessions) {
    const QJsonObject before = ready_;
    // stop uses its own default timeout; timeoutMs bounds only the new start.
    if (!stop()) return false;
    // Only a sessions file that exists and cannot be removed stops the restart.
    if (sessions == Sessions::Forgotten && QFile::exists(folder_.filePath(kSessions)) &&
        !QFile::remove(folder_.filePath(kSessions)))
        return false;
    ready_ = before; // the ports to start on again
    return start(withChat_, timeoutMs);
}

bool StandInProcess::control(const QJsonObject &command, int timeoutMs) {
    if (process_.state() != QProcess::Running) return false;
    // Compact JSON keeps the command on one line, which the newline ends.
    process_.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    std::optional<bool> made;
    (void)QTest::qWaitFor(
        [&] {
            // Reading stops at the first control event and leaves later lines for the next reader;
            // other lines before it are used up.
            while (!made && process_.canReadLine()) {
                const QJsonObject line = QJsonDocument::fromJson(process_.readLine()).object();
                if (line.value(QLatin1String("event")) == QLatin1String("control"))
                    made = line.value(QLatin1String("ok")).toBool();
            }
            return made.has_value() || process_.state() != QProcess::Running;
        },
        timeoutMs);
    // No reply within the timeout, or a process that ended, gives false.
    return made.value_or(false);
}

QList<QJsonObject> StandInProcess::log() const {
    QList<QJsonObject> lines;
    QFile file(folder_.filePath(kLog));
    // Before the log file exists, the list is empty.
    if (!file.open(QIODevice::ReadOnly)) return lines;
    while (!file.atEnd()) {
        const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
        // Partial or non-JSON lines give empty objects and are skipped.
        if (!line.isEmpty()) lines << line;
    }
    return lines;
}

QString StandInProcess::logText() const {
    QStringList lines;
    for (const QJsonObject &line : log())
        lines << QString::fromUtf8(QJsonDocument(line).toJson(QJsonDocument::Compact));
    return lines.join('\n');
}

bool StandInProcess::waitForLog(const std::function<bool(const QJsonObject &)> &match, int timeoutMs) const {
    return QTest::qWaitFor(
        [&] {
            // Rereads the whole file on every poll, so entries logged before the call match too.
            const QList<QJsonObject> lines = log();
            return std::any_of(lines.begin(), lines.end(), match);
        },
        timeoutMs);
}

QString StandInProcess::diagnostics() const {
    QFile errors(folder_.filePath(kErrors));
    // The exit code is that of the last run to finish, and an error file that cannot be read adds
    // nothing.
    const QString text = errors.open(QIODevice::ReadOnly) ? QString::fromUtf8(errors.readAll()) : QString();
    return QStringLiteral("stand-in %1, exit %2: %3")
        .arg(process_.state() == QProcess::Running ? QStringLiteral("running")
                                                   : QStringLiteral("not running"))
        .arg(process_.exitCode())
        .arg(text);
}
