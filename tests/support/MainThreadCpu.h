#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <unistd.h>

// The processor time the main thread of another process (a program under test) has run, in
// milliseconds: the work the thread did, which other programs of a loaded machine do not add to, unlike
// the time on the clock. Read from the scheduler's own count in nanoseconds, or where the kernel keeps
// none, from the thread's user and system time in clock ticks. -1 when the process is gone.
namespace mainthreadcpu {

inline double milliseconds(qint64 pid) {
    // The main thread's id is the process's own.
    QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(pid));
    if (schedstat.open(QIODevice::ReadOnly)) {
        bool ok = false;
        const qint64 ran = schedstat.readAll().split(' ').value(0).trimmed().toLongLong(&ok);
        if (ok) return double(ran) / 1e6;
    }
    QFile stat(QStringLiteral("/proc/%1/task/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return -1;
    const QByteArray line = stat.readAll();
    // After the name in parentheses (which may hold either), from the state on: user time is the 12th
    // field, system time the 13th.
    const qsizetype nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0) return -1;
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    if (fields.size() < 13) return -1;
    const double ticks = fields.at(11).toDouble() + fields.at(12).toDouble();
    return ticks * 1000 / double(sysconf(_SC_CLK_TCK));
}

} // namespace mainthreadcpu
