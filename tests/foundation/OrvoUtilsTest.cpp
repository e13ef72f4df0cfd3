/*
 * Checks the text helpers. They cut text to a UTF-8 byte or UTF-16 unit budget without splitting a
 * character, and clean display names, outside text of each kind, lists and the member's own text.
 * Other tests cover private temporary files and decimal parsing. Cleaned outside text is held to
 * exact expected outputs and must clean to itself a second time. It must also pass
 * expectFitToShow, which restates the rules every cleaned text must meet, and match a digest taken
 * over a fixed pseudo-random corpus.
 */
#include "foundation/OrvoUtils.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <iterator>
#include <limits>

#include <sys/stat.h>

using namespace orvoutils;

namespace {
// U+1F600, one character of two UTF-16 units and four UTF-8 bytes.
const QString kFace = QString::fromUtf16(u"\U0001F600");
} // namespace

TEST(Truncation, CutsToTheUTF8BudgetWithoutSplittingACharacter) {
    const struct {
        QString in;
        qsizetype n;
        QString out;
    } cases[] = {
        {QStringLiteral("aéé"), 3, QStringLiteral("aé")},
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abcd"), 3, QStringLiteral("abc")},
        {QStringLiteral("éé"), 3, QStringLiteral("é")},
        {QStringLiteral("€"), 2, QString()},
        {QStringLiteral("a") + kFace, 4, QStringLiteral("a")}, // the pair goes whole
        {QStringLiteral("a") + kFace, 5, QStringLiteral("a") + kFace},
        {kFace + kFace, 7, kFace},
        {QStringLiteral("abc"), 0, QString()},
    };
    // Example: for "aéé" with 3 bytes, a (1) and é (2) fit, but the next é would make 5, so it
    // stops. kFace needs 4 bytes, so after a budget of 4 leaves it out and a budget of 5 keeps it.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString() + " / " + std::to_string(c.n));
        const QString cut = truncateToUTF8Length(c.in, c.n);
        EXPECT_EQ(cut, c.out);
        EXPECT_LE(utf8Length(cut), c.n);
        EXPECT_EQ(utf8Length(cut), cut.toUtf8().size());
    }
}

TEST(Truncation, CutsToTheCharacterBudgetWithoutSplittingAPair) {
    const struct {
        QString in;
        qsizetype n;
        QString out;
    } cases[] = {
        {QStringLiteral("abc"), 0, QString()},
        {QStringLiteral("abc"), 2, QStringLiteral("ab")},
        {QStringLiteral("abc"), 5, QStringLiteral("abc")},
        {QStringLiteral("a") + kFace, 2, QStringLiteral("a")},
        {QStringLiteral("a") + kFace, 3, QStringLiteral("a") + kFace},
    };
    // Here the budget counts UTF-16 units. kFace takes two, so "a" plus kFace needs 3, and a
    // budget of 2 keeps only "a".
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString() + " / " + std::to_string(c.n));
        EXPECT_EQ(truncateToLength(c.in, c.n), c.out);
    }
}

TEST(Truncation, ALongBodyKeepsWholeCharacters) {
    const QString body(40000, QChar(0x20AC));
    const QString cut = truncateToUTF8Length(body, 32767);
    // Each euro sign is 3 UTF-8 bytes, so 32767 bytes hold 10922 of them (32766 bytes), and the
    // last byte goes unused.
    EXPECT_EQ(cut.size(), 32767 / 3);
}

TEST(Utf8Length, CountsBytesOfTheUTF8Form) {
    EXPECT_EQ(utf8Length(QString()), 0);
    EXPECT_EQ(utf8Length(QStringLiteral("aé€") + kFace), 1 + 2 + 3 + 4);
}

TEST(CleanUpDisplayName, CollapsesRepeatedBlanksAndPunctuation) {
    const struct {
        const char *in;
        const char *out;
    } cases[] = {
        {"", ""},
        {"Ann   Lee!!!", "Ann Lee!"},
        {"a--b", "a-b"},
        {"--", "-"},
        {"a - - b", "a - - b"},
        {".-.-", ".-.-"},
        {"aa", "aa"},
        {"1100", "1100"},
        {"  x  ", " x "},
        {"``", "``"}, // the backquote is not in the ranges
        {"[[::]]{{~~", "[:]{~"},
        {"ßß", "ßß"},
    };
    // Per these cases, only a run of one repeated blank or punctuation character shrinks to one.
    // Letters, digits, ß, the backquote and alternating marks such as .-.- stay, and so do the
    // spaced dashes in a - - b.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(cleanUpDisplayName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
    }
}

