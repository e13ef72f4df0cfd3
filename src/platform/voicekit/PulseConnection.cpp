#include "platform/voicekit/PulseConnection.h"

namespace voicekit {

void PulseConnection::stateCallback(pa_context *c, void *userdata) {
    auto *self = static_cast<PulseConnection *>(userdata);
    self->signal();
    if (!self->stateHandler_) return;
    const pa_context_state_t state = pa_context_get_state(c);
    if (state == PA_CONTEXT_READY)
        self->stateHandler_(true);
    else if (!PA_CONTEXT_IS_GOOD(state))
        self->stateHandler_(false);
}

void PulseConnection::eventCallback(pa_context *, pa_subscription_event_type_t t, uint32_t index,
                                    void *userdata) {
    auto *self = static_cast<PulseConnection *>(userdata);
    if (self->handler_) self->handler_(t, index);
}

std::unique_ptr<PulseConnection> PulseConnection::create(const char *clientName, StateHandler onState) {
    std::unique_ptr<PulseConnection> c(new PulseConnection);
    c->loop_ = pa_threaded_mainloop_new();
    if (!c->loop_) return nullptr;
    // The thread shows under this name in debuggers and profilers.
    pa_threaded_mainloop_set_name(c->loop_, clientName);
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), clientName);
    if (!c->context_) return nullptr;
    c->stateHandler_ = std::move(onState);
    pa_context_set_state_callback(c->context_, &PulseConnection::stateCallback, c.get());
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return nullptr;
    if (pa_threaded_mainloop_start(c->loop_) < 0) return nullptr;
    return c;
}

std::unique_ptr<PulseConnection> PulseConnection::start(const char *clientName, StateHandler onState) {
    return create(clientName, std::move(onState));
}

std::unique_ptr<PulseConnection> PulseConnection::connect(const char *clientName, int timeoutMs,
                                                          StateHandler onState) {
    auto c = create(clientName, std::move(onState));
    if (!c) return nullptr;
    bool ready = false;
    {
        Lock lock(*c);
        ready = c->waitFor([&c] { return pa_context_get_state(c->context_) == PA_CONTEXT_READY; },
                           std::chrono::milliseconds(timeoutMs));
    }
    // The destructor needs the loop unlocked, so the Lock ends first.
    return ready ? std::move(c) : nullptr;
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

bool PulseConnection::waitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout) const {
    if (done()) return true;
    if (stalled_) {
        probe();
        return false;
    }
    // The loop's own clock wakes us at the deadline, so a server that never answers cannot hold us.
    struct Deadline {
        const PulseConnection *self;
        bool passed = false;
    } deadline{this};
    const auto expire = [](pa_mainloop_api *, pa_time_event *, const struct timeval *, void *userdata) {
        auto *d = static_cast<Deadline *>(userdata);
        d->passed = true;
        d->self->signal();
    };
    const auto usec = static_cast<pa_usec_t>(std::chrono::microseconds(timeout).count());
    pa_time_event *timer = pa_context_rttime_new(context_, pa_rtclock_now() + usec, expire, &deadline);
    if (!timer) return false;
    const auto serverGone = [this] {
        const pa_context_state_t state = pa_context_get_state(context_);
        // Still connecting counts as present: connect() waits for exactly that.
        return !PA_CONTEXT_IS_GOOD(state);
    };
    while (!done() && !serverGone() && !deadline.passed)
        pa_threaded_mainloop_wait(loop_);
    pa_threaded_mainloop_get_api(loop_)->time_free(timer);
    const bool ok = done();
    if (!ok && deadline.passed && !serverGone()) {
        stalled_ = true;
        probe();
    }
    return ok;
}

bool PulseConnection::wait(pa_operation *op) const {
    if (!op) return false;
    waitFor([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; }, kOperationTimeout);
    // Cancelled, its callback never runs, so it cannot write to a waiter that has returned.
    if (pa_operation_get_state(op) == PA_OPERATION_RUNNING) pa_operation_cancel(op);
    const bool done = pa_operation_get_state(op) == PA_OPERATION_DONE;
    pa_operation_unref(op);
    return done;
}

void PulseConnection::probe() const {
    if (probing_ || pa_context_get_state(context_) != PA_CONTEXT_READY) return;
    const auto answered = [](pa_context *, const pa_server_info *info, void *userdata) {
        auto *self = static_cast<const PulseConnection *>(userdata);
        self->probing_ = false;
        if (info) self->stalled_ = false; // null: libpulse gave up on the reply; the next wait probes again
        self->signal();
    };
    // Nobody waits for it: an unanswered probe is cancelled with the context when the connection goes.
    if (pa_operation *op =
            pa_context_get_server_info(context_, answered, const_cast<PulseConnection *>(this))) {
        probing_ = true;
        pa_operation_unref(op);
    }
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

void PulseConnection::detach() {
    // Handlers run on the loop's thread with the loop locked, so none is running while we hold it.
    Lock lock(*this);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    handler_ = {};
    stateHandler_ = {};
}

} // namespace voicekit
