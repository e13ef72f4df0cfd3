#include "ui/ReadableColors.h"

#include <gtest/gtest.h>

TEST(ReadableColors, FixedColoursStayOnLightBackgroundsAndAreLiftedOnDarkOnes) {
    const QColor dark(0x1e, 0x1e, 0x1e);
    const struct {
        const char *what;
        QColor color;
        QColor background;
        bool kept;
    } cases[] = {
        {"blue on white", Qt::blue, Qt::white, true},
        {"grey on white, as chosen", QColor(0x99, 0x99, 0x99), Qt::white, true},
        {"blue on dark", Qt::blue, dark, false},
        {"dark green on dark", QColor(0, 0x80, 0), dark, false},
        {"white on dark", Qt::white, dark, true},
        {"light grey on dark", QColor(0xe8, 0xe8, 0xe8), dark, true},
        {"no colour", QColor(), dark, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QColor readable = readablecolors::readableOn(c.color, c.background);
        if (c.kept) {
            EXPECT_EQ(readable, c.color);
            continue;
        }
        EXPECT_GE(readablecolors::contrastRatio(readable, c.background), readablecolors::kMinimumContrast);
        EXPECT_NEAR(readable.hueF(), c.color.hueF(), 0.02) << "keeps its hue";
        EXPECT_NE(readable, QColor(Qt::white)) << "only as light as it must be";
    }
}
