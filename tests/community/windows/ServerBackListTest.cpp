/*
 * Adds eleven servers to a back list, then checks that it keeps ten and hands them back newest
 * first.
 */
#include "community/windows/ServerBackList.h"

#include <gtest/gtest.h>

TEST(ServerBackList, KeepsTheTenServersMostRecentlyLeftNewestFirst) {
    ServerBackList back;
    for (int i = 1; i <= 11; ++i)
        back.add({{"description", QStringLiteral("S%1").arg(i)}});
    EXPECT_EQ(back.size(), 10);
    QStringList walked;
    while (auto server = back.takeLast())
        walked << server->value("description").toString();
    // Eleven adds past a limit of ten push out S1, the oldest.
    EXPECT_EQ(walked, (QStringList{"S11", "S10", "S9", "S8", "S7", "S6", "S5", "S4", "S3", "S2"}));
    EXPECT_TRUE(back.isEmpty());
    EXPECT_FALSE(back.takeLast());
}
