/*
 * Gathers facts about the machine from system files, getifaddrs, the X screen-saver extension and
 * a session-bus idle monitor. Every public getter reads its source again on each call and hands
 * the raw bytes to a matching static parse function. Those parse functions take no input other
 * than their argument, so they work on sample text too. idleSeconds picks its source by session
 * type. The network getters share primaryInterface, which is read from the kernel's route table.
 */
#include "platform/SystemInfo.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSysInfo>
#include <QThread>
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

// X11 headers last: their macros (Bool, Status, None) clash with Qt's names.
#if __has_include(<X11/extensions/scrnsaver.h>)
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
// Set only when the screen-saver header exists. Without it, x11IdleSeconds always gives nullopt.
#define ORVO_HAVE_XSS 1
#endif

namespace {
// A file that cannot be opened gives an empty array, which the parsers turn into "unknown".
QByteArray readFile(const QString &path) {
    QFile file(path);
    // /proc and /sys files report a size of 0 or 4096: read to the end, but never more than 1 MiB.
    return file.open(QIODevice::ReadOnly) ? file.read(1 << 20) : QByteArray();
}

// The copy under /usr/lib is read when the /etc copy is missing or empty.
QMap<QString, QString> osRelease() {
    QByteArray text = readFile(QStringLiteral("/etc/os-release"));
    if (text.isEmpty()) text = readFile(QStringLiteral("/usr/lib/os-release"));
    return SystemInfo::parseOSRelease(text);
}

// Opens a display connection of its own on each call; the unique_ptr closes it on every return.
// The extension reports milliseconds, so an idle value of 4500 becomes 4.5 seconds.
std::optional<double> x11IdleSeconds() {
#ifdef ORVO_HAVE_XSS
    if (qEnvironmentVariableIsEmpty("DISPLAY")) return std::nullopt;
    struct DisplayCloser {
        void operator()(Display *d) const { XCloseDisplay(d); }
    };
    std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) return std::nullopt;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(display.get(), &eventBase, &errorBase)) return std::nullopt;
    struct InfoFree {
        void operator()(XScreenSaverInfo *i) const { XFree(i); }
    };
    std::unique_ptr<XScreenSaverInfo, InfoFree> info(XScreenSaverAllocInfo());
    if (!info || !XScreenSaverQueryInfo(display.get(), DefaultRootWindow(display.get()), info.get()))
        return std::nullopt;
    return info->idle / 1000.0;
#else
    return std::nullopt;
#endif
}

// Asks the compositor's idle monitor for the idle time in milliseconds. Auto-start is off, so the
// call never launches the service. An error, a time-out, a reply with other than exactly one
// argument, or a value that is not a number gives nullopt.
std::optional<double> sessionBusIdleSeconds() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("/org/gnome/Mutter/IdleMonitor/Core"),
        QStringLiteral("org.gnome.Mutter.IdleMonitor"), QStringLiteral("GetIdletime"));
    call.setAutoStartService(false);
    // Asked every few seconds from the main thread: answer fast or not at all.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 500);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return std::nullopt;
    bool ok = false;
    const qulonglong ms = reply.arguments().first().toULongLong(&ok);
    return ok ? std::optional<double>(ms / 1000.0) : std::nullopt;
}

// Lists each directory under /sys/class/net and keeps only those interfaces whose address file
// parses to six non-zero bytes, keyed by interface name.
QMap<QString, QByteArray> hardwareAddresses() {
    QMap<QString, QByteArray> addresses;
    const QStringList names =
        QDir(QStringLiteral("/sys/class/net")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QByteArray mac =
            SystemInfo::parseHardwareAddress(readFile(QStringLiteral("/sys/class/net/%1/address").arg(name)));
        if (!mac.isEmpty()) addresses.insert(name, mac);
    }
    return addresses;
}
} // namespace

QString SystemInfo::operatingSystemName() {
    const QString name = osRelease().value(QStringLiteral("NAME"));
    return name.isEmpty() ? QStringLiteral("Linux") : name;
}

QString SystemInfo::operatingSystemVersion() {
    return osRelease().value(QStringLiteral("VERSION_ID"));
}

int SystemInfo::processorCount() {
    return QThread::idealThreadCount();
}

