/*
 * Starts the program binary as a child process in a fresh temporary root with its own home,
 * config, data, cache and runtime folders, and talks to it over a local socket whose path it
 * passes in ORVO_TEST_DRIVER. start writes the defaults file, builds the environment and connects;
 * after that each command goes through send, which tags the JSON request with a new id, writes it
 * as one line and waits for the reply with that id. readReplies, tied to the socket's readyRead,
 * splits incoming bytes into newline-ended JSON objects and queues them in replies_ until send
 * takes them. quit, kill and the destructor end the process; output() reads the log file.
 */
#include "support/ProgramDriver.h"

#include "platform/UserDefaults.h"
#include "support/TestPorts.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QTest>

namespace {
// The socket lives inside root_, so each driver's program listens on a path of its own.
const QString kDriverSocket = QStringLiteral("driver.socket");
// The program's merged output goes here (see start), and output() reads it back.
const QString kLogFile = QStringLiteral("program.log");
} // namespace

// The Xs become a unique suffix; when the folder cannot be made, start() fails at its isValid
// check.
ProgramDriver::ProgramDriver(Options options)
    : options_(std::move(options))
    , root_(QDir::tempPath() + QStringLiteral("/orvo-e2e-XXXXXX")) {
    // Merged channels put stderr in the same log file as stdout.
    process_.setProcessChannelMode(QProcess::MergedChannels);
    // Replies are read only while the event loop turns, which waitFor does; bytes arriving outside
    // a wait wait in the socket.
    QObject::connect(&socket_, &QLocalSocket::readyRead, [this] { readReplies(); });
}

ProgramDriver::~ProgramDriver() {
    // The driver link is dropped first; quit then sends SIGTERM, and only a process that does not
    // end with exit code 0 in time is killed.
    socket_.abort();
    if (process_.state() == QProcess::NotRunning) return;
    if (!quit()) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

bool ProgramDriver::start(int timeoutMs) {
    if (!root_.isValid()) return false;
    for (const char *folder : {"home", "config", "data", "cache", "runtime"})
        if (!QDir(root_.path()).mkpath(QLatin1String(folder))) return false;
    // The XDG base directory rules require the runtime folder to be owner-only (0700).
    QFile::setPermissions(root_.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // A base port of 0 means one is chosen free on the local address (localhost when none is set);
    // it is kept in options_, so a restart reuses it.
    if (options_.basePort == 0)
        options_.basePort =
            testports::freeBasePort(options_.localAddress.isEmpty() ? QHostAddress(QHostAddress::LocalHost)
                                                                    : QHostAddress(options_.localAddress));
    // Still 0 here means no free port was found.
    if (options_.basePort == 0 || !writeDefaults()) return false;
    process_.setProcessEnvironment(environment());
    // The default open mode truncates, so a restart after kill() starts the log afresh.
    process_.setStandardOutputFile(root_.filePath(kLogFile));
    process_.start(QStringLiteral(ORVO_BINARY_DIR "/orvo"), {});
    if (!process_.waitForStarted(timeoutMs)) return false;
    const QString path = root_.filePath(kDriverSocket);
    return waitFor(
               [&] {
                   // Returning true on exit ends the wait early; the state check after it then
                   // reports failure.
                   if (process_.state() != QProcess::Running) return true; // it ended: give up at once
                   if (socket_.state() == QLocalSocket::ConnectedState) return true;
                   // Connecting is retried on each poll until the program has created its socket;
                   // a connection in progress is left alone.
                   if (socket_.state() == QLocalSocket::UnconnectedState) socket_.connectToServer(path);
                   return socket_.state() == QLocalSocket::ConnectedState;
               },
               timeoutMs) &&
           socket_.state() == QLocalSocket::ConnectedState;
}

bool ProgramDriver::quit(int timeoutMs) {
    if (process_.state() != QProcess::NotRunning) process_.terminate();
    // With the process already ended this returns at once.
    const bool ended = waitFor([this] { return process_.state() == QProcess::NotRunning; }, timeoutMs);
    // Only a normal exit with code 0 counts; a crash, another exit code or a timeout is a failure.
    const bool clean = ended && process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    // A program that does not end cleanly says why at the end of its output (a sanitizer's report).
    if (!clean)
        qWarning().noquote() << "the program" << (ended ? "ended with" : "did not end; exit code so far")
                             << process_.exitCode()
                             << (process_.exitStatus() == QProcess::CrashExit ? "(crashed)" : "") << "\n"
                             << output().right(8000);
    return clean;
}

void ProgramDriver::kill() {
    socket_.abort();
    // Partial reply bytes are dropped so they cannot be glued to the first reply of a later start.
    input_.clear();
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(5000);
    // What a program that ends cleanly removes stays behind: the next start links its socket afresh.
    QFile::remove(root_.filePath(kDriverSocket));
}

QProcessEnvironment ProgramDriver::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The runtime folder is read here, before it is replaced with the program's own further down.
    const QString runtime = env.value(QStringLiteral("XDG_RUNTIME_DIR"));
    // The sound server stays the shared one though the runtime folder is the program's own.
    const QString pulse = runtime + QStringLiteral("/pulse/native");
    // Only when PULSE_SERVER is not set and the shared socket exists:
    // XDG_RUNTIME_DIR=/run/user/1000 gives unix:/run/user/1000/pulse/native.
    if (!env.contains(QStringLiteral("PULSE_SERVER")) && !runtime.isEmpty() && QFile::exists(pulse))
        env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + pulse);
    env.insert(QStringLiteral("HOME"), root_.filePath(QStringLiteral("home")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), root_.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), root_.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root_.filePath(QStringLiteral("runtime")));
    // With no DISPLAY the program runs offscreen.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), env.value(QStringLiteral("DISPLAY")).isEmpty()
                                                      ? QStringLiteral("offscreen")
                                                      : QStringLiteral("xcb"));
    env.insert(QStringLiteral("ORVO_TEST_DRIVER"), root_.filePath(kDriverSocket));
    env.insert(QStringLiteral("ORVO_LOG_STDERR"), QStringLiteral("1"));
    env.insert(QStringLiteral("ORVO_WEB_HOST"), options_.webHost);
    env.insert(QStringLiteral("ORVO_PRESENCE_HOST"), options_.presenceHost);
    env.insert(QStringLiteral("ORVO_PRESENCE_PORT"), QString::number(options_.presencePort));
    // The local address and voice port are passed only when set, empty or 0 leaving them out.
    if (!options_.localAddress.isEmpty()) env.insert(QStringLiteral("ORVO_LOCAL_IP"), options_.localAddress);
    if (options_.voicePort != 0)
        env.insert(QStringLiteral("ORVO_VOICE_PORT"), QString::number(options_.voicePort));
    // Programs of one test meet on the local network under a service type of their own, so those of
    // tests running side by side do not show up as each other's network pals.
    env.insert(QStringLiteral("ORVO_LAN_SERVICE_TYPE"),
               options_.lanServiceType.isEmpty() ? QStringLiteral("_orvo-%1._tcp.").arg(options_.presencePort)
                                                 : options_.lanServiceType);
    // The test pattern is the camera, also on a machine that has a real one.
    env.insert(QStringLiteral("ORVO_CAMERA"), QStringLiteral("lavfi"));
    // The options' own variables come last, so they override every value set above, HOME and the
    // XDG folders included.
    for (auto it = options_.environment.constBegin(); it != options_.environment.constEnd(); ++it)
        env.insert(it.key(), it.value());
    return env;
}

