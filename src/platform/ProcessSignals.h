#pragma once

#include <QtGlobal>
#include <array>
#include <atomic>
#include <csignal>
#include <functional>
#include <memory>

class QSocketNotifier;

// The signals the program handles. While one of these lives, SIGTERM (session end, kill), SIGINT and
// SIGHUP call onTermination on the event loop, once: the handler only writes a byte to a pipe that
// the loop reads, and the handlers are put back first, so a second signal while shutting down ends
// the program at once. A signal the program was started with ignored (nohup) stays ignored.
class ProcessSignals {
public:
    explicit ProcessSignals(std::function<void()> onTermination);
    ~ProcessSignals();
    ProcessSignals(const ProcessSignals &) = delete;
    ProcessSignals &operator=(const ProcessSignals &) = delete;

    // A peer that goes away mid-write must not end the program: writes to it fail instead.
    static void ignoreBrokenPipe();

private:
    static constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

    static void handle(int);
    void restore();

    static_assert(std::atomic<int>::is_always_lock_free); // so the handler may read it
    static inline std::atomic<int> s_writeEnd{-1};        // the handler can reach nothing else
    std::function<void()> onTermination_;
    std::array<int, 2> pipe_ = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::array<struct sigaction, 3> previous_ = {};
    std::array<bool, 3> installed_ = {};
};