TEST(CleanUpDisplayName, DropsWhatWouldReorderOrHideTheTextBeside) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QString::fromUtf16(u"abc\u202Edef"), QStringLiteral("abcdef")},
        {QString::fromUtf16(u"\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069x\u200E\u200F\u061C"),
         QStringLiteral("x")},
        // A line break is a blank on one line; runs of blanks shrink to one.
        {QStringLiteral("Ann\nLee\r\t") + QChar(0) +
             QString::fromUtf16(u"\u0007\u007F\u0085\u009F\u2028\u2029!"),
         QStringLiteral("Ann Lee !")},
        // What is dropped leaves no gap between two marks that then make a run.
        {QString::fromUtf16(u"a-\u202E-b"), QStringLiteral("a-b")},
        {QStringLiteral("Zoë ") + kFace, QStringLiteral("Zoë ") + kFace},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        // Seeded true, so the check below proves the call clears the flag when nothing is cut.
        // Everything between Lee and ! comes out as a single space.
        bool cut = true;
        EXPECT_EQ(cleanUpDisplayName(c.in, &cut), c.out);
        EXPECT_FALSE(cut);
    }
}

TEST(CleanUpDisplayName, CutsALongNameWithoutSplittingAPair) {
    // at63 is one unit short of the bound, so kFace placed after it would end one unit past the
    // bound.
    const QString at63 = QString(kMaxDisplayNameLength - 1, QLatin1Char('a'));
    // Worked cases: 62 a's plus kFace's two units make exactly 64, so the pair stays and only the
    // trailing b is cut. 100 dashes shrink to one and the overrides vanish, leaving 1 + 63 = 64
    // units, so nothing counts as cut.
    const struct {
        const char *what;
        QString in;
        QString out;
        bool cut;
    } cases[] = {
        {"200,000 characters", QString(200000, QLatin1Char('x')),
         QString(kMaxDisplayNameLength, QLatin1Char('x')), true},
        {"exactly the bound", QString(kMaxDisplayNameLength, QLatin1Char('x')),
         QString(kMaxDisplayNameLength, QLatin1Char('x')), false},
        {"a pair across the bound", at63 + kFace + QStringLiteral("b"), at63, true},
        {"a pair ending at the bound", at63.left(62) + kFace + QStringLiteral("b"), at63.left(62) + kFace,
         true},
        // What collapses or is dropped counts for nothing.
        {"runs and overrides", QString(100, QLatin1Char('-')) + QString(100, QChar(0x202E)) + at63,
         QStringLiteral("-") + at63, false},
        {"many direction marks", QStringLiteral("Eve") + QString(200000, QChar(0x200F)),
         QStringLiteral("Eve"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Seeded opposite the expectation, so each case proves that the flag was written either
        // way.
        bool cut = !c.cut;
        const QString name = cleanUpDisplayName(c.in, &cut);
        EXPECT_EQ(name, c.out);
        EXPECT_EQ(cut, c.cut);
        EXPECT_LE(name.size(), kMaxDisplayNameLength);
    }
}

namespace {
// Every OutsideText kind, in one list for the tests that walk all of them.
constexpr OutsideText kEveryKind[] = {OutsideText::DisplayName, OutsideText::OneLine,
                                      OutsideText::Address,     OutsideText::SeveralLines,
                                      OutsideText::Subject,     OutsideText::MessageText};

// What a cleaned text must be whatever came in: no control but a line feed or tab where lines are kept,
// no override, every embedding and isolate closed on its own line, no more marks on one character than
// the bound, no half of a pair, and within the kind's length and lines.
void expectFitToShow(const QString &text, OutsideText kind) {
    EXPECT_LE(text.size(), maxOutsideTextLength(kind));
    const qsizetype lines = maxOutsideTextLines(kind);
    if (lines > 0) {
        EXPECT_LE(text.count(QLatin1Char('\n')) + 1, lines);
    }
    // A stack of the closers still owed: 0x202C for an embedding and 0x2069 for an isolate.
    QList<char16_t> open;
    qsizetype openers = 0; // on this line
    qsizetype marks = 0;
    // toUcs4 joins each valid pair into one code point, so any surrogate left in the list is half
    // a pair.
    const QList<uint> characters = text.toUcs4();
    for (const uint c : characters) {
        SCOPED_TRACE(QString::number(c, 16).toStdString());
        EXPECT_FALSE(QChar::isSurrogate(c));
        EXPECT_FALSE(c == 0x202D || c == 0x202E);
        // A lines value of 1 marks a one-line kind, where a line feed or tab counts as a control.
        // A value of 0 leaves the line count unchecked above.
        const bool lineBreak = c == '\n' && lines != 1;
        EXPECT_FALSE((c < 0x20 || (c >= 0x7F && c <= 0x9F)) && !lineBreak && !(c == '\t' && lines != 1));
        // Carriage returns and the Unicode line and paragraph separators may not remain in any
        // kind.
        EXPECT_FALSE(c == '\r' || c == 0x2028 || c == 0x2029);
        if (c == 0x202A || c == 0x202B || c == 0x2066 || c == 0x2067 || c == 0x2068) {
            open.append(c >= 0x2066 ? 0x2069 : 0x202C);
            EXPECT_LE(++openers, kMaxDirectionOpeners);
        }
        if (c == 0x202C || c == 0x2069) {
            // An ASSERT in a void helper returns from it at once, which ends the walk at a closer
            // that closes nothing.
            ASSERT_FALSE(open.isEmpty());
            // An isolate's closer first ends any embeddings opened inside that isolate. An
            // embedding's closer must match the innermost opener, so it can never end an isolate.
            if (c == 0x2069)
                while (open.last() != 0x2069)
                    open.removeLast();
            EXPECT_EQ(open.takeLast(), c);
        }
        if (lineBreak) {
            // A line feed may come only once everything opened on its line is closed. It resets
            // the opener count for the next line.
            EXPECT_TRUE(open.isEmpty());
            openers = 0;
        }
        // Counts the current run of combining marks and zero-width joiners on one base; any other
        // character resets the count.
        marks = QChar::isMark(c) || c == 0x200D ? marks + 1 : 0;
        EXPECT_LE(marks, kMaxCombiningMarks);
    }
    EXPECT_TRUE(open.isEmpty());
}
} // namespace

TEST(CleanUpOutsideText, EachKindKeepsItsLengthWithoutSplittingAPair) {
    const struct {
        OutsideText kind;
        qsizetype bound;
    } kinds[] = {{OutsideText::DisplayName, 64}, {OutsideText::OneLine, 300},
                 {OutsideText::Address, 2048},   {OutsideText::SeveralLines, 4096},
                 {OutsideText::Subject, 75},     {OutsideText::MessageText, 32767}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.bound);
        EXPECT_EQ(maxOutsideTextLength(k.kind), k.bound);
        // before is one unit short of each kind's bound, so these are the display-name cases
        // scaled to every kind.
        const QString before = QString(k.bound - 1, QLatin1Char('a'));
        const struct {
            const char *what;
            QString in;
            QString out;
            bool cut;
        } cases[] = {
            {"200,000 characters", QString(200000, QLatin1Char('x')), QString(k.bound, QLatin1Char('x')),
             true},
            {"exactly the bound", QString(k.bound, QLatin1Char('x')), QString(k.bound, QLatin1Char('x')),
             false},
            {"a pair across the bound", before + kFace + QStringLiteral("b"), before, true},
            {"a pair ending at the bound", before.left(k.bound - 2) + kFace + QStringLiteral("b"),
             before.left(k.bound - 2) + kFace, true},
            {"what is dropped counts for nothing",
             before + QString(200000, QChar(0x202E)) + QString(100, QChar(0x7)) + QStringLiteral("z"),
             before + QStringLiteral("z"), false},
        };
        // In the last case, 200,000 overrides and 100 bell characters are dropped, leaving before
        // plus z at exactly the bound, so the length is not cut.
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            OutsideTextCut cut;
            const QString text = cleanUpOutsideText(c.in, k.kind, &cut);
            EXPECT_EQ(text, c.out);
            EXPECT_EQ(cut.length, c.cut);
            // None of these inputs contains a line break, so no kind cuts lines.
            EXPECT_FALSE(cut.lines);
        }
    }
}

