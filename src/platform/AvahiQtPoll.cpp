#include "platform/AvahiQtPoll.h"

#include <avahi-common/timeval.h>

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <utility>

// The structures Avahi's header declares; the client only ever holds pointers to them.
struct AvahiWatch {
    AvahiWatchCallback callback = nullptr;
    void *userdata = nullptr;
    int fd = -1;
    AvahiWatchEvent events = static_cast<AvahiWatchEvent>(0);
    AvahiWatchEvent happened = static_cast<AvahiWatchEvent>(0); // while the callback runs
    QPointer<QSocketNotifier> read;
    QPointer<QSocketNotifier> write;
};

struct AvahiTimeout {
    AvahiTimeoutCallback callback = nullptr;
    void *userdata = nullptr;
    QPointer<QTimer> timer;
};

namespace {

// The notifier or timer whose signal is being delivered right now, if any.
thread_local const QObject *t_firing = nullptr;

// An object may be the sender of the signal running right now: that one is disabled at once and left
// to the event loop to delete; any other goes at once, so none is left over when the loop has ended.
void dispose(QObject *object) {
    object->disconnect();
    if (object == t_firing)
        object->deleteLater();
    else
        delete object;
}

void retire(QPointer<QSocketNotifier> &notifier) {
    if (!notifier) return;
    notifier->setEnabled(false);
    dispose(notifier);
    notifier = nullptr;
}

void retire(QPointer<QTimer> &timer) {
    if (!timer) return;
    timer->stop();
    dispose(timer);
    timer = nullptr;
}

// Runs an Avahi callback for the object whose signal came.
template <class Callback> void firing(const QObject *sender, Callback callback) {
    const QObject *outer = std::exchange(t_firing, sender);
    callback();
    t_firing = outer;
}

QSocketNotifier *makeNotifier(AvahiWatch *watch, QSocketNotifier::Type type, AvahiWatchEvent event) {
    auto *notifier = new QSocketNotifier(watch->fd, type);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [watch, event, notifier] {
        firing(notifier, [watch, event] {
            watch->happened = event;
            // The callback may free the watch: nothing of it is touched afterwards.
            watch->callback(watch, watch->fd, event, watch->userdata);
        });
    });
    return notifier;
}

void applyEvents(AvahiWatch *watch, AvahiWatchEvent events) {
    watch->events = events;
    const bool wantRead = (events & (AVAHI_WATCH_IN | AVAHI_WATCH_HUP | AVAHI_WATCH_ERR)) != 0;
    const bool wantWrite = (events & AVAHI_WATCH_OUT) != 0;
    if (wantRead && !watch->read) watch->read = makeNotifier(watch, QSocketNotifier::Read, AVAHI_WATCH_IN);
    if (!wantRead) retire(watch->read);
    if (wantWrite && !watch->write)
        watch->write = makeNotifier(watch, QSocketNotifier::Write, AVAHI_WATCH_OUT);
    if (!wantWrite) retire(watch->write);
}

AvahiWatch *watchNew(const AvahiPoll *, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void *userdata) {
    auto *watch = new AvahiWatch;
    watch->callback = callback;
    watch->userdata = userdata;
    watch->fd = fd;
    applyEvents(watch, events);
    return watch;
}

void watchUpdate(AvahiWatch *watch, AvahiWatchEvent events) {
    applyEvents(watch, events);
}

AvahiWatchEvent watchGetEvents(AvahiWatch *watch) {
    return watch->happened;
}

void watchFree(AvahiWatch *watch) {
    retire(watch->read);
    retire(watch->write);
    delete watch;
}

// Avahi gives absolute times of the wall clock; none means disabled.
void arm(AvahiTimeout *timeout, const struct timeval *when) {
    if (!when) {
        if (timeout->timer) timeout->timer->stop();
        return;
    }
    if (!timeout->timer) {
        timeout->timer = new QTimer;
        timeout->timer->setSingleShot(true);
        timeout->timer->setTimerType(Qt::PreciseTimer);
        QTimer *timer = timeout->timer;
        QObject::connect(timer, &QTimer::timeout, timer, [timeout, timer] {
            firing(timer, [timeout] { timeout->callback(timeout, timeout->userdata); });
        });
    }
    const AvahiUsec waited = avahi_age(when); // negative while the time lies ahead
    const AvahiUsec remaining = waited < 0 ? -waited : 0;
    timeout->timer->start(static_cast<int>(std::min<AvahiUsec>((remaining + 999) / 1000, 24 * 3600 * 1000)));
}

AvahiTimeout *timeoutNew(const AvahiPoll *, const struct timeval *when, AvahiTimeoutCallback callback,
                         void *userdata) {
    auto *timeout = new AvahiTimeout;
    timeout->callback = callback;
    timeout->userdata = userdata;
    arm(timeout, when);
    return timeout;
}

void timeoutUpdate(AvahiTimeout *timeout, const struct timeval *when) {
    arm(timeout, when);
}

void timeoutFree(AvahiTimeout *timeout) {
    retire(timeout->timer);
    delete timeout;
}

} // namespace

AvahiQtPoll::AvahiQtPoll() {
    poll_.userdata = this;
    poll_.watch_new = &watchNew;
    poll_.watch_update = &watchUpdate;
    poll_.watch_get_events = &watchGetEvents;
    poll_.watch_free = &watchFree;
    poll_.timeout_new = &timeoutNew;
    poll_.timeout_update = &timeoutUpdate;
    poll_.timeout_free = &timeoutFree;
}
