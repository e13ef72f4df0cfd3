#pragma once

#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QList>
#include <QRandomGenerator>
#include <QTcpServer>
#include <cstdint>

// Ports a test picks for itself. The kernel hands out the ports of its ephemeral range to every socket
// bound to port 0 and to every outgoing connection, so a port of that range a test found free can go to a
// connection of a test running beside it before the test binds it. Outside that range a port is only
// taken by a program that names it: picked at random from thousands, two tests rarely try the same one,
// and a test that lost one tries another.
namespace testports {

struct Range {
    int first;
    int last;
};

// Clear of the low ports tests and the program name themselves (base ports, the first voice port).
inline constexpr int kLowest = 10000;

// The ports outside the kernel's ephemeral range: the wider gap, below it or above it.
inline Range pickable() {
    int low = 32768, high = 60999;
    QFile file(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (file.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        bool lowOk = false, highOk = false;
        const int l = fields.value(0).toInt(&lowOk), h = fields.value(1).toInt(&highOk);
        if (lowOk && highOk && l <= h) low = l, high = h;
    }
    const Range below{kLowest, low - 1}, above{high + 1, 65534};
    const Range wider = below.last - below.first >= above.last - above.first ? below : above;
    // An ephemeral range that leaves no room: the ports above the lowest, still tried one by one.
    return wider.last - wider.first >= 100 ? wider : Range{kLowest, 65534};
}

// A random port outside the ephemeral range; an even one, with its odd neighbour, when asked.
inline uint16_t candidate(bool even = false) {
    const Range range = pickable();
    const int port = QRandomGenerator::global()->bounded(range.first, range.last);
    return uint16_t(even ? port & ~1 : port);
}

// How many ports a test tries before it gives up: far more than parallel tests could take at once.
inline constexpr int kAttempts = 50;

// A base port for the program, whose peer listener takes the port after it: that port was free on
// the host a moment ago. 0 when none was found.
inline uint16_t freeBasePort(const QHostAddress &host) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const uint16_t base = candidate();
        QTcpServer probe;
        if (probe.listen(host, uint16_t(base + 1))) return base;
    }
    return 0;
}

} // namespace testports
