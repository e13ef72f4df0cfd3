/*
 * Checks PalUser and PalGroup records and palsort: the defaults a new user or group starts with,
 * that a group holds the very list it is handed, and the case-insensitive name order with null
 * entries placed last.
 */
#include "session/PalGroup.h"
#include "session/PalSort.h"
#include "session/PalUser.h"

#include <gtest/gtest.h>

TEST(PalModel, NewRecordsHaveTheirDefaults) {
    const auto pal = PalUser::userWithUserID(42, 7, QStringLiteral("Alice"));
    EXPECT_EQ(pal->userID(), 42);
    EXPECT_EQ(pal->groupID(), 7);
    EXPECT_EQ(pal->onlineState(), 'b');
    EXPECT_TRUE(pal->loginName().isNull());
    // A new user's address is an empty string that is not null, unlike its login name.
    EXPECT_TRUE(pal->ipAddress().isEmpty() && !pal->ipAddress().isNull());
    EXPECT_EQ(pal->basePort(), 0);

    const auto group = PalGroup::groupWithGroupID(3, QStringLiteral("Friends"));
    ASSERT_TRUE(group->pals() && group->activePals());
    // Pals and active pals are two separate list objects from the moment the group is made.
    EXPECT_NE(group->pals(), group->activePals());
    EXPECT_FALSE(group->hasBeenSeen() || group->hasBeenSeenSetup());
}

TEST(PalModel, GroupKeepsTheListItIsGiven) {
    PalGroup group;
    auto list = std::make_shared<PalList>();
    group.setPals(list);
    // Appended after setPals yet seen through the group, so the group holds the same list, not a
    // copy.
    list->append(PalUser::userWithUserID(1, 0, QStringLiteral("x")));
    EXPECT_EQ(group.pals()->size(), 1);
    group.setActivePals(nullptr); // a group never loses its lists
    EXPECT_TRUE(group.activePals());
}

TEST(PalModel, SortsByNameIgnoringCaseWithAbsentEntriesLast) {
    PalList list = {PalUser::userWithUserID(1, 0, QStringLiteral("bob")), nullptr,
                    PalUser::userWithUserID(2, 0, QStringLiteral("Carol")),
                    PalUser::userWithUserID(3, 0, QStringLiteral("alice"))};
    palsort::sort(list);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0]->name(), QStringLiteral("alice"));
    EXPECT_EQ(list[1]->name(), QStringLiteral("bob"));
    EXPECT_EQ(list[2]->name(), QStringLiteral("Carol"));
    EXPECT_EQ(list[3], nullptr);
    // Names that differ only in case compare as equal, giving 0.
    EXPECT_EQ(palsort::compare(PalUser::userWithUserID(1, 0, QStringLiteral("bob")),
                               PalUser::userWithUserID(2, 0, QStringLiteral("Bob"))),
              0);
}
