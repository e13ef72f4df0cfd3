// GLib first: its headers use names that Qt's keywords would rewrite.
#include "support/EventWait.h"
#include <gio/gio.h>

#include "support/books/PrivateAddressBookService.h"

#include "support/SoundServer.h"

#include <QDir>
#include <QTest>
#include <csignal>
#include <sys/wait.h>

namespace {
const QString kRegistryName = QStringLiteral("org.gnome.evolution.dataserver.Sources5");
const QString kBookFactoryName = QStringLiteral("org.gnome.evolution.dataserver.AddressBook10");
} // namespace

PrivateAddressBookService::PrivateAddressBookService()
    : busAddress_(QStringLiteral("unix:path=") + dir_.filePath(QStringLiteral("bus")))
    , savedBus_(qgetenv("DBUS_SESSION_BUS_ADDRESS")) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress_.toUtf8());
}

PrivateAddressBookService::~PrivateAddressBookService() {
    thaw();
    // Reads that ended let their connection go on the next turn of the event loop; the next test's
    // bus is another, which GLib reaches only once the last user of this one is gone.
    QTest::qWait(50);
    // The daemons the bus started are no children of ours; they leave when asked.
    for (const QString &name : {kBookFactoryName, kRegistryName})
        if (const pid_t daemon = daemonOf(name); daemon > 0) ::kill(daemon, SIGTERM);
    soundserver::end(bus_);
    if (connection_) g_object_unref(connection_);
    if (savedBus_.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus_);
}

bool PrivateAddressBookService::start() {
    QStringList environment;
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "HOME"}) {
        const QString folder = dir_.filePath(QString::fromLatin1(name));
        QDir().mkpath(folder);
        environment << QString::fromLatin1(name) + QLatin1Char('=') + folder;
    }
    environment << QStringLiteral("GSETTINGS_BACKEND=memory");
    // Daemons started by the bus get the bus's own environment.
    bus_ = soundserver::spawn(
        {"dbus-daemon", "--session", "--address=" + busAddress_, "--nofork", "--nopidfile"}, environment);
    const auto busAnswers = [&] {
        bool ok = false;
        soundserver::run({"dbus-send", "--bus=" + busAddress_, "--print-reply", "--dest=org.freedesktop.DBus",
                          "/", "org.freedesktop.DBus.GetId"},
                         &ok);
        return ok;
    };
    if (bus_ <= 0 || !QTest::qWaitFor(busAnswers, kEventWaitMs)) return false;
    // GLib's shared connection to this bus would end the process when the bus goes at the end of the test.
    connection_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!connection_) return false;
    g_dbus_connection_set_exit_on_close(connection_, FALSE);
    return true;
}

pid_t PrivateAddressBookService::daemonOf(const QString &busName) const {
    if (bus_ <= 0) return -1;
    bool ok = false;
    const QString reply =
        soundserver::run({"dbus-send", "--bus=" + busAddress_, "--print-reply", "--dest=org.freedesktop.DBus",
                          "/", "org.freedesktop.DBus.GetConnectionUnixProcessID", "string:" + busName},
                         &ok);
    // The reply's last word is the number.
    return ok ? reply.section(QLatin1Char(' '), -1).toInt() : -1;
}

bool PrivateAddressBookService::freeze() {
    for (const QString &name : {kRegistryName, kBookFactoryName}) {
        const pid_t daemon = daemonOf(name);
        if (daemon <= 0) return false;
        ::kill(daemon, SIGSTOP);
        frozen_ << daemon;
    }
    return true;
}

void PrivateAddressBookService::thaw() {
    for (const pid_t daemon : std::as_const(frozen_))
        ::kill(daemon, SIGCONT);
    frozen_.clear();
}