// One row per kind of fault, with what each kind makes of it.
TEST(CleanUpOutsideText, EachKindBoundsLinesMarksDirectionAndControls) {
    using K = OutsideText;
    // 40 combining acute accents on one base, ten more than the limit of 30 that the cases expect.
    const QString acute(40, QChar(0x0301));
    const QString tremolo = QString::fromUtf16(u"\U0001D167"); // a combining mark of two units
    auto times = [](const QString &text, int n) { return text.repeated(n); };
    const QString x297(297, QLatin1Char('x'));
    const QString x299(299, QLatin1Char('x'));
    // 41 lines, one more than SeveralLines keeps. That kind ends its 40th line with an ellipsis
    // and sets the lines flag, so lines41 becomes 39 "x\n" plus "x…" and 10,000 line feeds become
    // 39 plus the ellipsis.
    const QString lines41 = times(QStringLiteral("x\n"), 40) + QStringLiteral("x");
    // Worked cases: an override goes together with the 0x202C that would close it. In U+202E a
    // U+202B b U+202C U+202C c, the first closer ends the embedding, which stays, and the second
    // ends the dropped override. On one line, 297 x's plus an opener, y and a closer make exactly
    // 300. With 299 x's there is no room for both the opener and its closer, so the opener goes.
    const struct {
        const char *what;
        QString in;
        QList<K> kinds;
        QString out;
        // Defaults to nothing cut; in the aggregate, length comes first and lines second.
        OutsideTextCut cut = {};
    } cases[] = {
        {"controls go",
         QString::fromUtf16(u"a\u0000b\u0007c\u001Bd\u007Fe\u0085f\u009Fg", 13),
         {K::DisplayName, K::OneLine, K::Address, K::SeveralLines, K::Subject, K::MessageText},
         QStringLiteral("abcdefg")},
        {"half a pair goes",
         QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b") + QChar(0xDC00),
         {K::DisplayName, K::OneLine, K::SeveralLines, K::MessageText},
         QStringLiteral("ab")},
        {"line breaks on one line",
         QString::fromUtf16(u"a\r\nb\rc\nd\u2028e\u2029f\tg"),
         {K::DisplayName, K::OneLine, K::Address, K::Subject},
         QStringLiteral("a b c d e f g")},
        {"line breaks kept",
         QString::fromUtf16(u"a\r\nb\rc\nd\u2028e\u2029f\tg"),
         {K::SeveralLines, K::MessageText},
         QStringLiteral("a\nb\nc\nd\ne\nf\tg")},
        {"forty lines and no more",
         lines41,
         {K::SeveralLines},
         times(QStringLiteral("x\n"), 39) + QStringLiteral("x…"),
         {false, true}},
        {"a text view's lines are bound by its length alone", lines41, {K::MessageText}, lines41},
        {"ten thousand line feeds",
         QString(10000, QLatin1Char('\n')),
         {K::SeveralLines},
         QString(39, QLatin1Char('\n')) + QStringLiteral("…"),
         {false, true}},
        {"at most 30 marks on one letter",
         QStringLiteral("a") + acute + QStringLiteral("b"),
         {K::DisplayName, K::OneLine, K::Address, K::SeveralLines, K::Subject, K::MessageText},
         QStringLiteral("a") + acute.left(30) + QStringLiteral("b")},
        {"marks of two units",
         QStringLiteral("a") + times(tremolo, 40),
         {K::OneLine, K::MessageText},
         QStringLiteral("a") + times(tremolo, 30)},
        {"a dropped control does not end the run",
         QStringLiteral("a") + acute.left(20) + QChar(7) + acute.left(20),
         {K::OneLine},
         QStringLiteral("a") + acute.left(30)},
        {"joiners count as marks",
         QStringLiteral("a") + QString(40, QChar(0x200D)),
         {K::OneLine},
         QStringLiteral("a") + QString(30, QChar(0x200D))},
        {"each letter has its own run",
         times(QStringLiteral("a") + acute.left(30), 3),
         {K::OneLine, K::SeveralLines},
         times(QStringLiteral("a") + acute.left(30), 3)},
        {"each line has its own run",
         acute + QStringLiteral("\n") + acute,
         {K::SeveralLines},
         acute.left(30) + QStringLiteral("\n") + acute.left(30)},
        {"an override goes with its closer",
         QString::fromUtf16(u"a\u202Eb\u202Cc\u202Dd"),
         {K::DisplayName, K::OneLine, K::Address, K::SeveralLines, K::Subject, K::MessageText},
         QStringLiteral("abcd")},
        {"an embedding is closed at the end",
         QString::fromUtf16(u"a\u202Bb"),
         {K::OneLine, K::SeveralLines, K::Subject, K::MessageText},
         QString::fromUtf16(u"a\u202Bb\u202C")},
        {"an isolate is closed at the end",
         QString::fromUtf16(u"a\u2067b"),
         {K::OneLine, K::SeveralLines, K::Subject, K::MessageText},
         QString::fromUtf16(u"a\u2067b\u2069")},
        {"closers without an opener go",
         QString::fromUtf16(u"a\u202Cb\u2069c"),
         {K::OneLine, K::SeveralLines, K::Subject, K::MessageText},
         QStringLiteral("abc")},
        {"an isolate's closer closes what opened inside it",
         QString::fromUtf16(u"\u2067a\u202Bb\u2069c"),
         {K::OneLine, K::MessageText},
         QString::fromUtf16(u"\u2067a\u202Bb\u2069c")},
        {"an embedding inside an override stays",
         QString::fromUtf16(u"\u202Ea\u202Bb\u202C\u202Cc"),
         {K::OneLine, K::MessageText},
         QString::fromUtf16(u"a\u202Bb\u202Cc")},
        {"an embedding's closer does not reach out of an isolate",
         QString::fromUtf16(u"\u202B\u2067a\u202C"),
         {K::OneLine, K::MessageText},
         QString::fromUtf16(u"\u202B\u2067a\u2069\u202C")},
        {"every line closes its own",
         QString::fromUtf16(u"\u202Ba\nb\u2067c\r\nd\u2069"),
         {K::SeveralLines, K::MessageText},
         QString::fromUtf16(u"\u202Ba\u202C\nb\u2067c\u2069\nd")},
        {"a right-to-left writer's marks stay",
         QString::fromUtf16(u"\u200Fa\u200Eb\u061C"),
         {K::OneLine, K::SeveralLines, K::Subject, K::MessageText},
         QString::fromUtf16(u"\u200Fa\u200Eb\u061C")},
        {"names and addresses keep no direction formatting",
         QString::fromUtf16(u"\u200Fa\u202Bb\u2067c\u2069\u202E"),
         {K::DisplayName, K::Address},
         QStringLiteral("abc")},
        {"a closer fits within the bound",
         x297 + QString::fromUtf16(u"\u202Byy"),
         {K::OneLine},
         x297 + QString::fromUtf16(u"\u202By\u202C"),
         {true, false}},
        {"an opener without room for its closer is cut",
         x299 + QString::fromUtf16(u"\u202By"),
         {K::OneLine},
         x299,
         {true, false}},
        {"only a name shrinks runs",
         QStringLiteral("Ann--Lee  !!"),
         {K::DisplayName},
         QStringLiteral("Ann-Lee !")},
        {"other kinds keep them",
         QStringLiteral("Ann--Lee  !!"),
         {K::OneLine, K::Address, K::SeveralLines, K::Subject, K::MessageText},
         QStringLiteral("Ann--Lee  !!")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const K kind : c.kinds) {
            SCOPED_TRACE(int(kind));
            OutsideTextCut cut;
            const QString text = cleanUpOutsideText(c.in, kind, &cut);
            EXPECT_EQ(text, c.out);
            EXPECT_EQ(cut.length, c.cut.length);
            EXPECT_EQ(cut.lines, c.cut.lines);
            // Besides the exact output, each result must meet the general invariants of its kind.
            expectFitToShow(text, kind);
            EXPECT_EQ(cleanUpOutsideText(text, kind), text); // once is enough
        }
    }
}

