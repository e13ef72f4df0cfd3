#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <sys/types.h>

// An mDNS daemon of the test's own, on a system bus of its own, started as scripts/test starts the
// shared one (in namespaces of its own, IPv4 and IPv6): the test can stop it, bring it back and freeze
// it without touching the daemon other tests share. While it lives, this process's system bus
// (DBUS_SYSTEM_BUS_ADDRESS, which the programs it starts inherit) is its bus.
class PrivateMdnsDaemon {
public:
    PrivateMdnsDaemon();
    ~PrivateMdnsDaemon();
    PrivateMdnsDaemon(const PrivateMdnsDaemon &) = delete;
    PrivateMdnsDaemon &operator=(const PrivateMdnsDaemon &) = delete;

    // Starts the daemon (and, the first time, its bus) and waits until it answers. False where a
    // second daemon cannot run (no mount namespace of its own: it would share the shared one's files).
    bool start();
    // The daemon leaves the bus and ends; the bus stays.
    void stop();
    // SIGSTOP and SIGCONT: the daemon keeps its place on the bus but answers nothing while frozen.
    void freeze();
    void thaw();
    bool answers() const;
    QString log() const;

private:
    QTemporaryDir dir_;
    QString busAddress_;
    QByteArray savedBus_;
    pid_t bus_ = -1;
    pid_t daemon_ = -1;
    bool frozen_ = false;
};