bool ProgramDriver::writeDefaults() const {
    // The file sits under the same config folder that XDG_CONFIG_HOME points to.
    UserDefaults defaults(root_.filePath(QStringLiteral("config/Orvo VideoChat/defaults.plist")));
    defaults.setInteger(options_.basePort, QStringLiteral("basePort"));
    // The options' defaults are written after basePort, so a "basePort" key among them wins.
    for (auto it = options_.defaults.constBegin(); it != options_.defaults.constEnd(); ++it)
        defaults.setObject(it.value(), it.key());
    // A file that cannot be written makes start() fail.
    return defaults.synchronize();
}

void ProgramDriver::readReplies() {
    input_ += socket_.readAll();
    // Each reply is one line of JSON; a partial line stays in input_ until its newline arrives.
    for (qsizetype end = input_.indexOf('\n'); end >= 0; end = input_.indexOf('\n')) {
        replies_ << QJsonDocument::fromJson(input_.left(end)).object();
        input_.remove(0, end + 1);
    }
}

QJsonObject ProgramDriver::send(QJsonObject request, int timeoutMs) {
    // The id is used up even when the request is never sent.
    const int id = nextID_++;
    request.insert(QStringLiteral("id"), id);
    if (socket_.state() != QLocalSocket::ConnectedState)
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("not connected")}};
    socket_.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
    socket_.flush();
    QJsonObject reply;
    // The wait ends on the reply with this id, or as soon as the socket drops, so a dead program
    // does not take the whole timeout.
    const auto answered = [&] {
        for (qsizetype i = 0; i < replies_.size(); ++i) {
            if (replies_[i].value(QLatin1String("id")).toInt() != id) continue;
            reply = replies_.takeAt(i);
            return true;
        }
        return socket_.state() != QLocalSocket::ConnectedState;
    };
    // For a program named "alice" and cmd "click" the error reads "alice did not answer click".
    if (!waitFor(answered, timeoutMs) || reply.isEmpty())
        return {{QStringLiteral("ok"), false},
                {QStringLiteral("error"),
                 QStringLiteral("%1 did not answer %2").arg(options_.name, request.value("cmd").toString())}};
    return reply;
}

