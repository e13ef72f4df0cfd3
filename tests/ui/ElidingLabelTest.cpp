/*
 * Checks that an ElidingLabel held beside a fixed 80 by 60 widget keeps its size hints within
 * bounds set by counts of average-width characters. A long text is shown as an elided start while
 * text() keeps the whole string. Short texts must show whole, even when the label has only the
 * least room it asks for.
 */
#include "ui/ElidingLabel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window holding the label beside a fixed part, as a card or a prompt holds a name.
struct Window {
    QWidget window;
    ElidingLabel *label = new ElidingLabel(&window);
    // The label gets stretch 1, so it takes whatever width the layout leaves after the fixed part.
    explicit Window(const QString &text) {
        auto *row = new QHBoxLayout(&window);
        auto *fixed = new QWidget(&window);
        fixed->setFixedSize(80, 60);
        row->addWidget(fixed);
        row->addWidget(label, 1);
        label->setText(text);
    }
};

} // namespace

TEST(ElidingLabel, ALongTextNeitherWidensItsWindowNorShowsPastIt) {
    // Two hundred thousand letters make a text far wider than any screen, so any hint measured
    // from the whole text would break the bounds below.
    const QString name = QStringLiteral("Lon") + QString(200000, QLatin1Char('o')) + QStringLiteral("g");
    Window w(name);
    // The widest allowed hint is kWidestHintCharacters average characters; the checks below allow
    // two pixels of slack over it and over the narrowest hint.
    const int most = w.label->fontMetrics().averageCharWidth() * ElidingLabel::kWidestHintCharacters;
    EXPECT_LE(w.label->sizeHint().width(), most + 2);
    EXPECT_LE(w.label->minimumSizeHint().width(),
              w.label->fontMetrics().averageCharWidth() * ElidingLabel::kNarrowestCharacters + 2);
    w.window.adjustSize();
    // After adjustSize the window may be no wider than the fixed part, the widest hint and 60 more
    // pixels.
    EXPECT_LT(w.window.width(), 80 + most + 60);
    w.window.show();
    const QString shown = w.label->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Lon"))) << shown.toStdString();
    // U+2026 is the horizontal ellipsis. The elided text must also fit in the contents rect, while
    // text() still returns the whole string.
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(w.label->fontMetrics().horizontalAdvance(shown), w.label->contentsRect().width());
    EXPECT_EQ(w.label->text(), name);
}

TEST(ElidingLabel, AShortNameShowsWhole) {
    Window w(QStringLiteral("Alice Smith"));
    w.window.adjustSize();
    w.window.show();
    // Its measure, rounded up.
    EXPECT_NEAR(w.label->sizeHint().width(),
                QFontMetricsF(w.label->font()).horizontalAdvance(QStringLiteral("Alice Smith")), 1.0);
    EXPECT_EQ(w.label->shownText(), QStringLiteral("Alice Smith"));
    // Plain text format keeps a name from being read as rich-text markup.
    EXPECT_EQ(w.label->textFormat(), Qt::PlainText);
}

// Given no more room than it asks for at the least, a short text shows whole, in any font and size: its
// measure is not rounded down below what drawing it takes.
TEST(ElidingLabel, AShortTextShowsWholeInTheLeastRoomItAsksFor) {
    // Three point sizes, regular and bold, and four short texts give twenty-four cases. Each label
    // is resized to exactly its minimumSizeHint after setLeastShownCharacters raises its least
    // shown count to kWidestHintCharacters.
    for (const qreal points : {9.0, 11.0, 13.0})
        for (const bool bold : {false, true})
            for (const QString &text : {QStringLiteral("Offline"), QStringLiteral("Stand-in Lobby"),
                                        QStringLiteral("Interest: Jazz"), QStringLiteral("Harbour")}) {
                SCOPED_TRACE(QStringLiteral("%1 at %2 points%3")
                                 .arg(text)
                                 .arg(points)
                                 .arg(bold ? " bold" : "")
                                 .toStdString());
                // The label stands alone and is never shown, so resize sets its width directly,
                // with no layout to override it.
                ElidingLabel label(text);
                QFont font = label.font();
                font.setPointSizeF(points);
                font.setBold(bold);
                label.setFont(font);
                label.setLeastShownCharacters(ElidingLabel::kWidestHintCharacters);
                label.resize(label.minimumSizeHint());
                EXPECT_EQ(label.shownText(), text) << label.width() << " px";
            }
}
