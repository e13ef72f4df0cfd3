#include "support/PrivateSoundServer.h"
#include "support/SoundServer.h"

#include <QTest>
#include <csignal>
#include <sys/wait.h>

PrivateSoundServer::PrivateSoundServer() {
    socket_ = dir_.filePath(QStringLiteral("native"));
}

PrivateSoundServer::~PrivateSoundServer() {
    stop();
}

bool PrivateSoundServer::start(const QStringList &extraModules) {
    QStringList argv = {"pulseaudio",
                        "--daemonize=no",
                        "--exit-idle-time=-1",
                        "-n",
                        "--use-pid-file=no",
                        "--log-target=stderr",
                        "--log-level=error",
                        "--load=module-native-protocol-unix auth-anonymous=1 socket=" + socket_,
                        "--load=module-null-sink sink_name=privsink",
                        "--load=module-null-source source_name=privmic"};
    for (const QString &module : extraModules)
        argv << "--load=" + module;
    const QStringList environment = {
        "XDG_RUNTIME_DIR=" + dir_.path(), "PULSE_RUNTIME_PATH=" + dir_.filePath(QStringLiteral("rt")),
        "HOME=" + dir_.path(), "XDG_CONFIG_HOME=" + dir_.path(),
        // No session bus: the bus name is one per bus, and the shared server (or another private one)
        // holds it. Without DISPLAY, libdbus does not go looking for a bus through the X server either.
        "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir_.filePath(QStringLiteral("no-bus")),
        "DISPLAY=", "PULSE_SERVER="};
    pid_ = soundserver::spawn(argv, environment);
    // A server starting on a busy machine can take many seconds; one that never answers is given up on.
    return pid_ > 0 && QTest::qWaitFor([&] { return answers(); }, 30000);
}

void PrivateSoundServer::stop() {
    const pid_t pid = pid_.exchange(-1);
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    frozen_ = false;
    int status = 0;
    ::waitpid(pid, &status, 0);
}

void PrivateSoundServer::freeze() {
    const pid_t pid = pid_;
    if (pid > 0 && !frozen_.exchange(true)) ::kill(pid, SIGSTOP);
}

void PrivateSoundServer::thaw() {
    const pid_t pid = pid_;
    if (pid > 0 && frozen_.exchange(false)) ::kill(pid, SIGCONT);
}

bool PrivateSoundServer::answers() const {
    bool ok = false;
    soundserver::run({"pactl", "-s", address(), "info"}, &ok);
    return ok;
}
