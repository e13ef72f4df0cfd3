/*
 * Tests mDNS publishing, browsing and resolving through a daemon reached over the system bus. Each
 * test hands a ServiceDiscovery a recording delegate and waits on its lists. Some of the
 * delegate's hooks answer a find at once with a resolve, which mirrors how the LAN presence uses
 * it. The fixture skips when no daemon runs and publishes from another process through avahitools.
 * Separate suites cover the case with no bus at all and a private daemon that is frozen mid-test,
 * where requests must neither wait nor block the caller's thread.
 */
#include "platform/ServiceDiscovery.h"
#include "platform/ServiceDiscoveryDelegate.h"
#include "support/AvahiTools.h"
#include "support/EventWait.h"
#include "support/PrivateMdnsDaemon.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// What the delegate heard, in order.
struct Heard final : ServiceDiscoveryDelegate {
    // Each list records one kind of callback in the order it arrived; the tests wait for a list to
    // become non-empty.
    QStringList published;
    QStringList notPublished;
    QList<DiscoveredService> found;
    QList<DiscoveredService> removed;
    QStringList notSearched;
    QList<ResolvedService> resolved;
    QList<DiscoveredService> notResolved;
    QList<DiscoveredService> foundAgain;
    // As the LAN presence does: resolve at once, and again for a protocol that came too late.
    std::function<void(const DiscoveredService &)> onFound;
    std::function<void(const DiscoveredService &)> onFoundAgain;

    void serviceDidPublish(const QString &name) override { published << name; }
    void serviceDidNotPublish(const QString &reason) override { notPublished << reason; }
    // The service is recorded before the hook runs, so a hook that resolves it already finds it in
    // found.
    void browserDidFindService(const DiscoveredService &s) override {
        found << s;
        if (onFound) onFound(s);
    }
    void browserDidFindNewInstance(const DiscoveredService &s) override {
        foundAgain << s;
        if (onFoundAgain) onFoundAgain(s);
    }
    void browserDidRemoveService(const DiscoveredService &s) override { removed << s; }
    void browserDidNotSearch(const QString &reason) override { notSearched << reason; }
    void serviceDidResolve(const ResolvedService &r) override { resolved << r; }
    void serviceDidNotResolve(const DiscoveredService &s) override { notResolved << s; }
};

using avahitools::privateType;

class ServiceDiscoveryTest : public ::testing::Test {
protected:
    // Skipping in SetUp ends the test before its body runs.
    void SetUp() override {
        if (!avahitools::daemonRunning())
            GTEST_SKIP() << "no mDNS daemon for the tests (scripts/test starts one where it can)";
    }
    // Another process publishes on the same daemon.
    void publishElsewhere(const QString &name, const QString &type, int port, const QStringList &txt) {
        // A fatal assertion inside this void helper returns only from the helper, so the calling
        // test goes on after a failed start.
        ASSERT_TRUE(publisher_.start(name, type, port, txt));
    }

    Heard heard_;
    avahitools::Publisher publisher_;
};

TEST_F(ServiceDiscoveryTest, WhatWePublishAnotherProgramSeesWithPortAndTxtRecord) {
    ServiceDiscovery discovery(&heard_);
    const QString type = privateType();
    // The semicolon and the non-ASCII letter check that a name comes through byte for byte; the
    // two spaces in the TXT value must survive too.
    const QString name = QStringLiteral("Zoë; de Vries");
    ServiceAnnouncement announcement{name, type + QLatin1Char('.'), QString(), 2040, {}};
    announcement.txt.insert("txtvers", "1");
    announcement.txt.insert("displayname", "Zo\xc3\xab  de Vries");
    discovery.publish(announcement);
    EXPECT_TRUE(discovery.isPublishing());
    // The test waits for either answer, so a refusal ends the wait at once instead of at the
    // time-out; the comparison then shows which answer came.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard_.published.isEmpty() || !heard_.notPublished.isEmpty(); },
                                kEventWaitMs));
    EXPECT_EQ(heard_.published, QStringList{name});

    const QList<avahitools::BrowsedService> lines = avahitools::browse(type);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].name, name);
    EXPECT_EQ(lines[0].port, 2040);
    // The test daemon speaks both protocols, as a dual-stack network does.
    EXPECT_EQ(lines[0].protocols.size(), 2) << lines[0].protocols.join(' ').toStdString();
    EXPECT_TRUE(lines[0].txt.contains(QStringLiteral("\"txtvers=1\""))) << lines[0].txt.toStdString();
    EXPECT_TRUE(lines[0].txt.contains(QStringLiteral("\"displayname=Zoë  de Vries\"")))
        << lines[0].txt.toStdString();

    // Withdrawn, it is gone for the others.
    discovery.stopPublishing();
    EXPECT_FALSE(discovery.isPublishing());
    // The withdrawal reaches other processes only after a while, so the test waits for the browse
    // tool to see nothing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return avahitools::browse(type).isEmpty(); }, kEventWaitMs));
}

