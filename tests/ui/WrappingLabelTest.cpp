/*
 * Tests WrappingLabel's width hints, wrapping, elision and how much text it lays out. Window
 * places the label above a fixed 200×40 widget in a vertical layout, so adjustSize sizes the
 * window from the label's hints. averageCharacters turns a character count into pixels with the
 * font's average width, giving the pixel caps that the label's character constants imply. Each
 * test sets a text, sizes and shows the window, then inspects shownLines.
 */
#include "ui/WrappingLabel.h"

#include <QFontMetrics>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window holding the label above a fixed part, as a pane holds a welcome or a status.
struct Window {
    QWidget window;
    // Parented to window, which is declared first and so exists before this initialiser runs; the
    // widget tree deletes the label.
    WrappingLabel *label = new WrappingLabel(&window);
    explicit Window(const QString &text) {
        auto *column = new QVBoxLayout(&window);
        auto *fixed = new QWidget(&window);
        fixed->setFixedSize(200, 40);
        column->addWidget(label);
        column->addWidget(fixed);
        label->setText(text);
    }
};

int averageCharacters(const QWidget &widget, int count) {
    return widget.fontMetrics().averageCharWidth() * count;
}

} // namespace

TEST(WrappingLabel, NoTextSetsItsWindowsWidthAndEveryLineFits) {
    // Two hundred thousand characters with no space, so the text cannot break between words.
    const QString word = QString(200000, QLatin1Char('w'));
    const struct {
        const char *what;
        QString text;
    } cases[] = {
        {"one long word", word},
        {"a long word among short ones",
         QStringLiteral("Welcome to ") + word.left(5000) + QStringLiteral(" now")},
        {"many lines", QStringLiteral("line\n").repeated(2000)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Window w(c.text);
        const int most = averageCharacters(*w.label, WrappingLabel::kWidestHintCharacters);
        // Two pixels of slack for rounding; the same allowance is used for the minimum hint.
        EXPECT_LE(w.label->sizeHint().width(), most + 2);
        EXPECT_LE(w.label->minimumSizeHint().width(),
                  averageCharacters(*w.label, WrappingLabel::kNarrowestCharacters) + 2);
        w.window.adjustSize();
        // The window may exceed the label's widest hint only by the layout's margins.
        EXPECT_LE(w.window.width(), most + 40);
        w.window.show();
        const QStringList lines = w.label->shownLines();
        ASSERT_FALSE(lines.isEmpty());
        for (const QString &line : lines)
            EXPECT_LE(w.label->fontMetrics().horizontalAdvance(line.trimmed()),
                      w.label->contentsRect().width());
        // Only what can show is laid out.
        EXPECT_LE(lines.join(QString()).size(), WrappingLabel::kMostLaidOutCharacters);
        // The label still reports the whole text it was given.
        EXPECT_EQ(w.label->text(), c.text);
    }
}

TEST(WrappingLabel, AtMostItsLinesShowTheLastEndingWithAnEllipsis) {
    Window w(QStringLiteral("Welcome ") + QString(200000, QLatin1Char('w')));
    w.label->setMostLines(3);
    w.window.adjustSize();
    w.window.show();
    const QStringList lines = w.label->shownLines();
    ASSERT_EQ(lines.size(), 3);
    // U+2026 is the horizontal ellipsis.
    EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << lines.last().toStdString();
    EXPECT_LE(w.label->heightForWidth(w.label->width()), 3 * w.label->fontMetrics().lineSpacing() + 2);
    // Three lines of label, plus the 40 pixels of the fixed part, plus 30 for the layout's margins
    // and spacing.
    EXPECT_LE(w.window.height(), 3 * w.label->fontMetrics().lineSpacing() + 40 + 30);

    // A text that fits shows whole, without an ellipsis.
    w.label->setText(QStringLiteral("Welcome"));
    EXPECT_EQ(w.label->shownLines(), QStringList{QStringLiteral("Welcome")});
}

TEST(WrappingLabel, AShortTextShowsWholeOnOneLineAndLineFeedsBreakIt) {
    Window one(QStringLiteral("Welcome to the lobby."));
    one.window.adjustSize();
    one.window.show();
    EXPECT_EQ(one.label->shownLines(), QStringList{QStringLiteral("Welcome to the lobby.")});
    // Its width rounded up to whole pixels.
    EXPECT_NEAR(one.label->sizeHint().width(),
                one.label->fontMetrics().horizontalAdvance(QStringLiteral("Welcome to the lobby.")), 1);
    EXPECT_EQ(one.label->textFormat(), Qt::PlainText);

    Window two(QStringLiteral("Welcome\nto the lobby."));
    two.window.adjustSize();
    two.window.show();
    EXPECT_EQ(two.label->shownLines().size(), 2);
    // Two lines must be taller than one line of the font.
    EXPECT_GT(two.label->heightForWidth(two.label->width()), two.label->fontMetrics().height());
}
