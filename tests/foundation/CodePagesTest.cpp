/*
 * Checks the text decoders against outside references. Each single byte of two code pages is
 * compared with the C library's iconv converter. Strict UTF-8 is tried on valid and malformed
 * samples. The best-encoding reader is given inputs that fall from UTF-8 to code page 1252, then
 * 1250, then to one character per byte. The iconv helper opens a fresh converter for each byte, so
 * no state carries from one byte to the next.
 */
#include "foundation/CodePages.h"
#include "foundation/OrvoUtils.h"

#include <gtest/gtest.h>

#include <iconv.h>

using namespace codepages;

namespace {

// The C library's converter for one byte: the UTF-16 unit, or nullopt when it rejects the byte.
std::optional<char16_t> iconvByte(const char *codePage, uchar byte) {
    const iconv_t cd = iconv_open("UTF-16LE", codePage);
    if (cd == iconv_t(-1)) return std::nullopt;
    char in[1] = {char(byte)};
    char out[8] = {};
    char *inp = in, *outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t done = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    // Any output other than exactly two bytes counts as a rejection, a four-byte pair included.
    // The two bytes are little-endian, so byte 0x80 of CP1252 gives AC 20, which is the unit
    // 0x20AC.
    if (done == size_t(-1) || sizeof out - outLeft != 2) return std::nullopt;
    return char16_t(uchar(out[0]) | uchar(out[1]) << 8);
}

} // namespace

TEST(CodePages, AgreeWithIconvOnAllBytes) {
    const struct {
        const char *iconvName;
        std::optional<QString> (*decode)(const QByteArray &);
    } pages[] = {{"CP1252", decodeWindows1252}, {"CP1250", decodeWindows1250}};
    for (const auto &page : pages) {
        const iconv_t probe = iconv_open("UTF-16LE", page.iconvName);
        // GTEST_SKIP returns from the whole test body, so a missing converter also skips every
        // page listed after it.
        if (probe == iconv_t(-1)) GTEST_SKIP() << "iconv has no " << page.iconvName;
        iconv_close(probe);
        int undefined = 0;
        for (int b = 0; b < 256; ++b) {
            SCOPED_TRACE(std::string(page.iconvName) + " byte " + std::to_string(b));
            const auto expected = iconvByte(page.iconvName, uchar(b));
            const auto got = page.decode(QByteArray(1, char(b)));
            // ASSERT stops at the first byte that one side defines and the other rejects, so one
            // disagreement is not reported again for the rest of the page.
            ASSERT_EQ(got.has_value(), expected.has_value());
            if (got)
                EXPECT_EQ(got->at(0).unicode(), *expected);
            else
                ++undefined;
        }
        // Both sides must leave exactly five bytes of each page unassigned. For CP1252, 0x8D is
        // among them, and the best-encoding test below relies on that.
        EXPECT_EQ(undefined, 5) << page.iconvName;
    }
}

TEST(CodePages, StrictUTF8RejectsMalformedSequences) {
    const struct {
        QByteArray in;
        bool ok;
    } cases[] = {
        {"plain", true},
        {"\xc3\xa9", true},
        {"\xe2\x82\xac", true},
        {"\xf0\x9f\x98\x80", true},
        {QByteArray("a\0b", 3), true},
        {"\xef\xbb\xbfx", true}, // a leading U+FEFF is part of the text
        {"\xc3", false},         // cut short
        {"\xe2\x82", false},
        {"\xc0\xaf", false}, // overlong
        {"\xe0\x80\xaf", false},
        {"\xed\xa0\x80", false},     // a surrogate
        {"\xf4\x90\x80\x80", false}, // beyond U+10FFFF
        {"\xa9", false},             // a lone continuation byte
        {"\xff", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toHex().toStdString());
        const auto text = decodeUtf8(c.in);
        EXPECT_EQ(text.has_value(), c.ok);
        if (text) {
            // Re-encoding must give back the same bytes, so a leading U+FEFF or an embedded zero
            // is kept, not replaced or dropped.
            EXPECT_EQ(text->toUtf8(), c.in); // read back unchanged
        }
    }
    EXPECT_EQ(decodeUtf8(QByteArray("a\0b", 3))->size(), 3);
}

TEST(StringWithDataBestEncoding, TriesEachEncodingInTurn) {
    const struct {
        QByteArray in;
        QString out;
    } cases[] = {
        {"\xc3\xa9", QStringLiteral("é")}, // UTF-8 wins
        {"\xe9", QStringLiteral("é")},     // then Windows-1252
        {"\x80 \x9f", QStringLiteral("€ Ÿ")},
        {"\x8d\x8f", QStringLiteral("ŤŹ")},                // undefined in 1252, so Windows-1250
        {"\x8d\x81", QString::fromUtf16(u"\u008d\u0081")}, // nothing fits: byte per character
        {"caf\xe9 \x81", QString::fromUtf16(u"caf\u00e9 \u0081")},
        {QByteArray("a\0b", 3), QString::fromUtf16(u"a\u0000b", 3)},
        {"", QString()},
    };
    // A whole input is read in one encoding. In "caf\xe9 \x81", 0xE9 before a space is not UTF-8
    // and 0x81 fits neither code page, so each byte becomes the code point of its value.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toHex().toStdString());
        EXPECT_EQ(orvoutils::stringWithDataBestEncoding(c.in), c.out);
    }
    EXPECT_EQ(orvoutils::stringWithURLEncodedData("%c3%a9+x"), QStringLiteral("é x"));
    // "+" becomes a space and the escapes are decoded before choosing an encoding. caf\xe9 already
    // rules out UTF-8, so the valid UTF-8 tail C3 A9 is read as CP1252 too.
    EXPECT_EQ(orvoutils::stringWithURLEncodedData("caf%e9+%c3%a9"),
              QString::fromUtf16(u"caf\u00e9 \u00c3\u00a9"));
}