bool ProgramDriver::waitFor(const std::function<bool()> &condition, int timeoutMs) {
    // qWaitFor processes events between polls, which is what lets readyRead deliver replies during
    // a wait.
    return QTest::qWaitFor(condition, timeoutMs);
}

QJsonArray ProgramDriver::windows() {
    // A failed send has no "windows" field, so the result is then an empty array.
    return send({{QStringLiteral("cmd"), QStringLiteral("windows")}})
        .value(QLatin1String("windows"))
        .toArray();
}

bool ProgramDriver::hasWindow(const QString &title) {
    const QJsonArray list = windows();
    // Titles must match exactly.
    return std::any_of(list.begin(), list.end(), [&title](const QJsonValue &w) {
        return w.toObject().value(QLatin1String("title")).toString() == title;
    });
}

QJsonObject ProgramDriver::trigger(const QString &action, const QString &window, const QString &text) {
    QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("trigger")},
                        {QStringLiteral("action"), action},
                        {QStringLiteral("window"), window}};
    // An empty text is left out of the request.
    if (!text.isEmpty()) request.insert(QStringLiteral("text"), text);
    return send(request);
}

QJsonObject ProgramDriver::click(const QString &window, const QString &button) {
    return send({{QStringLiteral("cmd"), QStringLiteral("click")},
                 {QStringLiteral("window"), window},
                 {QStringLiteral("button"), button}});
}

QJsonObject ProgramDriver::pressReturn(const QString &window, const QString &widget) {
    return send({{QStringLiteral("cmd"), QStringLiteral("pressReturn")},
                 {QStringLiteral("window"), window},
                 {QStringLiteral("widget"), widget}});
}

QJsonObject ProgramDriver::setText(const QString &window, const QString &widget, const QString &text) {
    return send({{QStringLiteral("cmd"), QStringLiteral("setText")},
                 {QStringLiteral("window"), window},
                 {QStringLiteral("widget"), widget},
                 {QStringLiteral("text"), text}});
}

QJsonObject ProgramDriver::read(const QString &window, const QString &widget, const QString &property) {
    QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("read")},
                        {QStringLiteral("window"), window},
                        {QStringLiteral("widget"), widget}};
    // Without a property the request names none, and the program chooses what to read.
    if (!property.isEmpty()) request.insert(QStringLiteral("property"), property);
    return send(request);
}

QJsonObject ProgramDriver::select(const QString &window, const QString &view, const QString &text) {
    return send({{QStringLiteral("cmd"), QStringLiteral("select")},
                 {QStringLiteral("window"), window},
                 {QStringLiteral("view"), view},
                 {QStringLiteral("text"), text}});
}

QJsonArray ProgramDriver::rows(const QString &window, const QString &view) {
    return send({{QStringLiteral("cmd"), QStringLiteral("items")},
                 {QStringLiteral("window"), window},
                 {QStringLiteral("view"), view}})
        .value(QLatin1String("rows"))
        .toArray();
}

QJsonArray ProgramDriver::messageBoxes() {
    return send({{QStringLiteral("cmd"), QStringLiteral("messageBoxes")}})
        .value(QLatin1String("messageBoxes"))
        .toArray();
}

QJsonObject ProgramDriver::answer(const QString &button, const QString &text) {
    QJsonObject request{{QStringLiteral("cmd"), QStringLiteral("answer")},
                        {QStringLiteral("button"), button}};
    // An empty text is left out, as in trigger.
    if (!text.isEmpty()) request.insert(QStringLiteral("text"), text);
    return send(request);
}

QJsonObject ProgramDriver::screenshot(const QString &window, const QString &path) {
    return send({{QStringLiteral("cmd"), QStringLiteral("screenshot")},
                 {QStringLiteral("window"), window},
                 {QStringLiteral("path"), path}});
}

bool ProgramDriver::resetLongestStall() {
    // True only when the program answered with ok.
    return send({{QStringLiteral("cmd"), QStringLiteral("stall")}, {QStringLiteral("reset"), true}})
        .value(QLatin1String("ok"))
        .toBool();
}

double ProgramDriver::longestStallMs() {
    const QJsonObject reply = send({{QStringLiteral("cmd"), QStringLiteral("stall")}});
    // -1 tells a failed request apart from a real stall of 0 ms.
    return reply.value(QLatin1String("ok")).toBool() ? reply.value(QLatin1String("longestMs")).toDouble()
                                                     : -1;
}

QString ProgramDriver::output() const {
    QFile file(root_.filePath(kLogFile));
    // Empty when no log exists yet, as before the first start.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
