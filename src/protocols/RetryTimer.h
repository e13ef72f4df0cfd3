#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

// A client's one-shot timer for connecting again: started when the connection is lost or goes quiet,
// it runs the client's retry once its interval has passed, unless the client stops it first.
class RetryTimer {
public:
    RetryTimer(std::chrono::milliseconds interval, std::function<void()> retry);

    // After the set interval; a pending retry starts over.
    void start() { timer_.start(); }
    // After interval, which becomes the set interval.
    void start(std::chrono::milliseconds interval) { timer_.start(interval); }
    void stop() { timer_.stop(); }
    bool isPending() const { return timer_.isActive(); }
    // The interval of the pending or last retry.
    std::chrono::milliseconds interval() const { return timer_.intervalAsDuration(); }
    void setInterval(std::chrono::milliseconds interval) { timer_.setInterval(interval); }

private:
    QTimer timer_;
};
