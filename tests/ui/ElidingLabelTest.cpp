#include "ui/ElidingLabel.h"

#include <QHBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// A window holding the label beside a fixed part, as a card or a prompt holds a name.
struct Window {
    QWidget window;
    ElidingLabel *label = new ElidingLabel(&window);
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
    const QString name = QStringLiteral("Lon") + QString(200000, QLatin1Char('o')) + QStringLiteral("g");
    Window w(name);
    const int most = w.label->fontMetrics().averageCharWidth() * ElidingLabel::kWidestHintCharacters;
    EXPECT_LE(w.label->sizeHint().width(), most + 2);
    EXPECT_LE(w.label->minimumSizeHint().width(),
              w.label->fontMetrics().averageCharWidth() * ElidingLabel::kNarrowestCharacters + 2);
    w.window.adjustSize();
    EXPECT_LT(w.window.width(), 80 + most + 60);
    w.window.show();
    const QString shown = w.label->shownText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Lon"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    EXPECT_LE(w.label->fontMetrics().horizontalAdvance(shown), w.label->contentsRect().width());
    EXPECT_EQ(w.label->text(), name);
}

TEST(ElidingLabel, AShortNameShowsWhole) {
    Window w(QStringLiteral("Alice Smith"));
    w.window.adjustSize();
    w.window.show();
    EXPECT_EQ(w.label->sizeHint().width(),
              w.label->fontMetrics().horizontalAdvance(QStringLiteral("Alice Smith")));
    EXPECT_EQ(w.label->shownText(), QStringLiteral("Alice Smith"));
    EXPECT_EQ(w.label->textFormat(), Qt::PlainText);
}
