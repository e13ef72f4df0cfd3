#pragma once

#include <functional>
#include <memory>
#include <pulse/pulseaudio.h>

namespace voicekit {

// A libpulse context on a threaded main loop of its own. Callbacks of libpulse run on that loop's
// thread with the loop locked; everything else takes the Lock before touching libpulse.
class PulseConnection {
public:
    using EventHandler = std::function<void(pa_subscription_event_type_t, uint32_t)>;

    // nullptr when no sound server answers within timeoutMs.
    static std::unique_ptr<PulseConnection> connect(const char *clientName, int timeoutMs = 3000);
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
    // With the Lock held: waits until the operation is done (or the server went away), then drops it.
    bool wait(pa_operation *op) const;
    // Wakes wait(); libpulse callbacks that end an operation call it.
    void signal() const { pa_threaded_mainloop_signal(loop_, 0); }
    // Subscribes to sink, source and server events; the handler runs on the loop's thread.
    bool subscribe(EventHandler handler);

private:
    PulseConnection() = default;
    static void stateCallback(pa_context *c, void *userdata);
    static void eventCallback(pa_context *c, pa_subscription_event_type_t t, uint32_t index, void *userdata);

    pa_threaded_mainloop *loop_ = nullptr;
    pa_context *context_ = nullptr;
    EventHandler handler_;
};

} // namespace voicekit
