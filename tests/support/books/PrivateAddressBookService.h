#pragma once

#include <QByteArray>
#include <QList>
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
    // SIGSTOP and SIGCONT of the daemons that list the address books and open them: they keep their
    // places on the bus but answer nothing while frozen. False when they are not running.
    bool freeze();
    void thaw();

private:
    pid_t daemonOf(const QString &busName) const;

    QTemporaryDir dir_;
    QString busAddress_;
    QByteArray savedBus_;
    pid_t bus_ = -1;
    QList<pid_t> frozen_;
    GDBusConnection *connection_ = nullptr;
};
