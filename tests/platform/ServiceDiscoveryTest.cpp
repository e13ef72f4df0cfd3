#include "platform/ServiceDiscovery.h"
#include "platform/ServiceDiscoveryDelegate.h"
#include "support/AvahiTools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// What the delegate heard, in order.
struct Heard final : ServiceDiscoveryDelegate {
    QStringList published;
    QStringList notPublished;
    QList<DiscoveredService> found;
    QList<DiscoveredService> removed;
    QStringList notSearched;
    QList<ResolvedService> resolved;
    QList<DiscoveredService> notResolved;

    void serviceDidPublish(const QString &name) override { published << name; }
    void serviceDidNotPublish(const QString &reason) override { notPublished << reason; }
    void browserDidFindService(const DiscoveredService &s) override { found << s; }
    void browserDidRemoveService(const DiscoveredService &s) override { removed << s; }
    void browserDidNotSearch(const QString &reason) override { notSearched << reason; }
    void serviceDidResolve(const ResolvedService &r) override { resolved << r; }
    void serviceDidNotResolve(const DiscoveredService &s) override { notResolved << s; }
};

using avahitools::privateType;

class ServiceDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!avahitools::daemonRunning())
            GTEST_SKIP() << "no mDNS daemon for the tests (scripts/test starts one where it can)";
    }
    // Another process publishes on the same daemon.
    void publishElsewhere(const QString &name, const QString &type, int port, const QStringList &txt) {
        ASSERT_TRUE(publisher_.start(name, type, port, txt));
    }

    Heard heard_;
    avahitools::Publisher publisher_;
};

TEST_F(ServiceDiscoveryTest, WhatWePublishAnotherProgramSeesWithPortAndTxtRecord) {
    ServiceDiscovery discovery(&heard_);
    const QString type = privateType();
    const QString name = QStringLiteral("Zoë; de Vries");
    ServiceAnnouncement announcement{name, type + QLatin1Char('.'), QString(), 2040, {}};
    announcement.txt.insert("txtvers", "1");
    announcement.txt.insert("displayname", "Zo\xc3\xab  de Vries");
    ASSERT_TRUE(discovery.publish(announcement));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard_.published.isEmpty() || !heard_.notPublished.isEmpty(); },
                                10000));
    EXPECT_EQ(heard_.published, QStringList{name});

    const QList<avahitools::BrowsedService> lines = avahitools::browse(type);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].name, name);
    EXPECT_EQ(lines[0].port, 2040);
    EXPECT_TRUE(lines[0].txt.contains(QStringLiteral("\"txtvers=1\""))) << lines[0].txt.toStdString();
    EXPECT_TRUE(lines[0].txt.contains(QStringLiteral("\"displayname=Zoë  de Vries\"")))
        << lines[0].txt.toStdString();

    // Withdrawn, it is gone for the others.
    discovery.stopPublishing();
    EXPECT_FALSE(discovery.isPublishing());
    EXPECT_TRUE(QTest::qWaitFor([&] { return avahitools::browse(type).isEmpty(); }, 10000));
}

