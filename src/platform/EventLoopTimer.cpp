/*
 * Builds a single-shot QTimer whose timeout runs the action, and hands out a maker that creates
 * these behind the OneShotTimer interface.
 */
#include "platform/EventLoopTimer.h"

#include <utility>

EventLoopTimer::EventLoopTimer(std::chrono::milliseconds interval, std::function<void()> action) {
    timer_.setSingleShot(true);
    timer_.setInterval(interval);
    QObject::connect(&timer_, &QTimer::timeout, std::move(action));
}

OneShotTimer::Maker EventLoopTimer::maker() {
    return [](std::chrono::milliseconds interval,
              std::function<void()> action) -> std::unique_ptr<OneShotTimer> {
        return std::make_unique<EventLoopTimer>(interval, std::move(action));
    };
}