// A text made of every troublesome character at once comes out fit to show, in every kind.
TEST(CleanUpOutsideText, AnyMixComesOutFitToShow) {
    // Both halves of kFace are separate pieces, so some land as a pair and others as lone halves.
    const char16_t pieces[] = {u'a',   u'\n',  u'\r',  u'\t',  0x0301, 0x200D, 0x202A, 0x202B,
                               0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069, 0x2028,
                               0x200F, 0x0007, 0xD83D, 0xDE00, u'-',   u' '};
    QString text;
    // A fixed seed makes the 60,000-unit text the same on every run, and it is longer than every
    // kind's bound.
    quint32 seed = 7;
    for (int i = 0; i < 60000; ++i) {
        // A linear congruential step. Taking the bits from 16 up skips the low bits, whose cycles
        // are short.
        seed = seed * 1103515245u + 12345u;
        text.append(QChar(pieces[(seed >> 16) % std::size(pieces)]));
    }
    for (const OutsideText kind : kEveryKind) {
        SCOPED_TRACE(int(kind));
        const QString cleaned = cleanUpOutsideText(text, kind);
        expectFitToShow(cleaned, kind);
        EXPECT_EQ(cleanUpOutsideText(cleaned, kind), cleaned);
    }
}

// Long runs of openers and closers, as a hostile sender writes them, come out as the few characters that
// stay: what is dropped leaves nothing behind that a later closer has to look through.
TEST(CleanUpOutsideText, LongRunsOfOpenersAndClosersLeaveWhatStays) {
    using K = OutsideText;
    // These kinds keep embeddings and isolates. The kinds in none, names and addresses, drop all
    // direction formatting, so they join only the cases whose output keeps none.
    const QList<K> direction{K::OneLine, K::SeveralLines, K::Subject, K::MessageText};
    const QList<K> none{K::DisplayName, K::Address};
    const int n = 200000;
    const QString rlo(1, QChar(0x202E));
    const QString rle(1, QChar(0x202B));
    const QString rli(1, QChar(0x2067));
    const QString pdf(1, QChar(0x202C));
    const QString pdi(1, QChar(0x2069));
    const QString z = QStringLiteral("z");
    // Worked cases: overrides and closers with nothing kept to close all vanish. With an isolate
    // first, the first 0x2069 ends it and the rest go. With an embedding first, the 200,000 0x202C
    // end only the dropped overrides, so the embedding is still open and is closed after z; one
    // more 0x202C closes it before z instead.
    const struct {
        const char *what;
        QString in;
        QList<K> kinds;
        QString out;
    } cases[] = {
        {"overrides, then as many isolate closers", rlo.repeated(n) + pdi.repeated(n) + z, direction + none,
         z},
        {"an override and an isolate closer, in turn", (rlo + pdi).repeated(n) + z, direction + none, z},
        {"overrides, then as many embedding closers", rlo.repeated(n) + pdf.repeated(n) + z, direction + none,
         z},
        {"an isolate under many overrides", rli + rlo.repeated(n) + pdi.repeated(n) + z, direction,
         rli + pdi + z},
        {"an embedding under many overrides", rle + rlo.repeated(n) + pdf.repeated(n) + z, direction,
         rle + z + pdf},
        {"an embedding under many overrides, closed", rle + rlo.repeated(n) + pdf.repeated(n + 1) + z,
         direction, rle + pdf + z},
        {"isolates each holding many overrides",
         (rli + rlo.repeated(n / 10)).repeated(10) + pdi.repeated(n) + z, direction,
         rli.repeated(10) + pdi.repeated(10) + z},
        {"isolates each holding many overrides, on one line", (rli + rlo.repeated(n / 10)).repeated(10) + z,
         direction, rli.repeated(10) + z + pdi.repeated(10)},
        {"embeddings between overrides, closed by an isolate's closer",
         rli + (rle + rlo.repeated(n / 10)).repeated(10) + pdi + z, direction,
         rli + rle.repeated(10) + pdi + z},
        {"lines of overrides and closers",
         (rlo.repeated(n / 10) + pdi.repeated(n / 10) + u'\n').repeated(10),
         {K::SeveralLines, K::MessageText},
         QString(10, u'\n')},
        {"lines of overrides and closers, on one line",
         (rlo.repeated(n / 10) + pdi.repeated(n / 10) + u'\n').repeated(10),
         {K::OneLine, K::Subject, K::Address},
         QString(10, u' ')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const K kind : c.kinds) {
            SCOPED_TRACE(int(kind));
            bool cut = true;
            const QString text = cleanUpOutsideText(c.in, kind, &cut);
            EXPECT_EQ(text, c.out);
            // However long the input, what is kept never passes the bound, so none of these counts
            // as cut.
            EXPECT_FALSE(cut);
            EXPECT_EQ(cleanUpOutsideText(text, kind), text);
        }
    }
}

