/*
 * Tests a hub that calls an observer's handler for each post whose name, and poster where one was
 * given, match what it registered with. The tests cover dropping destroyed observers, poster
 * filters, passing user info, an empty name that hears every post, removal, and handlers that
 * change the registrations in the middle of a post.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>
#include <memory>

// The observer lives only in the inner block. The post of "a" counts once and "b" matches nothing.
// The post of "a" after the observer is destroyed must not reach its handler, so calls stays at 1.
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

TEST(NotificationCenter, FiltersByPosterAndPassesTheUserInfo) {
    NotificationCenter center;
    QObject observer;
    auto poster = std::make_unique<QObject>();
    QObject other;
    QStringList heard;
    center.addObserver(&observer, QStringLiteral("n"), poster.get(), [&](const Notification &n) {
        heard << QStringLiteral("poster:") + n.userInfo.value(QStringLiteral("k")).toString();
    });
    // An empty name with no poster registers an observer that hears every post, whatever its name
    // or its poster.
    center.addObserver(&observer, QString(), nullptr,
                       [&](const Notification &n) { heard << "any:" + n.name; });
    center.post(QStringLiteral("n"), poster.get(), {{QStringLiteral("k"), QStringLiteral("v")}});
    center.post(QStringLiteral("n"), &other);
    center.post(QStringLiteral("m"));
    // Once its poster is gone, the filtered observer does not turn into an any-poster one.
    poster.reset();
    center.post(QStringLiteral("n"));
    // The first post reaches both observers. The post from other and the post of "m" reach only
    // the any-name one. After the reset, "n" with no poster reaches only the any-name one, which
    // makes five entries in all.
    EXPECT_EQ(heard, (QStringList{"poster:v", "any:n", "any:n", "any:m", "any:n"}));

    heard.clear();
    // Removing with an empty name drops every registration this observer holds, the
    // poster-filtered one and the any-name one alike.
    center.removeObserver(&observer, QString());
    center.post(QStringLiteral("n"));
    EXPECT_TRUE(heard.isEmpty());
}

TEST(NotificationCenter, HandlersMayRemoveAndAddObserversWhilePosting) {
    NotificationCenter center;
    QObject first, second, late;
    QStringList heard;
    center.addObserver(&first, QStringLiteral("n"), nullptr, [&](const Notification &) {
        heard << QStringLiteral("first");
        // The first handler removes itself during the post, yet second is still called in that
        // same post. The late observer it adds is not called until the next post.
        center.removeObserver(&first);
        center.addObserver(&late, QStringLiteral("n"), nullptr,
                           [&](const Notification &) { heard << "late"; });
    });
    center.addObserver(&second, QStringLiteral("n"), nullptr, [&](const Notification &) {
        heard << QStringLiteral("second");
        center.removeObserver(&second, QStringLiteral("n"));
    });
    center.post(QStringLiteral("n"));
    EXPECT_EQ(heard,
              (QStringList{"first", "second"})); // the observer added meanwhile waits for the next post
    heard.clear();
    center.post(QStringLiteral("n"));
    EXPECT_EQ(heard, QStringList{"late"});
}
