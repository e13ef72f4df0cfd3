/*
 * Runs a private dbus-daemon as a system bus and an Avahi daemon on it, each as a child process
 * from soundserver::spawn, and points this process's DBUS_SYSTEM_BUS_ADDRESS at that bus from
 * construction to destruction. start brings up the bus once, then the daemon, and checks each with
 * a dbus-send call. stop, freeze and thaw act only on the daemon, and answers() is false while it
 * is stopped or frozen.
 */
#include "support/PrivateMdnsDaemon.h"
#include "support/EventWait.h"

#include "support/SoundServer.h"

#include <QFile>
#include <QTest>
#include <csignal>
#include <sys/wait.h>

// savedBus_ is read before the overwrite below, so the destructor can put back the earlier value,
// or unset the variable when it had none.
PrivateMdnsDaemon::PrivateMdnsDaemon()
    : busAddress_(QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("bus")))
    , savedBus_(qgetenv("DBUS_SYSTEM_BUS_ADDRESS")) {
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress_.toUtf8());
}

PrivateMdnsDaemon::~PrivateMdnsDaemon() {
    stop();
    soundserver::end(bus_);
    if (savedBus_.isNull())
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    else
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", savedBus_);
}

bool PrivateMdnsDaemon::start() {
    // The bus is spawned only once; a stop keeps it, and a later start reuses it.
    if (bus_ <= 0) {
        bus_ = soundserver::spawn(
            {"dbus-daemon", "--system", "--address=" + busAddress_, "--nofork", "--nopidfile"});
        const auto busAnswers = [&] {
            bool ok = false;
            soundserver::run({"dbus-send", "--bus=" + busAddress_, "--print-reply",
                              "--dest=org.freedesktop.DBus", "/", "org.freedesktop.DBus.GetId"},
                             &ok);
            return ok;
        };
        if (bus_ <= 0 || !QTest::qWaitFor(busAnswers, kEventWaitMs)) return false;
    }
    // With a daemon already running, start reports whether it answers rather than spawning a
    // second one.
    if (daemon_ > 0) return answers();
    // The shared daemon's own way of starting, from the script that starts it.
    daemon_ = soundserver::spawn(
        {"bash", "-c", R"(. "$0" && exec >"$1" 2>&1 && _svc_avahi_conf >"$2" && _svc_exec_avahi "$2")",
         QStringLiteral(ORVO_SOURCE_DIR "/scripts/test-services.sh"),
         dir_.filePath(QStringLiteral("avahi.log")), dir_.filePath(QStringLiteral("avahi.conf"))},
        {"DBUS_SYSTEM_BUS_ADDRESS=" + busAddress_});
    if (daemon_ > 0 && QTest::qWaitFor([&] { return answers(); }, kEventWaitMs)) return true;
    // A daemon that never answered is ended, so the next start spawns afresh.
    stop();
    return false;
}

void PrivateMdnsDaemon::stop() {
    // Thawing first clears frozen_, so answers() after a later start is not held at false.
    thaw();
    soundserver::end(daemon_);
}

void PrivateMdnsDaemon::freeze() {
    if (daemon_ > 0 && !frozen_) ::kill(daemon_, SIGSTOP);
    // frozen_ becomes true only while a daemon exists; freezing with none leaves it false.
    frozen_ = daemon_ > 0;
}

void PrivateMdnsDaemon::thaw() {
    if (daemon_ > 0 && frozen_) ::kill(daemon_, SIGCONT);
    frozen_ = false;
}

bool PrivateMdnsDaemon::answers() const {
    // A stopped or frozen daemon is reported at once, without calling dbus-send.
    if (daemon_ <= 0 || frozen_) return false;
    bool ok = false;
    soundserver::run({"dbus-send", "--bus=" + busAddress_, "--print-reply", "--dest=org.freedesktop.Avahi",
                      "/", "org.freedesktop.Avahi.Server.GetVersionString"},
                     &ok);
    return ok;
}

QString PrivateMdnsDaemon::log() const {
    QFile file(dir_.filePath(QStringLiteral("avahi.log")));
    // An empty text comes back while the log has not been written.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