// A line keeps its first openers (embeddings and isolates) and their closers, as many as a line lays out
// at once, however many more it holds: what lies past them keeps its letters, and a closer of what was
// dropped goes with it, so it never ends what was kept.
TEST(CleanUpOutsideText, ALineKeepsItsFirstDirectionChangesOnly) {
    using K = OutsideText;
    const qsizetype most = kMaxDirectionOpeners;
    const QString rle(1, QChar(0x202B));
    const QString lre(1, QChar(0x202A));
    const QString pdf(1, QChar(0x202C));
    const QString rli(1, QChar(0x2067));
    const QString pdi(1, QChar(0x2069));
    const QString rlo(1, QChar(0x202E));
    const QString name = QStringLiteral("Dana");
    // Embeddings nested 60 deep twice over, then closed, over and over: a mebibyte in UTF-8.
    const QString nestedTwice = (rle + lre).repeated(60) + pdf.repeated(120);
    // 125 embeddings around one letter, deeper than one line keeps.
    const QString deep = rle.repeated(125) + QStringLiteral("a") + pdf.repeated(125);
    // Worked cases: the limit counts every opener on the line, not the nesting depth. So after the
    // first group keeps most openers, the other 99 groups keep only their letter. With most + 1
    // isolated names, the last name loses its 0x2067 and 0x2069. An opener past the limit takes
    // its closer with it, and a 0x2069 ending a dropped isolate also ends the embeddings dropped
    // inside it. Kept embeddings still open at the end are closed there.
    const struct {
        const char *what;
        QString in;
        QList<K> kinds;
        QString out;
    } cases[] = {
        {"a mebibyte of embeddings nested and closed",
         nestedTwice.repeated(1400),
         {K::MessageText},
         (rle + lre).repeated(most / 2) + pdf.repeated(most)},
        {"runs 125 deep",
         deep.repeated(100) + QStringLiteral("z"),
         {K::MessageText, K::SeveralLines},
         rle.repeated(most) + QStringLiteral("a") + pdf.repeated(most) + QString(99, QLatin1Char('a')) +
             QStringLiteral("z")},
        {"isolated names",
         (rli + name + pdi + u' ').repeated(most + 1),
         {K::MessageText, K::SeveralLines},
         (rli + name + pdi + u' ').repeated(most) + name + u' '},
        {"every line its own",
         ((rli + name + pdi).repeated(most + 1) + u'\n').repeated(3),
         {K::MessageText, K::SeveralLines},
         ((rli + name + pdi).repeated(most) + name + u'\n').repeated(3)},
        {"closers inside a dropped isolate end nothing kept",
         rle.repeated(most) + QStringLiteral("x") + rli + pdf + pdf + QStringLiteral("y") + pdi +
             QStringLiteral("z") + pdf + QStringLiteral("w"),
         {K::MessageText, K::OneLine},
         rle.repeated(most) + QStringLiteral("xyz") + pdf + QStringLiteral("w") + pdf.repeated(most - 1)},
        {"an isolate's closer ends the embeddings dropped inside it",
         rli + rle.repeated(most - 1) + QStringLiteral("x") + rle + rlo + QStringLiteral("y") + pdi +
             QStringLiteral("z"),
         {K::MessageText, K::OneLine},
         rli + rle.repeated(most - 1) + QStringLiteral("xy") + pdi + QStringLiteral("z")},
        {"an override past the bound goes with its closer",
         rle.repeated(most) + QStringLiteral("x") + rlo + QStringLiteral("y") + pdf + QStringLiteral("z") +
             pdf + QStringLiteral("w"),
         {K::MessageText, K::SeveralLines},
         rle.repeated(most) + QStringLiteral("xyz") + pdf + QStringLiteral("w") + pdf.repeated(most - 1)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const K kind : c.kinds) {
            SCOPED_TRACE(int(kind));
            bool cut = true;
            const QString text = cleanUpOutsideText(c.in, kind, &cut);
            EXPECT_EQ(text, c.out);
            EXPECT_FALSE(cut);
            expectFitToShow(text, kind);
            EXPECT_EQ(cleanUpOutsideText(text, kind), text);
        }
    }
}

