/*
 * Checks the parser that turns semicolon-separated directory text into one QVariantMap per user,
 * and the two sort keys computed from a user's ID and state. A record takes ten fields, or eleven
 * when the second argument is true, in which case the eleventh gives visibility. A trailing
 * partial record is dropped.
 */
#include "protocols/DirectoryUserRecords.h"

#include <gtest/gtest.h>

using namespace directoryusers;

TEST(DirectoryUserRecordsTest, ListTextGivesOneRecordPerTenOrElevenFields) {
    const QByteArray text = "7;Ann;Oslo;198.51.100.7;hello;1;YES;no;101:10.0.0.5;2000;"
                            "8;Bo;Rome;198.51.100.8;;2;0;YES;102;2010;"
                            "9;incomplete;";
    // The text has 22 fields: two full records of ten, then "9;incomplete;", which is too short to
    // make a third.
    const QList<QVariantMap> users = usersFromListText(text, false);
    ASSERT_EQ(users.size(), 2);
    const QVariantMap expected{{userID, 7},
                               {name, QStringLiteral("Ann")},
                               {location, QStringLiteral("Oslo")},
                               {ipAddress, QStringLiteral("198.51.100.7")},
                               {comment, QStringLiteral("hello")},
                               {userType, 1},
                               {hasVideo, true},
                               {hasAudio, false},
                               {state, 101},
                               {localIPAddress, QStringLiteral("10.0.0.5")},
                               {basePort, 2000},
                               {stateSort, 2}};
    EXPECT_EQ(users[0], expected);
    // This record's state field "102" has no colon, so no local address is stored.
    EXPECT_FALSE(users[1].contains(localIPAddress));
    EXPECT_EQ(users[1].value(state), 102);
    // "0" also reads as false; in these cases only "YES" is read as true.
    EXPECT_FALSE(users[1].value(hasVideo).toBool());
    EXPECT_EQ(users[1].value(stateSort), 4);

    // With true, each record has an eleventh field; the first record's 0 gives visible false.
    const QList<QVariantMap> staff = usersFromListText("7;A;;;;1;YES;YES;101;2000;0;"
                                                       "950000;M;;;;1;YES;YES;101;2000;1;",
                                                       true);
    ASSERT_EQ(staff.size(), 2);
    EXPECT_EQ(staff[0].value(visible), false);
    EXPECT_EQ(staff[0].value(stateSort), 8); // hidden: sorts with the invisible
    EXPECT_EQ(staff[1].value(stateSort), 1); // an online monitor account comes first
}

TEST(DirectoryUserRecordsTest, SortKeysOrderStatesWithMonitorAccountsFirst) {
    const struct {
        qint64 id;
        std::optional<int> state;
        int server;
        int interest;
    } cases[] = {
        {10, 'e', 2, 2},     {950000, 'e', 1, 1}, {960000, 'c', 3, 3}, {960001, 'e', 2, 2},
        {999998, 'h', 5, 5}, {10, 'f', 4, 4},     {10, 'i', 6, 6},     {10, 'd', 8, 8},
        {10, 'g', 8, 8},     {10, 'b', 2, 10},    {950001, 'b', 1, 9}, {10, std::nullopt, 2, 2},
        {10, 'z', 2, 2},
    };
    // Each state is given as a character code or left out, and the ID changes the results. For
    // example, ID 10 with 'b' sorts 2 by server state but 10 by interest, while 950001 with 'b'
    // gives 1 and 9.
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(c.id).arg(c.state.value_or(0)).toStdString());
        QVariantMap user{{userID, c.id}};
        // For ID 10, a missing state key sorts like 'e' and like the unknown 'z': 2 on both keys.
        if (c.state) user.insert(state, *c.state);
        EXPECT_EQ(serverStateSort(user), c.server);
        EXPECT_EQ(interestStateSort(user), c.interest);
    }
}
