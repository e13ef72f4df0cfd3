/*
 * Sets up the one-shot timer so that its timeout calls the client's retry.
 */
#include "protocols/RetryTimer.h"

#include <utility>

RetryTimer::RetryTimer(std::chrono::milliseconds interval, std::function<void()> retry) {
    timer_.setSingleShot(true);
    timer_.setInterval(interval);
    QObject::connect(&timer_, &QTimer::timeout, std::move(retry));
}
