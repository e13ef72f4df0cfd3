#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A thread of its own that calls back at a refresh of the display when asked to, for views that draw
// off the main thread: a view asks when it has something new to draw and is called back once, at the
// next refresh, however often it asked meanwhile. A view with nothing new costs nothing. Start and stop
// from the thread that owns the link, never from inside the callback.
class DisplayLink {
public:
    using Callback = std::function<void()>;

    // refreshRate in hertz; rates outside 10 to 500 count as 60.
    explicit DisplayLink(Callback callback, double refreshRate = 60);
    ~DisplayLink(); // stops
    DisplayLink(const DisplayLink &) = delete;
    DisplayLink &operator=(const DisplayLink &) = delete;

    void start();
    // Returns once a callback that is running has finished; none runs afterwards.
    void stop();
    bool isRunning() const { return thread_.joinable(); }
    // From any thread: one callback at the next refresh. A request that comes while the callback runs
    // asks for another; one that comes while the link is stopped is served when it starts.
    void requestFrame();

private:
    void run();

    Callback callback_;
    std::chrono::nanoseconds period_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool requested_ = false;
};
