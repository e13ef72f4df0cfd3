#pragma once

// The test process's memory, and a program's it runs: what it holds resident (from /proc) and what its
// heap has handed out and not taken back (from the allocator). Resident figures also count what the
// allocator keeps after a free, which varies with the order of allocations from run to run; the heap's
// figure does not, so a bound on what the program holds on to is checked on it. Neither means much under
// the sanitizers (their shadow memory, their own allocator), so tests skip their bounds there.

#include "support/Sanitizers.h"

#include <QByteArray>
#include <QFile>
#include <malloc.h>

namespace processmemory {

inline bool available() {
    return !sanitizers::active();
}

// A "Vm...:" line of /proc/<process>/status, in bytes; 0 when it cannot be read.
inline qint64 statusBytes(const char *field, const QString &process = QStringLiteral("self")) {
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QByteArray name = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

inline qint64 residentBytes() {
    return statusBytes("VmRSS");
}

// The most the process has held resident since the last resetPeak (or its start).
inline qint64 peakResidentBytes() {
    return statusBytes("VmHWM");
}

// Starts the resident peak afresh from what the process holds now.
inline void resetPeak(const QString &process = QStringLiteral("self")) {
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(process));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}

// The same figures of another process, a program under test.
inline qint64 peakResidentBytesOf(qint64 pid) {
    return statusBytes("VmHWM", QString::number(pid));
}
inline void resetPeakOf(qint64 pid) {
    resetPeak(QString::number(pid));
}

// Bytes the heap has handed out and not had back, in every arena, mapped blocks included.
inline qint64 heapInUseBytes() {
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
}

} // namespace processmemory
