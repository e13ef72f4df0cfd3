/*
 * Checks how DTSMessage reads a server message. The first line is the command, uppercased, and
 * each later line is a key, a colon and a percent-encoded value. Keys match regardless of case,
 * and intFromText reads a leading decimal integer, clamping it to the int range.
 */
#include "protocols/DTSMessage.h"

#include <gtest/gtest.h>

TEST(DTSMessage, ReadsFieldsTheWayTheServerWritesThem) {
    const DTSMessage m = DTSMessage::parse(QStringLiteral(
        "psu\r\nnocolon\r\nlID:7\r\nsIP:1.2.3.4:999\r\nLID:8\r\nname:Jo+%c3%a9%3a\r\nold:%e9t%e9\r\nempty:"));
    EXPECT_EQ(m.command(), QStringLiteral("PSU"));
    // Every line after the command counts, including "nocolon" and "empty:".
    EXPECT_EQ(m.lines().size(), 7);
    EXPECT_EQ(m.value(u"sip"), QStringLiteral("1.2.3.4")) << "a further colon ends the value";
    EXPECT_EQ(m.intValue(u"lid", -1), 8) << "the last of a repeated key counts";
    // "+" decodes to a space and "%3a" to a colon, so this colon stays in the value.
    EXPECT_EQ(m.value(u"name"), QString::fromUtf8("Jo é:"));
    EXPECT_EQ(m.value(u"old"), QString::fromUtf8("été")) << "not UTF-8: read through the fall-back encodings";
    EXPECT_EQ(m.value(u"empty"), QString());
    // A line without a colon gives no value at all, unlike "empty:", which gives an empty one.
    EXPECT_FALSE(m.value(u"nocolon"));
    EXPECT_EQ(m.intValue(u"missing", -1), -1);
}

TEST(DTSMessage, IntegersReadAsDecimalPrefixes) {
    const struct {
        const char *text;
        int value;
    } cases[] = {
        {"42", 42},
        {"  -17", -17},
        {"+5", 5},
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"0x10", 0},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // For example, "0x10" reads the leading 0 and stops at "x", and "99999999999" overflows
        // and is clamped to 2147483647.
        EXPECT_EQ(DTSMessage::intFromText(QString::fromLatin1(c.text)), c.value);
    }
}
