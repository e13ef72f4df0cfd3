#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

TEST(NotificationCenter, DeliversByNameAndDropsDestroyedObservers) {
    NotificationCenter center;
    int calls = 0;
    {
        QObject observer;
        center.addObserver(&observer, QStringLiteral("a"), nullptr, [&](const Notification &) { ++calls; });
        center.post(QStringLiteral("a"));
        center.post(QStringLiteral("b"));
    }
    center.post(QStringLiteral("a"));
    EXPECT_EQ(calls, 1);
}
