#pragma once

// What /proc tells of a process and of the machine, for the soak and the benchmarks: processor ticks of a
// process and of each of its threads, resident memory and its peak, and the load average.

#include <QDir>
#include <QFile>
#include <QString>
#include <map>
#include <unistd.h>

namespace procstat {

inline double ticksPerSecond() {
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    return ticks;
}

inline QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// user + system ticks of a stat line ("pid (name) state ..."); the name may hold spaces.
inline qint64 statTicks(const QByteArray &stat) {
    const qsizetype end = stat.lastIndexOf(')');
    if (end < 0) return -1;
    const QList<QByteArray> fields = stat.mid(end + 2).split(' ');
    // After the name: state is field 0, utime field 11, stime field 12.
    return fields.size() > 12 ? fields[11].toLongLong() + fields[12].toLongLong() : -1;
}

// All of the process's threads, those that ended included; -1 once it is gone.
inline qint64 processTicks(qint64 pid) {
    return statTicks(readAll(QStringLiteral("/proc/%1/stat").arg(pid)));
}

struct ThreadTime {
    QString name;
    qint64 ticks = 0;
};

// Every thread of the process, by thread id.
inline std::map<qint64, ThreadTime> threadTimes(qint64 pid) {
    std::map<qint64, ThreadTime> threads;
    const QString folder = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString base = folder + QLatin1Char('/') + tid;
        const qint64 ticks = statTicks(readAll(base + QStringLiteral("/stat")));
        if (ticks < 0) continue;
        threads[tid.toLongLong()] = {QString::fromUtf8(readAll(base + QStringLiteral("/comm"))).trimmed(),
                                     ticks};
    }
    return threads;
}

// A line of the process's status in MiB ("VmRSS:", "VmHWM:"); 0 when missing.
inline double statusMB(qint64 pid, const QByteArray &field) {
    for (const QByteArray &line : readAll(QStringLiteral("/proc/%1/status").arg(pid)).split('\n'))
        if (line.startsWith(field))
            return line.mid(field.size()).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

inline double residentMB(qint64 pid) {
    return statusMB(pid, "VmRSS:");
}

// The machine's load average over 1, 5 and 15 minutes, as the kernel writes it.
inline QString loadAverage() {
    const QList<QByteArray> fields = readAll(QStringLiteral("/proc/loadavg")).split(' ');
    return fields.size() >= 3 ? QString::fromLatin1(fields[0] + ' ' + fields[1] + ' ' + fields[2])
                              : QStringLiteral("?");
}

} // namespace procstat