// The delegate resolves a service the moment it is found, as the LAN presence does: the name shows up
// on IPv6 and IPv4 one after the other, in no set order, and every one of them is resolved, by the
// resolve that runs or, found again after it ended, by another.
TEST_F(ServiceDiscoveryTest, FindsResolvesOverEveryProtocolAndLosesAServiceOfAnotherProcessOnceByName) {
    const QString type = privateType();
    ServiceDiscovery discovery(&heard_);
    heard_.onFound = [&](const DiscoveredService &found) {
        discovery.resolve(found, 5s);
        // Resolving counts as running the moment it is asked for, even before any answer.
        EXPECT_TRUE(discovery.isResolving(found));
    };
    heard_.onFoundAgain = [&](const DiscoveredService &found) {
        // A find on the second protocol starts a new resolve only when the earlier one has ended.
        if (!discovery.isResolving(found)) discovery.resolve(found, 5s);
    };
    discovery.browse(type + QLatin1Char('.'));
    EXPECT_TRUE(discovery.isBrowsing());
    publishElsewhere(QStringLiteral("Bob's Mac"), type, 2010,
                     {QStringLiteral("uid=7"), QStringLiteral("DisplayName=Bob"), QStringLiteral("flag")});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard_.found.isEmpty(); }, kEventWaitMs));
    const DiscoveredService service = heard_.found.first();
    EXPECT_EQ(service.name, QStringLiteral("Bob's Mac"));
    EXPECT_EQ(service.type, type);

    QStringList addresses;
    // The check gathers the distinct host addresses from every resolve. It is done only at two
    // addresses with no resolve still running, so a second resolve is not cut off in its middle.
    const auto bothResolved = [&] {
        addresses.clear();
        for (const ResolvedService &resolved : std::as_const(heard_.resolved))
            for (const ResolvedService::Address &address : resolved.addresses)
                if (!addresses.contains(address.host.toString())) addresses << address.host.toString();
        return addresses.size() == 2 && !discovery.isResolving(service);
    };
    ASSERT_TRUE(QTest::qWaitFor(bothResolved, kEventWaitMs)) << addresses.join(' ').toStdString();
    EXPECT_TRUE(heard_.notResolved.isEmpty());
    // Sorting removes the protocols' order; the IPv4 address sorts first as a string.
    addresses.sort();
    EXPECT_EQ(addresses, QStringList({QStringLiteral("127.0.0.1"), QStringLiteral("fd6f:7276:6f::1")}));
    const ResolvedService &resolved = heard_.resolved.first();
    EXPECT_EQ(resolved.service, service);
    for (const ResolvedService::Address &address : resolved.addresses)
        EXPECT_EQ(address.port, 2010);
    EXPECT_EQ(resolved.txt.value("uid"), QByteArray("7"));
    EXPECT_EQ(resolved.txt.value("DisplayName"), QByteArray("Bob"));
    // A TXT entry with no '=' is still present as a key.
    EXPECT_TRUE(resolved.txt.contains("flag"));

    publisher_.stop();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard_.removed.isEmpty(); }, kEventWaitMs));
    EXPECT_EQ(heard_.removed, QList<DiscoveredService>{service});
    // The 300 ms wait leaves time for a second find or removal from the other protocol to show;
    // one of each means the service is found and lost once by name.
    QTest::qWait(300);
    EXPECT_EQ(heard_.found.size(), 1);
    EXPECT_EQ(heard_.removed.size(), 1);
}

TEST_F(ServiceDiscoveryTest, AResolveWithNoAnswerEndsAtItsTimeOut) {
    ServiceDiscovery discovery(&heard_);
    const DiscoveredService nobody{QStringLiteral("nobody"), privateType(), QStringLiteral("local")};
    QElapsedTimer clock;
    clock.start();
    discovery.resolve(nobody, 400ms);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard_.notResolved.isEmpty(); }, kEventWaitMs));
    // The 400 ms time-out ends the resolve well before the 3 s allowed.
    EXPECT_LT(clock.elapsed(), 3000);
    EXPECT_EQ(heard_.notResolved, QList<DiscoveredService>{nobody});
    EXPECT_TRUE(heard_.resolved.isEmpty());
    EXPECT_FALSE(discovery.isResolving(nobody));
}