// A text cleaned up within a shorter length, as where it is cut to show, closes every embedding and isolate
// it cuts through; a text cleaned up before is only cut.
TEST(CleanUpOutsideText, AShorterLengthClosesWhatItCuts) {
    const QString rli(1, QChar(0x2067));
    const QString pdi(1, QChar(0x2069));
    const QString words = QStringLiteral("word ").repeated(2000);
    // Worked case: three isolates, 94 characters of words and the three closers make exactly 100.
    // Asking for 1000 on a one-line text still stops at that kind's 300.
    const struct {
        const char *what;
        QString in;
        qsizetype most;
        QString out;
        bool cut;
    } cases[] = {
        {"isolates open at the cut", rli.repeated(3) + words, 100,
         rli.repeated(3) + words.left(94) + pdi.repeated(3), true},
        {"a short text", rli + QStringLiteral("ab") + pdi, 100, rli + QStringLiteral("ab") + pdi, false},
        {"longer than the kind keeps", QString(500, QLatin1Char('x')), 1000, QString(300, QLatin1Char('x')),
         true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const OutsideText kind : {OutsideText::OneLine, OutsideText::MessageText}) {
            // The 500-unit case expects the one-line bound of 300. MessageText's own bound is
            // larger, so that case holds only for OneLine.
            if (c.in.size() > 300 && kind == OutsideText::MessageText && c.most > 300) continue;
            OutsideTextCut cut;
            const QString cleaned = cleanUpOutsideText(c.in, kind, c.most, &cut);
            EXPECT_EQ(cleaned, c.out);
            EXPECT_EQ(cut.length, c.cut);
            expectFitToShow(cleaned, kind);
            // The closers added at the cut count within most.
            EXPECT_LE(cleaned.size(), c.most);
            // Cleaned where it entered, then cut where it shows: the same.
            EXPECT_EQ(cleanUpOutsideText(cleanUpOutsideText(c.in, kind), kind, c.most), cleaned);
        }
    }
}