// Falls back to the architecture Qt reports when /proc/cpuinfo has no model name for the first
// processor.
QString SystemInfo::processorName() {
    const QString name = parseCpuInfoField(readFile(QStringLiteral("/proc/cpuinfo")), "model name");
    return name.isEmpty() ? QSysInfo::currentCpuArchitecture() : name;
}

// cpuinfo_max_freq is in kHz, so "3600000" gives 3.6e9 Hz. Without it, the "cpu MHz" field is
// used, so "2400.000" gives 2.4e9. A zero, a negative or an unparsable value falls through to 0.
double SystemInfo::processorSpeedHz() {
    bool ok = false;
    const double khz = readFile(QStringLiteral("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"))
                           .trimmed()
                           .toDouble(&ok);
    if (ok && khz > 0) return khz * 1000.0;
    const double mhz = parseCpuInfoField(readFile(QStringLiteral("/proc/cpuinfo")), "cpu MHz").toDouble(&ok);
    return ok && mhz > 0 ? mhz * 1.0e6 : 0.0;
}

quint64 SystemInfo::physicalMemoryBytes() {
    return parseMemTotal(readFile(QStringLiteral("/proc/meminfo")));
}

// Under X11 only, or when the compositor does not answer, the X server comes next, and the session
// bus gets one last try.
std::optional<double> SystemInfo::idleSeconds() {
    // Under Wayland the X server only sees input to X clients, so ask the compositor first there.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        if (auto seconds = sessionBusIdleSeconds()) return seconds;
    }
    if (auto seconds = x11IdleSeconds()) return seconds;
    return sessionBusIdleSeconds();
}

uint SystemInfo::userID() {
    return ::getuid();
}

QString SystemInfo::primaryInterface() {
    return parseDefaultRouteInterface(readFile(QStringLiteral("/proc/net/route")));
}

// getifaddrs lists one entry per address, so an interface can appear several times. The first IPv4
// entry of the primary interface that passes every filter wins. The guard frees the list on each
// return.
QString SystemInfo::primaryIPv4Address() {
    const QString primary = primaryInterface();
    if (primary.isEmpty()) return QString();
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0) return QString();
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> guard(list, &freeifaddrs);
    for (const ifaddrs *ifa = list; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_addr || ifa->ifa_addr->sa_family != AF_INET) continue;
        if (!(ifa->ifa_flags & IFF_UP) || (ifa->ifa_flags & IFF_LOOPBACK) ||
            !(ifa->ifa_flags & IFF_BROADCAST) || !ifa->ifa_broadaddr)
            continue;
        const QHostAddress address(ifa->ifa_addr);
        if (address.isInSubnet(QHostAddress(QStringLiteral("169.254.0.0")), 16)) continue;
        if (QString::fromLocal8Bit(ifa->ifa_name) == primary) return address.toString();
    }
    return QString();
}

QByteArray SystemInfo::ethernetAddress() {
    const QMap<QString, QByteArray> addresses = hardwareAddresses();
    return addresses.value(chooseHardwareInterface(primaryInterface(), addresses));
}

// Each line is trimmed. Blank lines, comments and lines without a key before '=' are skipped. A
// later duplicate key replaces an earlier one. Only matching outer quotes are stripped, so
// VERSION_ID="22.04" gives 22.04. A single-quoted value is kept as written, and an unmatched quote
// stays in the value.
QMap<QString, QString> SystemInfo::parseOSRelease(const QByteArray &text) {
    QMap<QString, QString> values;
    for (const QByteArray &rawLine : text.split('\n')) {
        const QByteArray line = rawLine.trimmed();
        const qsizetype eq = line.indexOf('=');
        if (line.isEmpty() || line.startsWith('#') || eq <= 0) continue;
        const QString key = QString::fromUtf8(line.left(eq));
        QByteArray value = line.mid(eq + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            const bool doubleQuoted = value.front() == '"';
            value = value.mid(1, value.size() - 2);
            if (doubleQuoted) {
                // Shell-style escapes: \" \\ \$ \` stand for the character itself.
                QByteArray unescaped;
                for (qsizetype i = 0; i < value.size(); ++i) {
                    // A backslash before one of the four escapable characters is dropped, so a\"b
                    // becomes a"b. Any other backslash, as in a\nb, stays literally.
                    if (value[i] == '\\' && i + 1 < value.size() &&
                        QByteArray("\"\\$`").contains(value[i + 1]))
                        ++i;
                    unescaped.append(value[i]);
                }
                value = unescaped;
            }
        }
        values.insert(key, QString::fromUtf8(value));
    }
    return values;
}

