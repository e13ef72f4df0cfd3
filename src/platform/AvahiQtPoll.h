#pragma once

#include <avahi-common/watch.h>

// The Avahi client's main loop abstraction served by the Qt event loop: descriptor watches become
// socket notifiers and time-outs become single-shot timers, so the client's callbacks arrive on the
// thread that owns this object, between other events. Watches and time-outs may be freed inside their
// own callbacks; the notifiers and timers behind them go at once, or, for the one whose signal is running,
// once control is back in the event loop. Outlive every Avahi object made with it.
class AvahiQtPoll {
public:
    AvahiQtPoll();
    AvahiQtPoll(const AvahiQtPoll &) = delete;
    AvahiQtPoll &operator=(const AvahiQtPoll &) = delete;

    const AvahiPoll *poll() const { return &poll_; }

private:
    AvahiPoll poll_{};
};