// Many texts of every troublesome character, most of them direction formatting, in every kind: what
// comes out is what the clean-up has always made of them, to the character, and whether it was cut; but
// for a one-line text, whose one line of such a mix holds more openers than a line keeps.
TEST(CleanUpOutsideText, MixedTextsComeOutAsTheyAlwaysHave) {
    // 0x202C, 0x2069 and 0x202E appear more than once in the list, so they come up more often than
    // other pieces.
    const char16_t pieces[] = {u'a',   u'b',   u'\n',  u'\r',  u'\t',  0x0301, 0x200D, 0x202A,
                               0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069,
                               0x202C, 0x2069, 0x202E, 0x2069, 0x200F, 0x0007, 0xD83D, 0xDE00};
    quint32 seed = 11;
    // The same linear congruential step as in the mix test, seeded with 11, so the corpus is the
    // same on every run.
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    QCryptographicHash outputs(QCryptographicHash::Sha256);
    // Of the 300 texts, every tenth is 40,000 to 79,999 units, over every kind's bound of at most
    // 32767; the rest are under 3000.
    for (int t = 0; t < 300; ++t) {
        // Mostly short texts, some long enough to meet every kind's length.
        const int length = t % 10 == 9 ? 40000 + int(next() % 40000) : int(next() % 3000);
        QString text;
        for (int i = 0; i < length; ++i)
            text.append(QChar(pieces[next() % std::size(pieces)]));
        for (const OutsideText kind : kEveryKind) {
            OutsideTextCut cut;
            const QString cleaned = cleanUpOutsideText(text, kind, &cut);
            // The index, kind, both cut flags and the length are hashed before each result, so a
            // change in any of them, not only in the text, changes the digest.
            outputs.addData(QByteArray::number(t) + ' ' + QByteArray::number(int(kind)) + ' ' +
                            QByteArray::number(cut.length) + QByteArray::number(cut.lines) + ' ' +
                            QByteArray::number(cleaned.size()) + ' ');
            // The UTF-16 units go into the hash as raw bytes in the machine's byte order.
            outputs.addData(QByteArrayView(reinterpret_cast<const char *>(cleaned.utf16()),
                                           cleaned.size() * qsizetype(sizeof(char16_t))));
        }
    }
    // The digest shows only that some output changed, not which one; the exact-output tests above
    // are where a difference can be traced.
    EXPECT_EQ(outputs.result().toHex().toStdString(),
              "92420f3b808f2d11deaeb3542fd5d3c4fae89660b69d29cf91d067df5eeb8749");
}

TEST(CleanUpOutsideList, KeepsTheFirstEntriesEachCleanedUp) {
    QStringList many;
    for (int i = 0; i < 20000; ++i)
        many.append(QStringLiteral("Jazz%1\u202E").arg(i));
    bool cut = false;
    // Only the first kMaxInterestCount entries are kept, each of them cleaned; Jazz0 to Jazz99
    // show that the count is 100 here. Dropping the rest sets the flag.
    const QStringList kept = cleanUpOutsideList(many, OutsideText::OneLine, kMaxInterestCount, &cut);
    ASSERT_EQ(kept.size(), kMaxInterestCount);
    EXPECT_EQ(kept.first(), QStringLiteral("Jazz0"));
    EXPECT_EQ(kept.last(), QStringLiteral("Jazz99"));
    EXPECT_TRUE(cut);
    // Both entries fit within the count, but the second is longer than one line allows, so it
    // alone is shortened, and that sets the flag again.
    const QStringList few{QStringLiteral("Folk"), QString(400, QLatin1Char('x'))};
    EXPECT_EQ(cleanUpOutsideList(few, OutsideText::OneLine, kMaxInterestCount, &cut),
              (QStringList{QStringLiteral("Folk"), QString(kMaxOneLineTextLength, QLatin1Char('x'))}));
    EXPECT_TRUE(cut);
    // The same flag is reused, so this call must reset it to false.
    EXPECT_EQ(cleanUpOutsideList(few.mid(0, 1), OutsideText::OneLine, kMaxInterestCount, &cut),
              few.mid(0, 1));
    EXPECT_FALSE(cut);
}

