#pragma once

#include "platform/OneShotTimer.h"

#include <chrono>
#include <memory>
#include <vector>

// A clock that moves only when the test moves it, and one-shot timers on it: the test hands timers() to
// the part under test in place of the event loop's, and calls advance() where time would pass. Each timer
// that falls due runs inside advance(), in the order of their deadlines, with now() at its deadline.
class ManualClock {
public:
    ManualClock();
    ManualClock(const ManualClock &) = delete;
    ManualClock &operator=(const ManualClock &) = delete;

    // Makes timers on this clock; they may outlive it, and then never run.
    OneShotTimer::Maker timers() const;
    // The time since the clock was made.
    std::chrono::milliseconds now() const;
    void advance(std::chrono::milliseconds by);
    // The timers started and neither run nor stopped.
    int pendingTimers() const;

private:
    class Timer;
    struct State {
        std::chrono::milliseconds now{0};
        std::vector<Timer *> timers; // every timer made on the clock that still lives
    };
    std::shared_ptr<State> state_;
};
