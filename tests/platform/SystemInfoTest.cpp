/*
 * Checks SystemInfo in two ways: parsers get fixed text with known answers, and live readings are
 * compared with what shell tools such as sh and ip report on the same host. The run helper gives
 * nullopt for any tool that cannot finish cleanly, so live tests skip or accept hosts without that
 * tool instead of failing. The fixed cases set the edge behaviour: quoting and escapes, ignored or
 * malformed lines, which route wins, and which interface is used when the primary one has no
 * hardware address.
 */
#include "platform/SystemInfo.h"
#include "support/EventWait.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {
// Output of a system tool, for checking our readings against an independent one; nullopt when it cannot run.
std::optional<QString> run(const QString &program, const QStringList &args) {
    QProcess p;
    p.start(program, args);
    // A time-out, a crash or a nonzero exit all count as "cannot run". A tool that exists but
    // fails, such as sourcing an absent /etc/os-release, then leads to a skip rather than a
    // comparison against partial output.
    if (!p.waitForFinished(kEventWaitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The header row of the kernel's IPv4 route table, which every table case starts with. The
// header-only case expects no interface, so the header must never be taken for a route.
const QByteArray kRouteHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT              \n";
} // namespace

// Sourcing the file in a real shell resolves quoting and escapes exactly as the shell does. NAME
// and VERSION_ID are then printed on two lines for comparison.
TEST(SystemInfo, ReadsTheOperatingSystemAsTheShellDoes) {
    const auto shell = run(QStringLiteral("sh"),
                           {QStringLiteral("-c"), QStringLiteral(". /etc/os-release && printf '%s\\n%s' "
                                                                 "\"$NAME\" \"$VERSION_ID\"")});
    if (!shell) GTEST_SKIP() << "/etc/os-release cannot be sourced here";
    const QStringList lines = shell->split(QLatin1Char('\n'));
    // printf adds no final newline, so there is no empty third element. A newline inside NAME
    // would give more than two lines and fail here.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(SystemInfo::operatingSystemName(), lines[0]);
    EXPECT_EQ(SystemInfo::operatingSystemVersion(), lines[1]);
}

// Covers each quoting form: double quotes are stripped, an unquoted value is kept as is, single
// quotes keep inner double quotes literally, and backslash escapes work inside double quotes.
TEST(SystemInfo, ParsesOSReleaseQuoting) {
    const QMap<QString, QString> v = SystemInfo::parseOSRelease("# comment\n"
                                                                "NAME=\"Debian GNU/Linux\"\n"
                                                                "\n"
                                                                "VERSION_ID=12\n"
                                                                "PRETTY_NAME='Single \"quoted\"'\n"
                                                                "VARIANT=\"say \\\"hi\\\" \\\\ \\$HOME\"\n"
                                                                "no equals sign\n"
                                                                "EMPTY=\n");
    EXPECT_EQ(v.value("NAME"), QStringLiteral("Debian GNU/Linux"));
    EXPECT_EQ(v.value("VERSION_ID"), QStringLiteral("12"));
    EXPECT_EQ(v.value("PRETTY_NAME"), QStringLiteral("Single \"quoted\""));
    // Each backslash pair in the file collapses to its second character, which gives the quote,
    // the single backslash and the literal $, and $HOME is not expanded.
    EXPECT_EQ(v.value("VARIANT"), QStringLiteral("say \"hi\" \\ $HOME"));
    // An empty assignment still defines its key, with an empty value.
    EXPECT_TRUE(v.contains("EMPTY"));
    // Five keys in all, because the comment, the blank line and the line without '=' add nothing.
    EXPECT_EQ(v.size(), 5);
}

TEST(SystemInfo, FindsTheDefaultRouteInterface) {
    // The rows differ in the Flags column (0003 chosen, 0002 not) and in the Metric column (100
    // beats 600). The garbage case is not tab-separated and ends in control bytes, and it must
    // yield an empty name.
    const struct {
        const char *name;
        QByteArray table;
        const char *interface;
    } cases[] = {
        {"one default",
         kRouteHeader + "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                        "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         "eth0"},
        {"lowest metric wins",
         kRouteHeader + "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                        "enp3s0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         "enp3s0"},
        {"a route that is not up",
         kRouteHeader + "eth1\t00000000\t0100000A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", ""},
        {"no default route", kRouteHeader + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         ""},
        {"header only", kRouteHeader, ""},
        {"garbage", "eth0 00000000 zz\n\x01\x02", ""},
    };
    for (const auto &c : cases) {
        // All cases share one EXPECT, so the trace labels any failure with its case name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemInfo::parseDefaultRouteInterface(c.table), QString::fromLatin1(c.interface));
    }
}

TEST(SystemInfo, PrimaryInterfaceAndAddressMatchTheRoutingTool) {
    const auto route = run(QStringLiteral("ip"), {QStringLiteral("-4"), QStringLiteral("route"),
                                                  QStringLiteral("show"), QStringLiteral("default")});
    if (!route) GTEST_SKIP() << "ip(8) is not available";
    const QString primary = SystemInfo::primaryInterface();
    // Takes the word after the first "dev" in ip's output. If there is no default route, both
    // readings must be empty.
    const QRegularExpressionMatch dev = QRegularExpression(QStringLiteral("\\bdev (\\S+)")).match(*route);
    if (!dev.hasMatch()) {
        EXPECT_TRUE(primary.isEmpty());
        EXPECT_TRUE(SystemInfo::primaryIPv4Address().isEmpty());
        return;
    }
    EXPECT_EQ(primary, dev.captured(1));
    const QString address = SystemInfo::primaryIPv4Address();
    const auto addr =
        run(QStringLiteral("ip"), {QStringLiteral("-4"), QStringLiteral("-o"), QStringLiteral("addr"),
                                   QStringLiteral("show"), QStringLiteral("dev"), primary});
    ASSERT_TRUE(addr);
    if (addr->contains(QStringLiteral(" brd "))) {
        EXPECT_TRUE(addr->contains(QStringLiteral("inet ") + address + QLatin1Char('/')))
            << address.toStdString();
    }
}

TEST(SystemInfo, ChoosesAStableHardwareAddress) {
    const struct {
        const char *text;
        QByteArray bytes;
    } parsed[] = {
        {"02:fc:00:00:00:01\n", QByteArray("\x02\xfc\x00\x00\x00\x01", 6)},
        {"AA:BB:CC:DD:EE:FF", QByteArray("\xaa\xbb\xcc\xdd\xee\xff", 6)},
        {"00:00:00:00:00:00", QByteArray()}, // loopback and tunnels
        {"02:fc:00:00:00", QByteArray()},
        {"02:fc:00:00:00:1", QByteArray()},
        {"zz:fc:00:00:00:01", QByteArray()},
        {"", QByteArray()},
    };
    // Only six colon-separated two-digit hex octets parse, in either letter case and with a
    // trailing newline allowed, as read from sysfs. An address of all zeros, five octets, a
    // one-digit octet, a non-hex octet or empty text each give an empty array.
    for (const auto &c : parsed) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SystemInfo::parseHardwareAddress(c.text), c.bytes);
    }

    // Every interface gets the same bytes, so the choice depends only on the names and the primary
    // interface.
    const QByteArray mac(6, '\x11');
    const struct {
        const char *name;
        const char *primary;
        QMap<QString, QByteArray> addresses;
        const char *chosen;
    } choices[] = {
        {"the primary interface", "wlan0", {{"eth0", mac}, {"wlan0", mac}}, "wlan0"},
        {"primary without one: first by name",
         "tun0",
         {{"lo", mac}, {"enp3s0", mac}, {"eth0", mac}},
         "enp3s0"},
        {"no primary", "", {{"wlan0", mac}, {"eth1", mac}}, "eth1"},
        {"only loopback", "", {{"lo", mac}}, ""},
        {"nothing", "eth0", {}, ""},
    };
    // The primary interface wins when it has an address. Otherwise the choice is the
    // alphabetically first name other than lo: enp3s0 sorts before eth0, and eth1 before wlan0. A
    // map holding only lo, or an empty map, gives no interface.
    for (const auto &c : choices) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SystemInfo::chooseHardwareInterface(QString::fromLatin1(c.primary), c.addresses),
                  QString::fromLatin1(c.chosen));
    }

    // The live reading must be empty or six bytes. When the primary interface's own sysfs address
    // parses, it must be the address chosen.
    const QByteArray real = SystemInfo::ethernetAddress();
    EXPECT_TRUE(real.isEmpty() || real.size() == 6);
    const QString primary = SystemInfo::primaryInterface();
    QFile file(QStringLiteral("/sys/class/net/%1/address").arg(primary));
    // The emptiness check comes first, so the path built from an empty name is never opened.
    if (!primary.isEmpty() && file.open(QIODevice::ReadOnly)) {
        const QByteArray own = SystemInfo::parseHardwareAddress(file.readAll());
        if (!own.isEmpty()) {
            EXPECT_EQ(real, own);
        }
    }
}

