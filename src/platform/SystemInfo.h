#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

// Facts about the machine, read from /etc/os-release, /proc, /sys, getifaddrs, the X11 screen-saver
// extension or the session bus. Each fact is read anew on every call.
class SystemInfo {
public:
    // From /etc/os-release (or /usr/lib/os-release): NAME ("Linux" when missing) and VERSION_ID (may be
    // empty).
    static QString operatingSystemName();
    static QString operatingSystemVersion();

    static int processorCount();
    // The "model name" of /proc/cpuinfo; the processor architecture when the kernel gives none.
    static QString processorName();
    // The highest clock of the first processor in hertz, or its current clock; 0 when unknown.
    static double processorSpeedHz();
    static quint64 physicalMemoryBytes(); // 0 when unknown
    // The numeric ID of the user running the program.
    static uint userID();

    // Seconds since the last keyboard or mouse input, from the X server's screen-saver extension or
    // the desktop's idle monitor on the session bus; nullopt when neither answers.
    static std::optional<double> idleSeconds();

    // The interface of the IPv4 default route (the lowest metric wins); empty when there is none.
    static QString primaryInterface();
    // The dotted IPv4 address of the primary interface: an interface that is up, not loopback, has a
    // broadcast address and is not link-local (169.254/16). Empty when there is none.
    static QString primaryIPv4Address();
    // The six-byte hardware address that fingerprints this machine: the primary interface's when it has
    // a non-zero one, otherwise that of the first other interface, in name order, that has one. Empty
    // when no interface has one.
    static QByteArray ethernetAddress();

    // Parsers of the files above, separate so that they can be fed samples.
    static QMap<QString, QString> parseOSRelease(const QByteArray &text);
    static QString parseDefaultRouteInterface(const QByteArray &routeTable); // /proc/net/route
    static QByteArray parseHardwareAddress(const QByteArray &text); // "02:fc:00:00:00:01"; zero: empty
    static QString chooseHardwareInterface(const QString &primary,
                                           const QMap<QString, QByteArray> &addresses);
    static QString parseCpuInfoField(const QByteArray &cpuinfo, const QByteArray &field); // first processor
    static quint64 parseMemTotal(const QByteArray &meminfo);                              // bytes; 0 unknown
};
