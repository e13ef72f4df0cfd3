#include "support/PrivateSoundServer.h"

#include <QTest>
#include <csignal>

PrivateSoundServer::PrivateSoundServer() {
    socket_ = dir_.filePath(QStringLiteral("native"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), dir_.filePath(QStringLiteral("rt")));
    env.insert(QStringLiteral("HOME"), dir_.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
    // No session bus: the bus name is one per bus, and the shared server (or another private one)
    // holds it. Without DISPLAY, libdbus does not go looking for a bus through the X server either.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
               QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("no-bus")));
    env.remove(QStringLiteral("DISPLAY"));
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

PrivateSoundServer::~PrivateSoundServer() {
    stop();
}

bool PrivateSoundServer::start(const QStringList &extraModules) {
    QStringList args = {"--daemonize=no",
                        "--exit-idle-time=-1",
                        "-n",
                        "--use-pid-file=no",
                        "--log-target=stderr",
                        "--log-level=error",
                        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
                        "--load=module-null-sink sink_name=privsink",
                        "--load=module-null-source source_name=privmic"};
    for (const QString &module : extraModules)
        args << "--load=" + module;
    process_.start(QStringLiteral("pulseaudio"), args);
    return process_.waitForStarted(3000) && QTest::qWaitFor([&] { return answers(); }, 5000);
}

void PrivateSoundServer::stop() {
    if (process_.state() == QProcess::NotRunning) return;
    thaw();
    process_.kill();
    process_.waitForFinished(3000);
}

void PrivateSoundServer::freeze() {
    if (process_.state() == QProcess::NotRunning || frozen_.exchange(true)) return;
    ::kill(static_cast<pid_t>(process_.processId()), SIGSTOP);
}

void PrivateSoundServer::thaw() {
    if (frozen_.exchange(false)) ::kill(static_cast<pid_t>(process_.processId()), SIGCONT);
}

bool PrivateSoundServer::answers() const {
    QProcess p;
    p.start(QStringLiteral("pactl"), {"-s", address(), "info"});
    return p.waitForFinished(3000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
