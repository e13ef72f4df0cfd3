#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

typedef struct _GDBusConnection GDBusConnection;

// The desktop's address-book service (evolution-data-server) of the test's own: a session bus of its own
// whose folders (data, configuration, cache) are in a temporary folder, where the bus starts the
// service's daemons on first use. The test can freeze the daemons without touching what other tests
// share. While it lives, this process's session bus (DBUS_SESSION_BUS_ADDRESS) is its bus.
class PrivateAddressBookService {
public:
    PrivateAddressBookService();
    ~PrivateAddressBookService();
    PrivateAddressBookService(const PrivateAddressBookService &) = delete;
    PrivateAddressBookService &operator=(const PrivateAddressBookService &) = delete;

    // Starts the bus and waits until it answers; false when it does not.
    bool start();
    // SIGSTOP and SIGCONT of the daemon that lists the address books: it keeps its place on the bus but
    // answers nothing while frozen. False when it is not running.
    bool freezeRegistry();
    void thaw();

private:
    pid_t daemonOf(const QString &busName) const;

    QTemporaryDir dir_;
    QString busAddress_;
    QByteArray savedBus_;
    pid_t bus_ = -1;
    pid_t frozen_ = -1;
    GDBusConnection *connection_ = nullptr;
};
