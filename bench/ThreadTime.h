#pragma once

// Processor time of the calling thread, which a busy machine only ever adds to: the benchmarks that time
// work on one thread take the cheapest of a few runs of it.

#include <algorithm>
#include <ctime>
#include <functional>
#include <limits>

inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

inline double cheapestOfFive(const std::function<void()> &work) {
    double cheapest = std::numeric_limits<double>::max();
    for (int run = 0; run < 5; ++run) {
        const double start = threadSeconds();
        work();
        cheapest = std::min(cheapest, threadSeconds() - start);
    }
    return cheapest;
}