TEST_F(ServiceDiscoveryTest, FindsResolvesAndLosesAServiceOfAnotherProcessOnceByName) {
    const QString type = privateType();
    ServiceDiscovery discovery(&heard_);
    ASSERT_TRUE(discovery.browse(type + QLatin1Char('.')));
    publishElsewhere(QStringLiteral("Bob's Mac"), type, 2010,
                     {QStringLiteral("uid=7"), QStringLiteral("DisplayName=Bob"), QStringLiteral("flag")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard_.found.isEmpty(); }, 10000));
    const DiscoveredService service = heard_.found.first();
    EXPECT_EQ(service.name, QStringLiteral("Bob's Mac"));
    EXPECT_EQ(service.type, type);

    ASSERT_TRUE(discovery.resolve(service, 5s));
    EXPECT_TRUE(discovery.isResolving(service));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !heard_.resolved.isEmpty() || !heard_.notResolved.isEmpty(); }, 10000));
    ASSERT_EQ(heard_.resolved.size(), 1);
    EXPECT_FALSE(discovery.isResolving(service));
    const ResolvedService &resolved = heard_.resolved.first();
    EXPECT_EQ(resolved.service, service);
    ASSERT_FALSE(resolved.addresses.isEmpty());
    EXPECT_EQ(resolved.addresses.first().host, QHostAddress(QStringLiteral("127.0.0.1")));
    EXPECT_EQ(resolved.addresses.first().port, 2010);
    EXPECT_EQ(resolved.txt.value("uid"), QByteArray("7"));
    EXPECT_EQ(resolved.txt.value("DisplayName"), QByteArray("Bob"));
    EXPECT_TRUE(resolved.txt.contains("flag"));

    publisher_.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard_.removed.isEmpty(); }, 10000));
    EXPECT_EQ(heard_.removed, QList<DiscoveredService>{service});
    QTest::qWait(300);
    EXPECT_EQ(heard_.found.size(), 1);
    EXPECT_EQ(heard_.removed.size(), 1);
}

TEST_F(ServiceDiscoveryTest, AResolveWithNoAnswerEndsAtItsTimeOut) {
    ServiceDiscovery discovery(&heard_);
    const DiscoveredService nobody{QStringLiteral("nobody"), privateType(), QStringLiteral("local")};
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(discovery.resolve(nobody, 400ms));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard_.notResolved.isEmpty(); }, 10000));
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(heard_.notResolved, QList<DiscoveredService>{nobody});
    EXPECT_TRUE(heard_.resolved.isEmpty());
    EXPECT_FALSE(discovery.isResolving(nobody));
}

TEST_F(ServiceDiscoveryTest, AStoppedResolveReportsNothing) {
    ServiceDiscovery discovery(&heard_);
    const DiscoveredService nobody{QStringLiteral("nobody"), privateType(), QStringLiteral("local")};
    ASSERT_TRUE(discovery.resolve(nobody, 200ms));
    discovery.stopResolving(nobody);
    QTest::qWait(600);
    EXPECT_TRUE(heard_.notResolved.isEmpty());
}

// The daemon refuses a name one of its own clients holds at once; one held elsewhere on the network
// would come back as a failure later.
TEST_F(ServiceDiscoveryTest, ATakenNameIsNotPublished) {
    const QString type = privateType();
    publishElsewhere(QStringLiteral("taken"), type, 2000, {});
    ServiceDiscovery browser(&heard_);
    ASSERT_TRUE(browser.browse(type));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard_.found.isEmpty(); }, 10000));

    Heard second;
    ServiceDiscovery discovery(&second);
    EXPECT_FALSE(discovery.publish({QStringLiteral("taken"), type, QString(), 2002, {}}));
    EXPECT_FALSE(discovery.isPublishing());
    QTest::qWait(300);
    EXPECT_TRUE(second.published.isEmpty());
    EXPECT_TRUE(second.notPublished.isEmpty());
}

// Without the daemon every request says no at once, and nothing hangs.
TEST(ServiceDiscoveryWithoutDaemonTest, RequestsFailAtOnce) {
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvo-test-bus");
    Heard heard;
    ServiceDiscovery discovery(&heard);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(
        discovery.publish({QStringLiteral("me"), QStringLiteral("_orvo-vc._tcp."), QString(), 2000, {}}));
    EXPECT_FALSE(discovery.browse(QStringLiteral("_orvo-vc._tcp.")));
    EXPECT_FALSE(discovery.resolve(
        {QStringLiteral("x"), QStringLiteral("_orvo-vc._tcp"), QStringLiteral("local")}, 1s));
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(discovery.isPublishing());
    EXPECT_FALSE(discovery.isBrowsing());
    QTest::qWait(100);
    EXPECT_TRUE(heard.notPublished.isEmpty());
    EXPECT_TRUE(heard.notSearched.isEmpty());
}

} // namespace