TEST_F(ServiceDiscoveryTest, AStoppedResolveReportsNothing) {
    ServiceDiscovery discovery(&heard_);
    const DiscoveredService nobody{QStringLiteral("nobody"), privateType(), QStringLiteral("local")};
    discovery.resolve(nobody, 200ms);
    discovery.stopResolving(nobody);
    EXPECT_FALSE(discovery.isResolving(nobody));
    // The test waits three times the 200 ms time-out, so a late failure report from the stopped
    // resolve would have arrived.
    QTest::qWait(600);
    EXPECT_TRUE(heard_.notResolved.isEmpty());
}

// The daemon refuses a name one of its own clients holds; one held elsewhere on the network would come
// back as a collision later.
TEST_F(ServiceDiscoveryTest, ATakenNameIsNotPublished) {
    const QString type = privateType();
    publishElsewhere(QStringLiteral("taken"), type, 2000, {});
    ServiceDiscovery browser(&heard_);
    browser.browse(type);
    // Waiting until the name is seen makes sure the daemon holds it before the second publish asks
    // for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard_.found.isEmpty(); }, kEventWaitMs));

    Heard second;
    ServiceDiscovery discovery(&second);
    discovery.publish({QStringLiteral("taken"), type, QString(), 2002, {}});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !second.notPublished.isEmpty(); }, kEventWaitMs));
    EXPECT_FALSE(discovery.isPublishing());
    EXPECT_TRUE(second.published.isEmpty());
}

// Without a bus to reach a daemon on, every request is told no at once.
TEST(ServiceDiscoveryWithoutDaemonTest, RequestsFailAtOnce) {
    // The variable is set before the discovery object is made, so it finds no bus; it stays set
    // for the rest of the process.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/orvo-test-bus");
    Heard heard;
    ServiceDiscovery discovery(&heard);
    const DiscoveredService somebody{QStringLiteral("x"), QStringLiteral("_orvo-vc._tcp"),
                                     QStringLiteral("local")};
    QElapsedTimer clock;
    clock.start();
    discovery.publish({QStringLiteral("me"), QStringLiteral("_orvo-vc._tcp."), QString(), 2000, {}});
    discovery.browse(QStringLiteral("_orvo-vc._tcp."));
    discovery.resolve(somebody, 1s);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !heard.notPublished.isEmpty() && !heard.notSearched.isEmpty() &&
                   !heard.notResolved.isEmpty();
        },
        kEventWaitMs));
    // Under 2 s means the failures came from the missing bus, not from the 1 s resolve time-out
    // running out.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_FALSE(discovery.isPublishing());
    EXPECT_FALSE(discovery.isBrowsing());
    EXPECT_FALSE(discovery.isResolving(somebody));
}

// A daemon that hangs holds every call to it for the bus's time-out (25 s): none of that waiting
// happens on the caller's thread, whose events keep coming.
TEST(ServiceDiscoveryWithHungDaemonTest, NoRequestWaitsForTheDaemon) {
    // A daemon of the test's own can be frozen without touching the shared one.
    PrivateMdnsDaemon daemon;
    if (!daemon.start())
        GTEST_SKIP() << "no mDNS daemon of the test's own can run here: " << daemon.log().toStdString();
    Heard heard;
    ServiceDiscovery discovery(&heard);
    const QString type = privateType();
    discovery.browse(type);
    discovery.publish({QStringLiteral("hung"), type, QString(), 2000, {}});
    // The name is published before the freeze, so stopPublishing has something to withdraw once
    // the daemon hangs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !heard.published.isEmpty(); }, kEventWaitMs));

    daemon.freeze();
    QElapsedTimer clock;
    clock.start();
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // Over three rounds of 100 ms waits the 10 ms ticker should fire about 30 times if the thread
    // keeps running; more than 15 is required.
    ticker.start(10);
    const DiscoveredService somebody{QStringLiteral("x"), type, QStringLiteral("local")};
    for (int round = 0; round < 3; ++round) {
        discovery.publish({QStringLiteral("hung%1").arg(round), type, QString(), 2000, {}});
        discovery.resolve(somebody, 1s);
        discovery.browse(privateType());
        discovery.stopResolving(somebody);
        discovery.stopPublishing();
        QTest::qWait(100);
    }
    // A bound of 1.5 s is far below the bus's 25 s time-out, which any one waiting call would
    // take.
    EXPECT_LT(clock.elapsed(), 1500) << "the calls waited for the daemon";
    EXPECT_GT(ticks, 15) << "the caller's events stopped";
    daemon.thaw();
}

} // namespace
