#include "platform/voicekit/PulseConnection.h"

#include <chrono>

namespace voicekit {

void PulseConnection::stateCallback(pa_context *, void *userdata) {
    static_cast<PulseConnection *>(userdata)->signal();
}

void PulseConnection::eventCallback(pa_context *, pa_subscription_event_type_t t, uint32_t index,
                                    void *userdata) {
    auto *self = static_cast<PulseConnection *>(userdata);
    if (self->handler_) self->handler_(t, index);
}

std::unique_ptr<PulseConnection> PulseConnection::connect(const char *clientName, int timeoutMs) {
    std::unique_ptr<PulseConnection> c(new PulseConnection);
    c->loop_ = pa_threaded_mainloop_new();
    if (!c->loop_) return nullptr;
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), clientName);
    if (!c->context_) return nullptr;
    pa_context_set_state_callback(c->context_, &PulseConnection::stateCallback, c.get());
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return nullptr;
    if (pa_threaded_mainloop_start(c->loop_) < 0) return nullptr;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Lock lock(*c);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(c->context_);
        if (state == PA_CONTEXT_READY) return c;
        if (!PA_CONTEXT_IS_GOOD(state) || std::chrono::steady_clock::now() > deadline)
            return nullptr; // the destructor needs the loop unlocked: Lock ends first
        // The state callback signals; a short timed wait covers a server that never answers.
        pa_threaded_mainloop_unlock(c->loop_);
        struct timespec ts {
            0, 5'000'000
        };
        nanosleep(&ts, nullptr);
        pa_threaded_mainloop_lock(c->loop_);
    }
}

PulseConnection::~PulseConnection() {
    if (loop_) pa_threaded_mainloop_stop(loop_);
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_set_subscribe_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
}

bool PulseConnection::alive() const {
    Lock lock(*this);
    return pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseConnection::wait(pa_operation *op) const {
    if (!op) return false;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
        if (pa_context_get_state(context_) != PA_CONTEXT_READY) {
            pa_operation_cancel(op);
            break;
        }
        pa_threaded_mainloop_wait(loop_);
    }
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

bool PulseConnection::subscribe(EventHandler handler) {
    Lock lock(*this);
    handler_ = std::move(handler);
    pa_context_set_subscribe_callback(context_, &PulseConnection::eventCallback, this);
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
    pa_operation *op = pa_context_subscribe(
        context_, mask, [](pa_context *, int, void *u) { static_cast<PulseConnection *>(u)->signal(); },
        this);
    return wait(op);
}

} // namespace voicekit
