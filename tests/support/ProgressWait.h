#pragma once

#include "support/EventWait.h"

#include <QDeadlineTimer>
#include <QTest>
#include <functional>

// Waits until done holds for as long as the work it waits for goes on: it gives up only when for
// kEventWaitMs progress (a count that changes while the work advances) stayed the same. For a flood that
// takes long as a whole, and longer on a busy machine, but never stops moving.
inline bool waitWhileProgressing(const std::function<bool()> &done, const std::function<qint64()> &progress) {
    qint64 before = progress();
    QDeadlineTimer stalled(kEventWaitMs);
    for (;;) {
        if (QTest::qWaitFor(done, 1000)) return true;
        if (const qint64 now = progress(); now != before) {
            before = now;
            stalled.setRemainingTime(kEventWaitMs);
        } else if (stalled.hasExpired()) {
            return false;
        }
    }
}
