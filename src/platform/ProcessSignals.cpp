/*
 * Turns termination signals into one call on the event loop, through a self-pipe. handle writes a
 * byte to the pipe, a QSocketNotifier wakes the loop, and the loop drains the pipe, restores the
 * earlier handlers and calls onTermination. s_writeEnd is the only state the handler shares.
 */
#include "platform/ProcessSignals.h"

#include "platform/Log.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

ProcessSignals::ProcessSignals(std::function<void()> onTermination)
    : onTermination_(std::move(onTermination)) {
    // Without O_NONBLOCK, the handler could block on a full pipe, and the drain loop could block
    // on an empty one.
    if (::pipe2(pipe_.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
        Log::line(QStringLiteral("cannot watch for termination signals: %1")
                      .arg(QString::fromLocal8Bit(std::strerror(errno))));
        pipe_ = {-1, -1};
        return;
    }
    s_writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
        std::array<char, 16> bytes;
        // The loop stops when read returns -1 on the empty non-blocking pipe, so several signals
        // make one call.
        while (::read(pipe_[0], bytes.data(), bytes.size()) > 0) {
        }
        // The handlers are restored before the callback, so a second signal during shutdown
        // reaches the earlier handler.
        restore();
        if (onTermination_) onTermination_();
    });
    struct sigaction action = {};
    action.sa_handler = &ProcessSignals::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kSignals.size(); ++i) {
        sigaction(kSignals[i], nullptr, &previous_[i]);
        if (previous_[i].sa_handler == SIG_IGN) continue;
        // installed_ is set only for a handler that was actually replaced, so restore puts back
        // only those.
        installed_[i] = sigaction(kSignals[i], &action, nullptr) == 0;
    }
}

ProcessSignals::~ProcessSignals() {
    restore();
    s_writeEnd = -1;
    // The notifier goes before its descriptor is closed.
    notifier_.reset();
    for (const int fd : pipe_)
        if (fd >= 0) ::close(fd);
}

void ProcessSignals::ignoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

void ProcessSignals::handle(int) {
    // errno is kept because the interrupted code may be reading it when write changes it.
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(s_writeEnd, &byte, 1);
    errno = savedErrno;
}

void ProcessSignals::restore() {
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        if (installed_[i]) sigaction(kSignals[i], &previous_[i], nullptr);
    installed_ = {};
}
