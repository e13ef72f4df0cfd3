/*
 * Reads the thread's processor time on each tick of a 5 ms precise timer and keeps the largest gap
 * between readings since the last reset.
 */
#include "platform/LongestStall.h"

#include <algorithm>
#include <ctime>

namespace {
double threadMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    // Milliseconds with a fraction: 1 s and 2500000 ns gives 1002.5.
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}
} // namespace

LongestStall::LongestStall(QObject *parent)
    : QObject(parent) {
    timer_.setInterval(kIntervalMs);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LongestStall::tick);
}

void LongestStall::reset() {
    longest_ = 0;
    last_ = threadMs();
    timer_.start();
}

void LongestStall::tick() {
    const double now = threadMs();
    longest_ = std::max(longest_, now - last_);
    last_ = now;
}
