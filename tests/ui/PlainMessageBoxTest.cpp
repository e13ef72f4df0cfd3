#include "ui/PlainMessageBox.h"
#include "ui/BreakableText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

constexpr QChar kBreak(0x200B);
const QString kFace = QString::fromUtf16(u"\U0001F600");

QString unbroken(QString text) {
    return text.remove(kBreak);
}

// The widest part of the text between blanks and breaks, in that font. A no-break space joins.
int widestPart(const QString &text, const QFont &font) {
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &part :
         text.split(QRegularExpression(QStringLiteral("[^\\S\\x{00A0}\\x{2007}\\x{202F}]+|\\x{200B}"))))
        widest = std::max(widest, metrics.horizontalAdvance(part));
    return widest;
}

QString marksOnEachLetter(int letters) {
    QString text;
    for (int i = 0; i < letters; ++i)
        text += QLatin1Char('a') + QString(30, QChar(0x0301));
    return text;
}

} // namespace

TEST(BreakableText, OnlyARunTooWideForALineGetsPlacesToBreakAndNeverInsideALetter) {
    const QFont font = QApplication::font();
    // A pixel to spare: the advance is rounded, the layout measures in fractions.
    const int widest = QFontMetrics(font).horizontalAdvance(QString(20, QLatin1Char('a'))) + 1;
    const QString a(20, QLatin1Char('a'));
    const struct {
        const char *what;
        QString in;
        QString out;
    } cases[] = {
        {"words of a sentence", QStringLiteral("The server restarts in five minutes."),
         QStringLiteral("The server restarts in five minutes.")},
        {"a run of exactly the widest", a + QStringLiteral(" ") + a, a + QStringLiteral(" ") + a},
        {"one more", a + QStringLiteral("a"), a + kBreak + QStringLiteral("a")},
        {"twice the widest and more", a + a + QStringLiteral("a"),
         a + kBreak + a + kBreak + QStringLiteral("a")},
        {"a line feed ends a run", a + QStringLiteral("\n") + a, a + QStringLiteral("\n") + a},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(breakabletext::breakableAnywhere(c.in, font, widest), c.out);
    }
    // Words joined by a no-break space are one run.
    const QString joined = breakabletext::breakableAnywhere(a + QStringLiteral("\u00A0") + a, font, widest);
    EXPECT_TRUE(joined.contains(kBreak)) << joined.toStdString();
    EXPECT_LE(widestPart(joined, font), widest);
    // A pair, or a letter with its marks, stays whole.
    for (const QString &letter : {kFace, QStringLiteral("e") + QString(3, QChar(0x0301))}) {
        const QStringList parts =
            breakabletext::breakableAnywhere(letter.repeated(200), font, widest).split(kBreak);
        ASSERT_GT(parts.size(), 1);
        for (const QString &part : parts)
            EXPECT_EQ(part.size() % letter.size(), 0) << part.size();
    }
}

