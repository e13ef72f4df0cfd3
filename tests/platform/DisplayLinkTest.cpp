#include "platform/DisplayLink.h"
#include "support/EventWait.h"

#include <QTest>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>

// A link draws when asked and only then: idle, it calls nobody; asks that pile up before a refresh (here
// while it is stopped) are one call; it never calls faster than the display refreshes.
TEST(DisplayLink, CallsBackOnlyWhenAskedAtMostOnceARefresh) {
    std::atomic<int> calls{0};
    DisplayLink link([&calls] { ++calls; }, 50);
    link.start();
    QTest::qWait(200);
    EXPECT_EQ(calls, 0) << "nothing asked, nothing drawn";

    link.requestFrame();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 1; }, kEventWaitMs));
    link.stop();
    for (int i = 0; i < 5; ++i)
        link.requestFrame();
    QTest::qWait(100);
    EXPECT_EQ(calls, 1) << "stopped, it calls nobody";
    link.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls == 2; }, kEventWaitMs));
    QTest::qWait(200);
    EXPECT_EQ(calls, 2) << "five asks, one call";

    // Asked without pause for half a second: at 50 Hz, about 25 calls at most.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    while (std::chrono::steady_clock::now() < end)
        link.requestFrame();
    link.stop();
    EXPECT_GE(calls, 2 + 5);
    EXPECT_LE(calls, 2 + 27);
}