TEST(SystemInfo, ReadsProcessorAndMemory) {
    EXPECT_GE(SystemInfo::processorCount(), 1);
    EXPECT_FALSE(SystemInfo::processorName().isEmpty());
    // A reading of 0 passes, so the test does not require a speed.
    EXPECT_GE(SystemInfo::processorSpeedHz(), 0.0);
    // The kernel's total RAM, as sysconf counts it.
    EXPECT_EQ(SystemInfo::physicalMemoryBytes(),
              static_cast<quint64>(sysconf(_SC_PHYS_PAGES)) * static_cast<quint64>(sysconf(_SC_PAGESIZE)));

    const QByteArray cpuinfo = "processor\t: 0\nmodel name\t: First CPU @ 2.60GHz\ncpu MHz\t\t: 2600.000\n\n"
                               "processor\t: 1\nmodel name\t: Second\n";
    // Only the first processor block counts, so "Second" is never returned. A field that is absent
    // gives a null string.
    EXPECT_EQ(SystemInfo::parseCpuInfoField(cpuinfo, "model name"), QStringLiteral("First CPU @ 2.60GHz"));
    EXPECT_EQ(SystemInfo::parseCpuInfoField(cpuinfo, "cpu MHz"), QStringLiteral("2600.000"));
    EXPECT_EQ(SystemInfo::parseCpuInfoField(cpuinfo, "flags"), QString());
    // The kB value is multiplied by 1024: 24682192 kB becomes 25274564608 bytes.
    EXPECT_EQ(SystemInfo::parseMemTotal("MemTotal:       24682192 kB\nMemFree: 1 kB\n"), 24682192ull * 1024);
    // A missing MemTotal line gives 0, and so does a value that is not a number.
    EXPECT_EQ(SystemInfo::parseMemTotal("MemFree: 1 kB\n"), 0u);
    EXPECT_EQ(SystemInfo::parseMemTotal("MemTotal: lots kB\n"), 0u);
}

// The environment decides which source must answer. With DISPLAY set, the X server must report a
// non-negative time. With none of DISPLAY, the session bus or WAYLAND_DISPLAY set, there is no
// source and the result must be nullopt. Otherwise the test skips.
TEST(SystemInfo, IdleSecondsComeFromTheDisplayOrNowhere) {
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        const std::optional<double> idle = SystemInfo::idleSeconds();
        ASSERT_TRUE(idle.has_value()) << "the X server at DISPLAY answers no idle time";
        EXPECT_GE(*idle, 0.0);
    } else if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") &&
               qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        EXPECT_FALSE(SystemInfo::idleSeconds().has_value());
    } else {
        GTEST_SKIP() << "idle time here comes from the desktop's session bus";
    }
}
