#pragma once

#include <chrono>
#include <functional>
#include <memory>

// A wait that runs its action once, a set interval after it was started, unless it is stopped first. A
// part that puts work off takes a maker of these from whoever makes it: the program's run on the event
// loop (EventLoopTimer), a test's when the test moves its clock.
class OneShotTimer {
public:
    // Makes a timer, not started, that runs action once interval has passed after each start.
    using Maker = std::function<std::unique_ptr<OneShotTimer>(std::chrono::milliseconds interval,
                                                              std::function<void()> action)>;

    OneShotTimer() = default;
    OneShotTimer(const OneShotTimer &) = delete;
    OneShotTimer &operator=(const OneShotTimer &) = delete;
    virtual ~OneShotTimer() = default;

    // A pending wait starts over.
    virtual void start() = 0;
    virtual void stop() = 0;
    // Started and neither run nor stopped since.
    virtual bool isActive() const = 0;
};
