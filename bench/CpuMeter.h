#pragma once

#include "ProcStat.h"

#include <QElapsedTimer>

// Processor time of a process (all its threads) as a share of one core between two readings, over the
// time that really passed between them.
class CpuMeter {
public:
    void start(qint64 processId) {
        pid_ = processId;
        clock_.start();
        ticks_ = procstat::processTicks(pid_);
        nanoseconds_ = 0;
        totalTicks_ = 0;
    }
    // Percent of a core since the last reading.
    double sample() {
        const qint64 nowTicks = procstat::processTicks(pid_);
        const qint64 nowNs = clock_.nsecsElapsed();
        const double seconds = double(nowNs - nanoseconds_) / 1e9;
        const double percent =
            seconds > 0 ? 100.0 * double(nowTicks - ticks_) / procstat::ticksPerSecond() / seconds : 0;
        totalTicks_ += nowTicks - ticks_;
        ticks_ = nowTicks;
        nanoseconds_ = nowNs;
        return percent;
    }
    // Percent of a core from start to the last reading.
    double overall() const {
        const double seconds = double(nanoseconds_) / 1e9;
        return seconds > 0 ? 100.0 * double(totalTicks_) / procstat::ticksPerSecond() / seconds : 0;
    }

private:
    qint64 pid_ = 0;
    qint64 ticks_ = 0;
    qint64 nanoseconds_ = 0;
    qint64 totalTicks_ = 0;
    QElapsedTimer clock_;
};
