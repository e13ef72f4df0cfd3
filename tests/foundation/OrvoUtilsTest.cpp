#include "foundation/OrvoUtils.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <gtest/gtest.h>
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
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString() + " / " + std::to_string(c.n));
        EXPECT_EQ(truncateToLength(c.in, c.n), c.out);
    }
}

TEST(Truncation, ALongBodyKeepsWholeCharacters) {
    const QString body(40000, QChar(0x20AC));
    const QString cut = truncateToUTF8Length(body, 32767);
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
        {QStringLiteral("Ann\nLee\r\t") + QChar(0) +
             QString::fromUtf16(u"\u0007\u007F\u0085\u009F\u2028\u2029!"),
         QStringLiteral("AnnLee!")},
        // What is dropped leaves no gap between two marks that then make a run.
        {QString::fromUtf16(u"a-\u202E-b"), QStringLiteral("a-b")},
        {QStringLiteral("Zoë ") + kFace, QStringLiteral("Zoë ") + kFace},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in.toStdString());
        bool cut = true;
        EXPECT_EQ(cleanUpDisplayName(c.in, &cut), c.out);
        EXPECT_FALSE(cut);
    }
}

TEST(CleanUpDisplayName, CutsALongNameWithoutSplittingAPair) {
    const QString at63 = QString(kMaxDisplayNameLength - 1, QLatin1Char('a'));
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
        bool cut = !c.cut;
        const QString name = cleanUpDisplayName(c.in, &cut);
        EXPECT_EQ(name, c.out);
        EXPECT_EQ(cut, c.cut);
        EXPECT_LE(name.size(), kMaxDisplayNameLength);
    }
}

TEST(CleanUpOutsideText, EachKindKeepsItsBoundWithoutSplittingAPair) {
    const struct {
        OutsideText kind;
        qsizetype bound;
    } kinds[] = {{OutsideText::DisplayName, 64},
                 {OutsideText::OneLine, 300},
                 {OutsideText::Address, 2048},
                 {OutsideText::SeveralLines, 4096}};
    for (const auto &k : kinds) {
        SCOPED_TRACE(k.bound);
        EXPECT_EQ(maxOutsideTextLength(k.kind), k.bound);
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
             before + QString(200000, QChar(0x202E)) + QStringLiteral("z"), before + QStringLiteral("z"),
             false},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            bool cut = !c.cut;
            const QString text = cleanUpOutsideText(c.in, k.kind, &cut);
            EXPECT_EQ(text, c.out);
            EXPECT_EQ(cut, c.cut);
        }
    }
}

TEST(CleanUpOutsideText, OnlyATextOfSeveralLinesKeepsItsLinesAndOnlyANameCollapsesRuns) {
    const QString in = QString::fromUtf16(u"Jazz\u202E  --\r\nBlues\tFolk\u0007\u2028\u2066x");
    const struct {
        OutsideText kind;
        QString out;
    } cases[] = {
        {OutsideText::DisplayName, QStringLiteral("Jazz -BluesFolkx")},
        {OutsideText::OneLine, QStringLiteral("Jazz  --BluesFolkx")},
        {OutsideText::Address, QStringLiteral("Jazz  --BluesFolkx")},
        {OutsideText::SeveralLines, QStringLiteral("Jazz  --\nBlues\tFolkx")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.out.toStdString());
        EXPECT_EQ(cleanUpOutsideText(in, c.kind), c.out);
    }
}

TEST(TempFilePath, CreatesAPrivateFileUnderAFreshName) {
    const QString first = tempFilePath();
    const QString second = tempFilePath();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_NE(first, second);
    for (const QString &path : {first, second}) {
        SCOPED_TRACE(path.toStdString());
        const QFileInfo info(path);
        EXPECT_TRUE(info.isAbsolute());
        EXPECT_TRUE(
            QRegularExpression(QStringLiteral("^orvo\\.[A-Za-z0-9]{8}$")).match(info.fileName()).hasMatch());
        struct stat st {};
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
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(orvoutils::decimalValue(QString::fromLatin1(c.in)), c.out);
    }
}