// Whatever the text, the box fits a screen of 1024 by 768 at the default font and at 13 pt, with its details
// open or not; each line of what it shows fits its width; and the whole text is in the box, in its details
// where the box itself shows only the first lines.
TEST(PlainMessageBox, ABoxFitsTheScreenAndShowsEachLineWholeWhateverTheText) {
    const struct {
        const char *what;
        QString text;
        bool cut; // the box shows the first lines, the whole in its details
    } cases[] = {
        {"a sentence", QStringLiteral("The server restarts in five minutes."), false},
        {"a word of 60 characters", QString(60, QLatin1Char('m')), false},
        {"one word of 4,096 characters", QString(4096, QLatin1Char('m')), true},
        {"words of 4,096 characters", QStringLiteral("word ").repeated(819), true},
        {"40 lines", QStringLiteral("a line of a server's message\n").repeated(40), true},
        {"10,000 line feeds", QStringLiteral("a") + QString(10000, QLatin1Char('\n')) + QStringLiteral("b"),
         true},
        {"30 marks on each letter", marksOnEachLetter(132), true},
        {"faces", kFace.repeated(1000), true},
        {"words joined by no-break spaces", QStringLiteral("word\u00A0").repeated(819), true},
        {"a sentence joined by no-break spaces",
         QStringLiteral("Logged\u00A0off\u00A0by\u00A0the\u00A0server"), false},
    };
    const QFont usual = QApplication::font();
    for (const qreal points : {usual.pointSizeF(), qreal(13)}) {
        SCOPED_TRACE(points);
        QFont font = usual;
        font.setPointSizeF(points);
        QApplication::setFont(font);
        for (const auto &c : cases) {
            SCOPED_TRACE(c.what);
            const QString text = QStringLiteral("Directory Server\n\n") + c.text;
            PlainMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok);
            box.setDetails(c.text);
            box.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
            const QRect screen = box.screen()->availableGeometry();
            const auto fits = [&] {
                EXPECT_LE(box.width(), std::min(screen.width(), 1024));
                EXPECT_LE(box.height(), std::min(screen.height(), 768));
            };
            fits();
            const QLabel *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            ASSERT_NE(label, nullptr);
            EXPECT_LE(widestPart(label->text(), label->font()), label->contentsRect().width());
            EXPECT_LE(label->heightForWidth(label->width()), label->height());
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            EXPECT_EQ(box.wholeText(), text);
            if (!c.cut) {
                EXPECT_EQ(unbroken(box.text()), text);
                EXPECT_EQ(box.detailedText(), QString());
                continue;
            }
            EXPECT_TRUE(box.text().endsWith(QChar(0x2026)));
            EXPECT_TRUE(text.startsWith(unbroken(box.text()).chopped(1)));
            // (The details view reads a no-break space as a blank.)
            const auto blanks = [](QString t) { return t.replace(QChar::Nbsp, u' '); };
            EXPECT_EQ(blanks(box.detailedText()), blanks(text + QStringLiteral("\n\n") + c.text));
            // Its details open, the box still fits, and they scroll.
            for (QAbstractButton *button : box.buttons())
                if (box.buttonRole(button) == QMessageBox::ActionRole) button->click();
            const QTextEdit *details = box.findChild<QTextEdit *>();
            ASSERT_NE(details, nullptr);
            QApplication::processEvents();
            EXPECT_TRUE(details->isVisible());
            fits();
            EXPECT_LE(details->document()->size().width(), details->viewport()->width() + 1);
        }
    }
    QApplication::setFont(usual);
}

namespace {
// The embeddings and isolates a text leaves open at the end of its lines.
qsizetype leftOpen(const QString &text) {
    qsizetype left = 0;
    QList<char16_t> open;
    for (const QChar c : text + QLatin1Char('\n')) {
        const char16_t u = c.unicode();
        if (u == 0x202A || u == 0x202B || u == 0x2066 || u == 0x2067 || u == 0x2068) open.append(u);
        if (u == 0x202C && !open.isEmpty() && open.last() < 0x2066) open.removeLast();
        if (u == 0x2069 && open.contains(0x2067)) // (the tests open only this isolate)
            while (open.takeLast() != 0x2067) {
            }
        if (u == u'\n' || u == QChar::LineSeparator) {
            left += open.size();
            open.clear();
        }
    }
    return left;
}
} // namespace

// Where the box shows a text's first lines, the cut closes every embedding and isolate it cuts through,
// whether it falls where the box's room for characters ends or where its lines do.
TEST(PlainMessageBox, TheFirstLinesCloseWhatTheyCut) {
    const QString rli(1, QChar(0x2067));
    const QString rle(1, QChar(0x202B));
    const QString texts[] = {
        rli.repeated(40) + QStringLiteral("word ").repeated(2000),
        rle + rli + marksOnEachLetter(100),
        (rli + QStringLiteral("Dana ")).repeated(1000),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.size());
        PlainMessageBox box(QMessageBox::Warning, QString(), text, QMessageBox::Ok);
        box.setDetails(text);
        EXPECT_TRUE(box.text().endsWith(QChar(0x2026)));
        EXPECT_EQ(leftOpen(box.text()), 0);
        EXPECT_EQ(leftOpen(box.informativeText()), 0);
        EXPECT_EQ(box.wholeText(), text);
    }
}

TEST(PlainMessageBox, TextsShowAsWrittenAndAShorterOneTakesTheDetailsAway) {
    PlainMessageBox box;
    box.setText(QStringLiteral("<b>Ann</b> & <a href=\"x\">Bob</a>"));
    box.setDetails(QStringLiteral("<i>more</i>"));
    EXPECT_EQ(box.text(), QStringLiteral("<b>Ann</b> & <a href=\"x\">Bob</a>"));
    EXPECT_EQ(box.informativeText(), QStringLiteral("<i>more</i>"));
    for (const QLabel *label : box.findChildren<QLabel *>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

    box.setText(QString(4096, QLatin1Char('m')));
    EXPECT_EQ(box.detailedText(), QString(4096, QLatin1Char('m')));
    box.setText(QStringLiteral("Done."));
    EXPECT_EQ(box.detailedText(), QString());
}
