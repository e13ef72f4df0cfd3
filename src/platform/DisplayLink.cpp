#include "platform/DisplayLink.h"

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
    thread_ = std::thread([this] { run(); });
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

void DisplayLink::run() {
    auto next = std::chrono::steady_clock::now();
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        callback_();
        lock.lock();
        next += period_;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) next = now; // a slow draw drops refreshes instead of hurrying to catch up
        wake_.wait_until(lock, next, [this] { return stopping_; });
    }
}
