// The program's one-shot timer: its action runs from the event loop once per start, and not once stopped.
#include "platform/EventLoopTimer.h"

#include <QStringList>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

TEST(EventLoopTimer, RunsOncePerStartAndNotWhenStopped) {
    const OneShotTimer::Maker make = EventLoopTimer::maker();
    QStringList ran;
    const auto stopped = make(10ms, [&] { ran << "stopped"; });
    const auto timer = make(10ms, [&] { ran << "timer"; });
    EXPECT_FALSE(timer->isActive());
    stopped->start();
    timer->start();
    EXPECT_TRUE(timer->isActive());
    stopped->stop();
    EXPECT_FALSE(stopped->isActive());
    // Had it not been stopped, the first would have run no later than the second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ran.isEmpty(); }, 30000));
    EXPECT_EQ(ran, QStringList{"timer"});
    EXPECT_FALSE(timer->isActive());
    timer->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 30000));
    EXPECT_EQ(ran, (QStringList{"timer", "timer"}));
}