// The columns are Iface, Destination, Gateway, Flags (hex), RefCnt, Use, Metric and Mask. A
// default route has destination and mask both 00000000 and the up flag set. Given eth0 at metric
// 100 and wlan0 at metric 600, eth0 wins. On equal metrics, the first row is kept.
QString SystemInfo::parseDefaultRouteInterface(const QByteArray &routeTable) {
    constexpr unsigned kRouteUp = 0x1; // RTF_UP
    QString best;
    qulonglong bestMetric = 0;
    const QList<QByteArray> lines = routeTable.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) { // the first line names the columns
        // simplified turns the tab separators into single spaces so that split yields the fields.
        const QList<QByteArray> f = lines[i].simplified().split(' ');
        if (f.size() < 8) continue;
        bool okFlags = false, okMetric = false;
        const unsigned flags = f[3].toUInt(&okFlags, 16);
        const qulonglong metric = f[6].toULongLong(&okMetric);
        if (f[1] != "00000000" || f[7] != "00000000" || !okFlags || !okMetric || !(flags & kRouteUp))
            continue;
        if (best.isEmpty() || metric < bestMetric) {
            best = QString::fromLocal8Bit(f[0]);
            bestMetric = metric;
        }
    }
    return best;
}

// Needs exactly six colon-separated parts of two hex digits each, so "02:fc:00:00:00:01\n" gives
// six bytes. A one-digit part, a wrong count or all zeros gives an empty array.
QByteArray SystemInfo::parseHardwareAddress(const QByteArray &text) {
    const QList<QByteArray> parts = text.trimmed().split(':');
    if (parts.size() != 6) return QByteArray();
    QByteArray bytes;
    for (const QByteArray &part : parts) {
        bool ok = false;
        const uint v = part.toUInt(&ok, 16);
        if (!ok || part.size() != 2) return QByteArray();
        bytes.append(static_cast<char>(v));
    }
    return bytes == QByteArray(6, '\0') ? QByteArray() : bytes;
}

// The primary interface wins when it has an address. Otherwise the first interface by name other
// than "lo" is used: with primary "wg0" missing from the map and entries "enp3s0" and "wlan0", the
// result is "enp3s0". An empty map gives an empty name.
QString SystemInfo::chooseHardwareInterface(const QString &primary,
                                            const QMap<QString, QByteArray> &addresses) {
    if (!primary.isEmpty() && !addresses.value(primary).isEmpty()) return primary;
    for (auto it = addresses.cbegin(); it != addresses.cend(); ++it) { // QMap: name order
        if (it.key() != QLatin1String("lo") && !it.value().isEmpty()) return it.key();
    }
    return QString();
}

// Reads only the first processor's block, which ends at the first blank line. The key is trimmed
// because cpuinfo pads names with tabs before the colon.
QString SystemInfo::parseCpuInfoField(const QByteArray &cpuinfo, const QByteArray &field) {
    for (const QByteArray &line : cpuinfo.split('\n')) {
        if (line.trimmed().isEmpty()) break; // the first processor's block ends here
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed() == field)
            return QString::fromUtf8(line.mid(colon + 1).trimmed());
    }
    return QString();
}

// Only the first MemTotal line counts. "MemTotal:  16318480 kB" gives 16318480 × 1024 bytes. A
// unit other than kB, or an unparsable number, gives 0.
quint64 SystemInfo::parseMemTotal(const QByteArray &meminfo) {
    for (const QByteArray &line : meminfo.split('\n')) {
        if (!line.startsWith("MemTotal:")) continue;
        const QList<QByteArray> f = line.simplified().split(' ');
        bool ok = false;
        const quint64 kib = f.size() >= 2 ? f[1].toULongLong(&ok) : 0;
        return ok && (f.size() < 3 || f[2] == "kB") ? kib * 1024 : 0;
    }
    return 0;
}
