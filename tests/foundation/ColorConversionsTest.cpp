/*
 * Checks the conversions between colors and packed integers, hexadecimal text and 16-bit component
 * records. It also checks the fixed text colors and the highlight color shared by the whole
 * process. Packed integers keep red, green and blue in the low three bytes, in either order.
 * Writing scales each component by 255, truncates it and holds it within 0 to 255.
 */
#include "foundation/ColorConversions.h"
#include "foundation/ColorExtensions.h"
#include "foundation/CustomHighlight.h"

#include <QGuiApplication>
#include <QPalette>
#include <gtest/gtest.h>

using namespace colorconversions;

TEST(ColorIntegers, ReadEachByteInItsOrder) {
    const struct {
        quint32 in;
        Color rgb;
        Color bgr;
    } cases[] = {
        {0x0000FF, Color::rgb(0, 0, 1), Color::rgb(1, 0, 0)},
        {0xFF0000, Color::rgb(1, 0, 0), Color::rgb(0, 0, 1)},
        {0xAB00FF00, Color::rgb(0, 1, 0), Color::rgb(0, 1, 0)}, // the top byte is ignored
        {0x336699, Color::rgb(0x33 / 255.0, 0x66 / 255.0, 0x99 / 255.0),
         Color::rgb(0x99 / 255.0, 0x66 / 255.0, 0x33 / 255.0)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(colorFrom32bitIntegerRGB(c.in), c.rgb);
        EXPECT_EQ(colorFrom32bitIntegerBGR(c.in), c.bgr);
    }
}

TEST(ColorIntegers, WriteTruncatedBytes) {
    const struct {
        Color in;
        quint32 rgb;
        quint32 bgr;
    } cases[] = {
        {Color::rgb(1, 0, 0), 0xFF0000, 0x0000FF},
        {Color::rgb(0.5, 0.5, 0.5), 0x7F7F7F, 0x7F7F7F}, // 127.5 truncates to 127
        {Color::rgb(0.26, 0.55, 0.9, 0.3), 0x428CE5, 0xE58C42},
        {Color::rgb(-0.5, 2, 0.999), 0x00FFFE, 0xFEFF00}, // out-of-range components are held to a byte
    };
    // Worked case: 0.26, 0.55 and 0.9 scale to 66.3, 140.25 and 229.5. These truncate to 0x42,
    // 0x8C and 0xE5, and the alpha of 0.3 plays no part.
    for (const auto &c : cases) {
        EXPECT_EQ(rgb32bitIntValue(c.in), c.rgb);
        EXPECT_EQ(bgr32bitIntValue(c.in), c.bgr);
    }
}

TEST(ColorIntegers, EveryByteSurvivesARoundTrip) {
    for (quint32 v = 0; v < 256; ++v) {
        // The bytes v, 255 - v and v put every byte value in each position. Each must come back
        // exact after the division by 255 and the scaling back up.
        const quint32 value = v << 16 | (255 - v) << 8 | v;
        ASSERT_EQ(bgr32bitIntValue(colorFrom32bitIntegerBGR(value)), value);
        ASSERT_EQ(rgb32bitIntValue(colorFrom32bitIntegerRGB(value)), value);
        // v * 257 spreads v over the full 16-bit range, with 255 reaching 65535.
        const RGBColor16 record{quint16(v * 257), quint16(v * 3), quint16(65535 - v)};
        ASSERT_EQ(convertToRGBColor(colorFromRGBColor(record)), record);
    }
}

TEST(ColorIntegers, HexadecimalText) {
    const struct {
        const char *in;
        quint32 value;
    } cases[] = {
        {"FF0000", 0xFF0000},
        {"0xff0000", 0xFF0000},
        {"  0X00ff00", 0x00FF00},
        {"12zz", 0x12},
        {"", 0},
        {"zz", 0},
        {"0x", 0},
        {"1FFFFFFFFF", 0xFFFFFFFF},
    };
    // Per these cases, the hex readers skip leading blanks and an optional 0x or 0X. They read hex
    // digits up to the first other character, give 0 when none are read, and hold an overflow at
    // 0xFFFFFFFF. The value then takes the same RGB or BGR byte order as the integer readers.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(colorFromHexRGB(QString::fromLatin1(c.in)), colorFrom32bitIntegerRGB(c.value));
        EXPECT_EQ(colorFromHexBGR(QString::fromLatin1(c.in)), colorFrom32bitIntegerBGR(c.value));
    }
}

TEST(ColorIntegers, SixteenBitRecords) {
    // 0.5 * 65535 is 32767.5, which truncates to 32767.
    EXPECT_EQ(convertToRGBColor(Color::rgb(1, 0.5, 0)), (RGBColor16{65535, 32767, 0}));
    EXPECT_EQ(colorFromRGBColor(RGBColor16{65535, 0, 65535}), Color::rgb(1, 0, 1));
}

TEST(FixedColors, TextAndSelectionColors) {
    EXPECT_EQ(colorextensions::aquaRedTextColor(), Color::rgb(1, 0, 0));
    EXPECT_EQ(colorextensions::aquaGreenTextColor(), Color::rgb(0, 0.5, 0));
    EXPECT_EQ(colorextensions::aquaGrayTextColor(), Color::rgb(0.5, 0.5, 0.5));

    // These defaults hold only until a set call changes the shared highlight for the rest of the
    // process, so this check must come before the setters.
    EXPECT_EQ(customhighlight::alternateSelectedControlColor(), Color::rgb(0, 0, 0));
    EXPECT_EQ(customhighlight::alternateSelectedControlTextColor(), Color::rgb(1, 1, 1));
    const Color blue = Color::rgb(0.26, 0.55, 0.9);
    customhighlight::setCustomHighlightColor(Color::rgb(1, 0, 0));
    customhighlight::setCustomHighlightColor(blue); // replaces the earlier one
    customhighlight::setCustomHighlightTextColor(Color::white(1));
    EXPECT_EQ(customhighlight::alternateSelectedControlColor(), blue);
    EXPECT_EQ(customhighlight::alternateSelectedControlTextColor(), Color::white(1));
    // Setting the highlight also changes the application palette, both the inactive highlight and
    // the active highlighted text.
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Inactive, QPalette::Highlight), blue.toQColor());
    EXPECT_EQ(QGuiApplication::palette().color(QPalette::Active, QPalette::HighlightedText),
              QColor(Qt::white));
}
