#pragma once

#include <QObject>
#include <QTimer>

// The longest the interface thread worked without turning back to its event loop since it was last
// reset: the thread's own processor time between the ticks of a timer that should fire every few
// milliseconds. Its lateness by the clock would also count the time other programs of a loaded machine
// took. The timer runs only once the first reset asked for it.
class LongestStall : public QObject {
public:
    static constexpr int kIntervalMs = 5;

    explicit LongestStall(QObject *parent = nullptr);

    // Starts counting afresh from now.
    void reset();
    // 0 before the first reset.
    double longestMs() const { return longest_; }

private:
    void tick();

    QTimer timer_;
    double last_ = 0;
    double longest_ = 0;
};
