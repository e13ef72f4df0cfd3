#pragma once

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <ctime>

// The longest the interface thread worked without turning back to its event loop, while it ran: the
// thread's own processor time between the ticks of a timer that should fire every few milliseconds.
// (Its lateness by the clock would count the time other programs of a loaded machine took.)
class Busiest : public QObject {
public:
    static constexpr int kIntervalMs = 5;
    Busiest()
        : last_(threadMs()) {
        timer_.setInterval(kIntervalMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            const double now = threadMs();
            worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
        timer_.start();
    }
    double worstMs() const { return worst_; }

private:
    static double threadMs() {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
    }

    QTimer timer_;
    double last_;
    double worst_ = 0;
};
