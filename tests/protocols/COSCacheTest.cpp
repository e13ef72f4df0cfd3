/*
 * Tests the COSCache of presence records: lookups that ask the presence server about missing or
 * stale users, and the bound on how many records are kept. The first test wires the cache to an
 * owner whose checkUser goes through the logged-in DTSController, so a lookup becomes a COS query
 * on the fake server. The second uses a cache with no owner.
 */
#include "DTSTestFakes.h"
#include "protocols/PresenceConnection.h"

namespace {
// Ages are read on the monotonic clock; any point of it will do.
const COSCache::Clock::time_point t0 = COSCache::Clock::now();
using std::chrono::seconds;
// Builds the smallest record the cache works with, a user ID and an address; the address can be
// overridden so a refreshed record can be told apart.
QVariantMap presence(qint64 userID, const QString &ipAddress = QStringLiteral("1.2.3.4")) {
    return {{presencekeys::userID, userID}, {presencekeys::ipAddress, ipAddress}};
}
// The presence client's owner, asking the client the fixture logged in.
struct PresenceOwner : PresenceConnection {
    DTSController *dts = nullptr;
    void connectToServer() override {}
    void checkUser(qint32 userID) override {
        if (dts) dts->sendCheckUser(userID);
    }
};
} // namespace

using COSCacheTest = DTSControllerTest;

TEST_F(COSCacheTest, LookupsAskTheServerWhenMissingOrStale) {
    logIn();
    PresenceOwner owner;
    // Without this link, checkUser would reach no server and the expected COS query would never
    // arrive.
    owner.dts = dts;
    COSCache cache(&owner);
    server.expect("COS\r\nlngAccountID:5\r\n");
    EXPECT_FALSE(cache.objectForUserID(5, t0));
    ASSERT_TRUE(server.waitUntilDone());

    cache.addObject(presence(5), t0);
    EXPECT_TRUE(cache.objectForUserID(5, t0 + seconds(300))); // fresh: no query
    QTest::qWait(50);

    server.expect("COS\r\nlngAccountID:5\r\n");
    // The record is fresh 300 seconds after it was added; one second later it is stale, so it is
    // returned and also queried again.
    const auto stale = cache.objectForUserID(5, t0 + seconds(301));
    ASSERT_TRUE(stale) << "a stale record is still answered";
    EXPECT_EQ(stale->value(presencekeys::ipAddress), QStringLiteral("1.2.3.4"));
    ASSERT_TRUE(server.waitUntilDone());
}

TEST(COSCache, KeepsTheNewestHundredAndRefreshesARecordInPlace) {
    COSCache cache; // no presence client: lookups send nothing
    for (int id = 1; id <= 100; ++id)
        cache.addObject(presence(id), t0);
    // Re-adding user 1 replaces the record and moves it to the newest place instead of adding a
    // 101st entry.
    cache.addObject(presence(1, QStringLiteral("5.6.7.8")), t0 + seconds(10));
    EXPECT_EQ(cache.count(), 100);
    EXPECT_EQ(cache.objectForUserID(1, t0)->value(presencekeys::ipAddress), QStringLiteral("5.6.7.8"));
    EXPECT_TRUE(cache.objectForUserID(1, t0)->value(presencekeys::addedToCache).toDateTime().isValid());

    cache.addObject(presence(101), t0);
    EXPECT_EQ(cache.count(), 100);
    EXPECT_FALSE(cache.objectForUserID(2, t0)) << "the oldest goes";
    EXPECT_TRUE(cache.objectForUserID(1, t0)) << "the refreshed one moved to the end";
}
