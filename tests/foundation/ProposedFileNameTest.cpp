/*
 * Checks that proposedfilename::from turns any text into a single file name. Slashes become
 * hyphens, leading dots are dropped, and line breaks and tabs become spaces. Other control
 * characters become hyphens, trailing full stops and spaces are trimmed, and text left empty
 * yields the fallback. The UTF-8 length is cut to kMaxUtf8Bytes without splitting a character.
 */
#include "foundation/ProposedFileName.h"

#include <gtest/gtest.h>

TEST(ProposedFileName, OutsideTextBecomesOneNameInTheFolderShown) {
    // ASCII is one byte per character, so this 100 KiB input must come back as exactly
    // kMaxUtf8Bytes x's.
    const QString longName(100 * 1024, QLatin1Char('x'));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // four bytes, two UTF-16 units
    // The last two rows set the cap between 200 and 202 bytes: 199 a's plus the emoji make 203
    // bytes and lose the whole emoji, while sixty emoji (240 bytes) keep fifty (200 bytes).
    const struct {
        QString text, name;
    } cases[] = {
        {"Bea Tester", "Bea Tester"},
        {"<b>x</b> &amp; \"q\" 'q'", "<b>x<-b> &amp; \"q\" 'q'"},
        {"/home/bea/.bashrc", "-home-bea-.bashrc"},
        {"../../etc/passwd", "-..-etc-passwd"},
        {"..hidden", "hidden"},
        {"first\r\nsecond\tthird", "first second third"},
        {QStringLiteral("bell") + QChar(7) + QStringLiteral("esc") + QChar(0x1b), "bell-esc-"},
        {QStringLiteral("nul") + QChar(u'\0') + QStringLiteral("byte"), "nul-byte"},
        {" \r\n ", "fallback"},
        {"...", "fallback"},
        // An extension follows: no full stop is left at the end.
        {"See you soon.", "See you soon"},
        {"Really? . .", "Really?"},
        {"v1.2", "v1.2"},
        {longName, QString(proposedfilename::kMaxUtf8Bytes, QLatin1Char('x'))},
        // A character is never cut in half.
        {QString(199, QLatin1Char('a')) + emoji, QString(199, QLatin1Char('a'))},
        {emoji.repeated(60), emoji.repeated(50)},
    };
    for (const auto &c : cases) {
        // Only the first 40 characters go into the trace, so the 100 KiB case stays readable.
        SCOPED_TRACE(c.text.left(40).toStdString());
        const QString name = proposedfilename::from(c.text, QStringLiteral("fallback"));
        EXPECT_EQ(name, c.name);
        // The byte cap is checked on every row, not only on the long ones.
        EXPECT_LE(name.toUtf8().size(), proposedfilename::kMaxUtf8Bytes);
    }
}