TEST(CleanUpOwnText, KeepsWhatTheMemberTypedButControlsAndCutsAtTheBound) {
    const struct {
        QString in;
        qsizetype most;
        QString out;
        bool cut;
    } cases[] = {
        {QStringLiteral("Ann--Lee"), 64, QStringLiteral("Ann--Lee"), false},
        {QString::fromUtf16(u"\u202EAnn  \u0301\u200F"), 64, QString::fromUtf16(u"\u202EAnn  \u0301\u200F"),
         false},
        {QString::fromUtf16(u"Ann\r\nLee\u0007\t"), 64, QStringLiteral("AnnLee"), false},
        {QString(70, QLatin1Char('a')), 64, QString(64, QLatin1Char('a')), true},
        {QString(63, QLatin1Char('a')) + kFace, 64, QString(63, QLatin1Char('a')), true},
    };
    // Unlike outside text, the member's own text keeps overrides, marks, direction marks and
    // repeated punctuation. With no kind given, line breaks, tabs and other controls are removed
    // without leaving a blank, and a pair that would cross most is dropped whole.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        bool cut = !c.cut;
        EXPECT_EQ(cleanUpOwnText(c.in, c.most, &cut), c.out);
        EXPECT_EQ(cut, c.cut);
    }
}

// A text of several lines keeps the member's lines; one of a line keeps none.
TEST(CleanUpOwnText, KeepsTheLinesOfAKindOfSeveralLines) {
    const struct {
        QString in;
        OutsideText kind;
        QString out;
    } cases[] = {
        {QString::fromUtf16(u"one\r\ntwo\rthree\n\tfour\u0007\u202E"), OutsideText::SeveralLines,
         QString::fromUtf16(u"one\ntwo\nthree\n\tfour\u202E")},
        {QStringLiteral("one\r\ntwo\tthree"), OutsideText::OneLine, QStringLiteral("onetwothree")},
        {QString(kMaxSeveralLinesLength, QLatin1Char('\n')) + QLatin1Char('x'), OutsideText::SeveralLines,
         QString(kMaxSeveralLinesLength, QLatin1Char('\n'))},
        {QStringLiteral("\r\n").repeated(kMaxSeveralLinesLength + 1), OutsideText::MessageText,
         QString(kMaxSeveralLinesLength + 1, QLatin1Char('\n'))},
    };
    // For SeveralLines, a CR LF or a lone CR becomes one line feed, a tab stays and a bell goes.
    // Only the length is bounded, not the line count, so kMaxSeveralLinesLength line feeds stay
    // and the x after them is cut. For MessageText, each of the CR LF pairs becomes a single unit.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.left(40).toStdString());
        EXPECT_EQ(cleanUpOwnText(c.in, c.kind), c.out);
    }
}

TEST(TempFilePath, CreatesAPrivateFileUnderAFreshName) {
    const QString first = tempFilePath();
    const QString second = tempFilePath();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    // Each call creates its file, so both paths must already exist as empty regular files that
    // only the owner can read and write.
    for (const QString &path : {first, second}) {
        SCOPED_TRACE(path.toStdString());
        const QFileInfo info(path);
        EXPECT_TRUE(info.isAbsolute());
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^orvo\\.[A-Za-z0-9]{8}$")).match(info.fileName()).hasMatch());
        struct stat st {};
        // lstat is used rather than stat, so a symbolic link at the path would not pass as a
        // regular file.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_EQ(st.st_size, 0);
        QFile::remove(path);
    }
}

TEST(DecimalValue, ReadsLeadingDigitsClamped) {
    const struct {
        const char *in;
        qint32 out;
    } cases[] = {
        {"12abc", 12},
        {"", 0},
        {"abc", 0},
        {"  -7", -7},
        {"+8", 8},
        {"0x1F", 0},
        {"99999999999", std::numeric_limits<qint32>::max()},
        {"-99999999999", std::numeric_limits<qint32>::min()},
        {"-2147483648", std::numeric_limits<qint32>::min()},
    };
    // Per these cases, leading blanks and one sign are read, and digits stop at the first other
    // character, so 0x1F reads as 0. Values beyond the 32-bit range are held at its ends, and the
    // lowest value is also reached exactly.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(orvoutils::decimalValue(QString::fromLatin1(c.in)), c.out);
    }
}
