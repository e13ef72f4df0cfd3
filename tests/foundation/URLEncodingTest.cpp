/*
 * Tests URL decoding of byte arrays and of strings, and URL encoding of strings. Byte decoding
 * turns + into a space and %xx into one byte. String decoding also requires the decoded bytes to
 * be UTF-8 up to the first NUL, and gives nullopt otherwise. Encoding keeps only ASCII letters and
 * digits, and each encode case is decoded back to its input.
 */
#include "foundation/URLEncoding.h"

#include <gtest/gtest.h>

using namespace urlencoding;

// A % followed by two bytes always takes both, with a non-hex digit counting as 0. A % followed by
// fewer than two bytes is copied as it stands.
TEST(URLDecode, DecodesPlusAndPercentEscapes) {
    const struct {
        QByteArray in;
        QByteArray out;
    } cases[] = {
        {"a+b%2Bc", "a b+c"},
        {"%41%4a", "AJ"},
        {"%00x", QByteArray("\0x", 2)}, // bytes keep their NULs
        {"%zz!", QByteArray("\0!", 2)}, // no hex digit counts as 0, both bytes taken
        {"%4", "%4"},                   // too near the end: nothing is read past the input
        {"ab%", "ab%"},
        {"%", "%"},
        {"100%25", "100%"},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(urlDecode(c.in), c.out);
    }
}

// "%e9" and a lone "%C3" are not valid UTF-8, so they give nullopt. "ab%00%ff" stops at the NUL,
// so the 0xff after it is never checked and "ab" comes back.
TEST(URLDecode, TextMustBeUTF8UpToTheFirstNul) {
    const struct {
        const char *in;
        std::optional<QString> out;
    } cases[] = {
        {"a+b%2Bc", QStringLiteral("a b+c")}, {"%c3%a9", QStringLiteral("é")}, {"%e9", std::nullopt},
        {"ab%00%ff", QStringLiteral("ab")},   {"%C3", std::nullopt},           {"", QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(urlDecode(QString::fromUtf8(c.in)), c.out);
    }
    EXPECT_EQ(urlDecode(QStringLiteral("é+%41")), QStringLiteral("é A")); // non-ASCII input stays
}

// Each other character goes out as one lower-case %xx per UTF-8 byte, é as %c3%a9, including - . _
// * ~; a space becomes +.
TEST(URLEncode, KeepsOnlyLettersAndDigits) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("Hello World!"), QStringLiteral("Hello+World%21")},
        {QStringLiteral("a b&é"), QStringLiteral("a+b%26%c3%a9")},
        {QStringLiteral("-._*~"), QStringLiteral("%2d%2e%5f%2a%7e")},
        {QStringLiteral("09AZaz"), QStringLiteral("09AZaz")},
        {QString(), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        EXPECT_EQ(urlEncode(c.in), c.out);
        EXPECT_EQ(urlDecode(c.out), c.in); // and back
    }
}
