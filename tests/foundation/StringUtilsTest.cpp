/*
 * Checks the byte-string helpers against tables of inputs and expected results: splitting on a
 * separator, exact comparison with a C string, reading integers and yes/no words, and finding a C
 * string within a range. Each table-driven test loops over its cases under SCOPED_TRACE, so a
 * failure names the input. Cases with embedded NULs are built through the bytes helper, which
 * shows where a helper goes by the array's length and where it stops at the first NUL.
 */
#include "foundation/StringUtils.h"

#include <gtest/gtest.h>

using namespace stringutils;

namespace {
// With a negative n the array ends at the first NUL of s; with an explicit length, as in
// bytes("a\0b", 3), the NULs stay in as data.
QByteArray bytes(const char *s, qsizetype n = -1) {
    return n < 0 ? QByteArray(s) : QByteArray(s, n);
}
} // namespace

// Empty input gives no pieces, and a trailing separator adds no empty last piece, but leading or
// doubled separators do. A separator longer than the input leaves the input whole. For "xaaay"
// split on "aa", the match at 1 is taken and scanning resumes at 3, so "ay" is left.
TEST(ComponentsSeparatedByCString, SplitsLikeTheReadersExpect) {
    const struct {
        QByteArray in;
        const char *sep;
        QList<QByteArray> out;
    } cases[] = {
        {"", "\r\n", {}},
        {"\r\n", "\r\n", {""}},
        {"a\r\nb\r\n", "\r\n", {"a", "b"}},
        {"\r\n\r\nx", "\r\n", {"", "", "x"}},
        {"a;;b", ";", {"a", "", "b"}},
        {";a", ";", {"", "a"}},
        {"a;b;", ";", {"a", "b"}},
        {";", ";", {""}},
        {"abc", ";", {"abc"}},
        {"AB", "ABC", {"AB"}},
        {"xaaay", "aa", {"x", "ay"}}, // leftmost match wins, scanning resumes after it
        {bytes("a\0b<ET>c\0", 9), "<ET>", {bytes("a\0b", 3), bytes("c\0", 2)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(componentsSeparatedByCString(c.in, c.sep), c.out);
    }
}

// Writing to the source after the split must not show through in the pieces.
TEST(ComponentsSeparatedByCString, PiecesOwnTheirBytes) {
    QByteArray data("a;b");
    const auto pieces = componentsSeparatedByCString(data, ";");
    data[0] = 'z';
    EXPECT_EQ(pieces.first(), "a");
}

// Equality needs the same length as well as the same bytes: "VM4" with a trailing NUL, length 4,
// differs from "VM4", and case counts.
TEST(CompareByCString, EqualOnlyWithSameBytesAndLength) {
    const struct {
        QByteArray in;
        const char *word;
        bool equal;
    } cases[] = {
        {"VM4", "VM4", true},
        {"VM", "VM4", false},
        {"VM45", "VM4", false},
        {"", "", true},
        {"", "A", false},
        {"vm4", "VM4", false},
        {bytes("VM4\0", 4), "VM4", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString() + " vs " + c.word);
        EXPECT_EQ(compareByCString(c.in, c.word) == 0, c.equal);
    }
    // If bytes were compared as signed char, 0xff would be -1 and sort before 0x01; this
    // expectation requires unsigned order.
    EXPECT_LT(compareByCString("\x01", "\xff"), 0); // bytes compare unsigned
}

// Automatic base as in C: 0x or 0X means hex and a leading 0 means octal, so "08" stops after the
// 0 and gives 0. Leading whitespace and a sign are allowed and trailing junk is ignored. Values
// out of range clamp to 2147483647 or -2147483648, so "0xFFFFFFFF" (4294967295) gives 2147483647.
TEST(IntValue, ReadsACNumberWithAutomaticBase) {
    const struct {
        QByteArray in;
        int out;
    } cases[] = {
        {"-17", -17},
        {" 42", 42},
        {"\t\n+7", 7},
        {"0x10", 16},
        {"0X1f", 31},
        {"010", 8},
        {"08", 0},
        {"12abc", 12},
        {"", 0},
        {"abc", 0},
        {"-", 0},
        {"0x", 0},
        {"0xg", 0},
        {"2147483647", 2147483647},
        {"99999999999", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"-99999999999999999999999", -2147483647 - 1},
        {"0xFFFFFFFF", 2147483647},
        {bytes("5\0"
               "7",
               3),
         5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(intValue(c.in), c.out);
        // The QVariant reader must give the same int as intValue for every case.
        EXPECT_EQ(numberFromIntData(c.in), QVariant(c.out));
    }
}

// Only no, off, false and "0", in any case, read as false; anything else, the empty array
// included, reads as true. "00", " 0" and "NOPE" are true, so the whole word must match, but "no"
// followed by a NUL and "x" is false, so the comparison stops at the first NUL.
TEST(BoolValue, ReadsTheServicesWords) {
    const struct {
        QByteArray in;
        bool out;
    } cases[] = {
        {"NO", false},    {"no", false},
        {"Off", false},   {"FALSE", false},
        {"fAlSe", false}, {"0", false},
        {"", true},       {"1", true},
        {"00", true},     {" 0", true},
        {"yes", true},    {"true", true},
        {"NOPE", true},   {bytes("no\0x", 4), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(boolValue(c.in), c.out);
        EXPECT_EQ(numberFromBoolData(c.in), QVariant(c.out));
    }
}

// In "HTTP 200\r\nbody\r\n" the first "\r\n" is at 8. The range {0, 9} covers bytes 0 to 8 only,
// so that match, which ends at 10, is not found. An empty key gives the range start with length 0.
// A start past the buffer, or a range whose end overflows 32 bits, gives not found.
TEST(RangeOfCString, FindsTheFirstOccurrenceInsideTheRange) {
    const QByteArray data("HTTP 200\r\nbody\r\n");
    const struct {
        const char *key;
        quint32 options;
        ByteRange range;
        ByteRange out;
    } cases[] = {
        {"\r\n", 0, {0, 16}, {8, 2}},         {"\r\n", 0, {9, 7}, {14, 2}},
        {"\r\n", 0, {0, 9}, kNotFoundRange}, // the match must end inside the range
        {"body", 0, {0, 1000}, {10, 4}},     // a range past the end is cut to the buffer
        {"BODY", 0, {0, 16}, kNotFoundRange}, {"BODY", kCaseInsensitiveSearch, {0, 16}, {10, 4}},
        {"BODY", 2, {0, 16}, kNotFoundRange}, {"", 0, {3, 5}, {3, 0}},
        {"x", 0, {20, 5}, kNotFoundRange},    {"y", 0, {0xFFFFFFF0u, 0xFFFFFFF0u}, kNotFoundRange},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(rangeOfCString(data, c.key, c.options, c.range), c.out);
    }
    // Without a range the whole buffer is searched.
    EXPECT_EQ(rangeOfCString(data, "200"), (ByteRange{5, 3}));
    EXPECT_EQ(rangeOfCString(data, "http", kCaseInsensitiveSearch), (ByteRange{0, 4}));
    EXPECT_EQ(rangeOfCString("AB", "ABC"), kNotFoundRange);
    // A null key gives not found.
    EXPECT_EQ(rangeOfCString(data, nullptr), kNotFoundRange);
    EXPECT_FALSE(kNotFoundRange.found());
    // The not-found location is 2147483647, held as an unsigned value.
    EXPECT_EQ(kNotFoundRange.location, 2147483647u);
}
