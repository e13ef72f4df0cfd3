/*
 * Runs the link's own thread. start() launches it and stop() sets the stopping flag under the same
 * mutex, wakes it and joins. requestFrame() sets one flag and wakes the thread. run() waits for a
 * request, then for the next refresh time, calls back, and moves that time on by one period.
 */
#include "platform/DisplayLink.h"

#include <pthread.h>
#include <utility>

DisplayLink::DisplayLink(Callback callback, double refreshRate)
    : callback_(std::move(callback))
    , period_(std::chrono::nanoseconds(
          static_cast<long long>(1e9 / (refreshRate >= 10 && refreshRate <= 500 ? refreshRate : 60)))) {}

DisplayLink::~DisplayLink() {
    stop();
}

void DisplayLink::start() {
    if (thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "Display link"); // by name in profiles
        run();
    });
}

void DisplayLink::stop() {
    if (!thread_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void DisplayLink::requestFrame() {
    {
        const std::lock_guard lock(mutex_);
        if (requested_) return;
        requested_ = true;
    }
    wake_.notify_all();
}

void DisplayLink::run() {
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || requested_; });
        // At most once a refresh, however often frames are asked for.
        wake_.wait_until(lock, next, [this] { return stopping_; });
        if (stopping_) break;
        requested_ = false;
        // The lock is let go for the callback so requestFrame never blocks on a draw; a request
        // made meanwhile sets requested_ again and is served one period later.
        lock.unlock();
        callback_();
        lock.lock();
        next += period_;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now; // a slow draw drops refreshes instead of hurrying to catch up
    }
}
