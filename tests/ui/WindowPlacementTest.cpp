#include "ui/WindowPlacement.h"

#include <gtest/gtest.h>

TEST(WindowPlacement, CentresAndKeepsFramesInsideTheArea) {
    const QRect area(0, 30, 1024, 738); // a screen of 1024×768 with a panel of 30 along its top
    EXPECT_EQ(WindowPlacement::centred({400, 300}, area), QRect(312, 249, 400, 300));
    const struct {
        const char *what;
        QRect frame, kept;
    } cases[] = {
        {"inside", {100, 100, 400, 300}, {100, 100, 400, 300}},
        {"past the right edge", {800, 100, 400, 300}, {624, 100, 400, 300}},
        {"past the bottom", {100, 600, 400, 300}, {100, 468, 400, 300}},
        {"title bar above the top", {-20, 0, 400, 300}, {0, 30, 400, 300}},
        {"taller than the area", {100, 100, 400, 900}, {100, 30, 400, 738}},
        {"wider and taller", {-50, -50, 2000, 2000}, area},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::keptInside(c.frame, area), c.kept);
    }
    EXPECT_EQ(WindowPlacement::keptInside({5, 5, 10, 10}, QRect()), QRect(5, 5, 10, 10)) << "no screen";
}
