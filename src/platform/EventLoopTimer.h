#pragma once

#include "platform/OneShotTimer.h"

#include <QTimer>

// The program's one-shot timer: a single-shot QTimer on the thread that made it, whose action runs from
// that thread's event loop.
class EventLoopTimer : public OneShotTimer {
public:
    EventLoopTimer(std::chrono::milliseconds interval, std::function<void()> action);

    // Makes these.
    static OneShotTimer::Maker maker();

    void start() override { timer_.start(); }
    void stop() override { timer_.stop(); }
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
};
