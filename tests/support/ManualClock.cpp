/*
 * Keeps the clock's time and its live timers in a State shared by the clock and every timer, so a
 * timer can outlive the clock. A timer registers in State when it is made and leaves it when
 * destroyed. start() sets its deadline from the current time, and advance() fires the due timers
 * one at a time.
 */
#include "support/ManualClock.h"

#include <algorithm>
#include <optional>
#include <utility>

class ManualClock::Timer : public OneShotTimer {
public:
    Timer(std::shared_ptr<State> state, std::chrono::milliseconds interval, std::function<void()> action)
        : state_(std::move(state))
        , interval_(interval)
        , action_(std::move(action)) {
        state_->timers.push_back(this);
    }
    ~Timer() override { std::erase(state_->timers, this); }

    // Restarting replaces any earlier deadline, counted from now() at the moment of the call.
    void start() override { deadline_ = state_->now + interval_; }
    void stop() override { deadline_.reset(); }
    bool isActive() const override { return deadline_.has_value(); }

    std::optional<std::chrono::milliseconds> deadline() const { return deadline_; }
    // Runs the action once; the action may start the timer again or delete it.
    void fire() {
        deadline_.reset();
        // The action is copied first because it may delete this timer, which would destroy action_
        // while it runs.
        const std::function<void()> action = action_;
        action();
    }

private:
    std::shared_ptr<State> state_;
    std::chrono::milliseconds interval_;
    std::function<void()> action_;
    std::optional<std::chrono::milliseconds> deadline_;
};

ManualClock::ManualClock()
    : state_(std::make_shared<State>()) {}

OneShotTimer::Maker ManualClock::timers() const {
    return [state = state_](std::chrono::milliseconds interval,
                            std::function<void()> action) -> std::unique_ptr<OneShotTimer> {
        return std::make_unique<Timer>(state, interval, std::move(action));
    };
}

std::chrono::milliseconds ManualClock::now() const {
    return state_->now;
}

void ManualClock::advance(std::chrono::milliseconds by) {
    const std::chrono::milliseconds until = state_->now + by;
    // The timers are scanned anew after each fire, since an action may add, delete or restart
    // timers; e.g. a 10 ms timer that restarts itself fires at 10, 20 and 30 within advance(30ms).
    for (;;) {
        Timer *next = nullptr;
        for (Timer *timer : state_->timers) {
            const auto deadline = timer->deadline();
            // Among equal deadlines, the timer made first runs first, since only a strictly
            // earlier deadline replaces the choice.
            if (deadline && *deadline <= until && (!next || *deadline < *next->deadline())) next = timer;
        }
        if (!next) break;
        state_->now = *next->deadline();
        next->fire();
    }
    state_->now = until;
}

int ManualClock::pendingTimers() const {
    return int(std::count_if(state_->timers.begin(), state_->timers.end(),
                             [](const Timer *timer) { return timer->isActive(); }));
}
