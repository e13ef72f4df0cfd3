/*
 * Checks InviteCache, a shared store of invitation records keyed by user ID. A repeat invitation
 * replaces the earlier record, mostRecentObject returns the last one added, and records older than
 * 60 seconds are removed only when a later record is added. Insertion times are passed in
 * explicitly, so no test sleeps.
 */
#include "protocols/InviteCache.h"

#include <gtest/gtest.h>

namespace {
QVariantMap invitation(qint64 userID, const QString &name) {
    return {{invitekeys::userID, userID}, {invitekeys::name, name}};
}
// Ages are read on the monotonic clock; any point of it will do.
const InviteCache::Clock::time_point t0 = InviteCache::Clock::now();
using std::chrono::seconds;
} // namespace

class InviteCacheTest : public ::testing::Test {
protected:
    // The cache is a shared instance, so it is emptied before and after each test to keep the
    // tests independent.
    void SetUp() override { InviteCache::sharedInstance().removeAllObjects(); }
    void TearDown() override { InviteCache::sharedInstance().removeAllObjects(); }
    InviteCache &cache = InviteCache::sharedInstance();
};

TEST_F(InviteCacheTest, ReinvitingAMemberKeepsOnlyTheLaterRecord) {
    cache.addObject(invitation(7, QStringLiteral("first")), t0);
    cache.addObject(invitation(8, QStringLiteral("other")), t0 + seconds(1));
    cache.addObject(invitation(7, QStringLiteral("second")), t0 + seconds(2));
    // Users 7 and 8 remain: the second record for 7 replaced the first.
    EXPECT_EQ(cache.count(), 2);
    EXPECT_EQ(cache.objectForUserID(7)->value(invitekeys::name), QStringLiteral("second"));
    // addObject stamps each record with an addedToCache time.
    EXPECT_TRUE(cache.objectForUserID(7)->value(invitekeys::addedToCache).toDateTime().isValid());
    // The most recent record is the last one added, the second record for 7 at t0 + 2 s.
    EXPECT_EQ(cache.mostRecentObject()->value(invitekeys::userID).toLongLong(), 7);
    EXPECT_FALSE(cache.objectForUserID(9));
}

TEST_F(InviteCacheTest, OldRecordsArePrunedOnlyWhenAnotherIsAdded) {
    cache.addObject(invitation(7, QStringLiteral("seven")), t0);
    // Still matched after 61 s while nothing else was sent.
    EXPECT_TRUE(cache.objectForUserID(7));
    cache.addObject(invitation(8, QStringLiteral("eight")), t0 + seconds(60));
    // Age is measured at the time of the new add, and a record exactly 60 s old is not past the
    // limit.
    EXPECT_TRUE(cache.objectForUserID(7)) << "exactly 60 s old is kept";
    cache.addObject(invitation(9, QStringLiteral("nine")), t0 + seconds(61));
    EXPECT_FALSE(cache.objectForUserID(7));
    // At t0 + 61 s the record for 7 is 61 s old and is removed, leaving 8 and 9.
    EXPECT_EQ(cache.count(), 2);
}

TEST_F(InviteCacheTest, EmptyCacheAnswersNothing) {
    EXPECT_FALSE(cache.mostRecentObject());
    EXPECT_FALSE(cache.objectForUserID(0));
}
