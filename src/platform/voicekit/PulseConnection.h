#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <pulse/pulseaudio.h>

namespace voicekit {

// A libpulse context on a threaded main loop of its own. Callbacks of libpulse run on that loop's
// thread with the loop locked; everything else takes the Lock before touching libpulse.
//
// No wait on the server is unbounded: a server that stops answering (stopped, hung, swapped out) costs
// one operation time-out, after which the connection counts as stalled and every wait fails at once,
// until the server answers again.
class PulseConnection {
public:
    using EventHandler = std::function<void(pa_subscription_event_type_t, uint32_t)>;
    // Told on the loop's thread when the context becomes ready (true) and when it fails or ends (false).
    using StateHandler = std::function<void(bool ready)>;

    static constexpr std::chrono::milliseconds kOperationTimeout{2000};

    // nullptr when no sound server answers within timeoutMs. onState, when given, hears of every later
    // change as well, so a holder learns that the server went away.
    static std::unique_ptr<PulseConnection> connect(const char *clientName, int timeoutMs = 3000,
                                                    StateHandler onState = {});
    // Starts connecting and returns at once; onState tells when the connection is ready or has failed.
    // nullptr only when no context can be made at all.
    static std::unique_ptr<PulseConnection> start(const char *clientName, StateHandler onState);
    ~PulseConnection();
    PulseConnection(const PulseConnection &) = delete;
    PulseConnection &operator=(const PulseConnection &) = delete;

    class Lock {
    public:
        explicit Lock(const PulseConnection &c)
            : loop_(c.loop_) {
            pa_threaded_mainloop_lock(loop_);
        }
        ~Lock() { pa_threaded_mainloop_unlock(loop_); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;

    private:
        pa_threaded_mainloop *loop_;
    };

    pa_threaded_mainloop *mainloop() const { return loop_; }
    pa_context *context() const { return context_; }
    bool alive() const;
    // With the Lock held: waits until the operation is done, the server went away or kOperationTimeout
    // passed, then drops it. A cancelled operation never calls its callback again, so the callback's
    // data may live on the waiter's stack.
    bool wait(pa_operation *op) const;
    // With the Lock held: waits until done() holds, the server went away or the time-out passed; answers
    // done(). A time-out marks the connection stalled; a stalled connection answers false at once.
    bool waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout) const;
    // With the Lock held: whether the server failed to answer a wait and has not answered since.
    bool stalled() const { return stalled_; }
    // Wakes the waiters; libpulse callbacks that end an operation call it.
    void signal() const { pa_threaded_mainloop_signal(loop_, 0); }
    // Subscribes to sink, source and server events; the handler runs on the loop's thread.
    bool subscribe(EventHandler handler);
    // Without the Lock: drops both handlers; once it returns neither runs again, even while the
    // connection lives on in other hands. A holder calls it before it goes.
    void detach();

private:
    PulseConnection() = default;
    static std::unique_ptr<PulseConnection> create(const char *clientName, StateHandler onState);
    static void stateCallback(pa_context *c, void *userdata);
    static void eventCallback(pa_context *c, pa_subscription_event_type_t t, uint32_t index, void *userdata);
    // Asks the server something harmless; its answer ends the stall.
    void probe() const;

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    EventHandler handler_;
    StateHandler stateHandler_;
    // Under the loop's lock.
    mutable bool stalled_ = false;
    mutable bool probing_ = false;
};

} // namespace voicekit
