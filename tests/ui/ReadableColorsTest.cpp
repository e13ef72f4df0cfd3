#include "ui/ReadableColors.h"

#include "support/TextContrast.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <gtest/gtest.h>

TEST(ReadableColors, FixedColoursStayOnLightBackgroundsAndAreLiftedOnDarkOnes) {
    const QColor dark(0x1e, 0x1e, 0x1e);
    const struct {
        const char *what;
        QColor color;
        QColor background;
        bool kept;
    } cases[] = {
        {"blue on white", Qt::blue, Qt::white, true},
        {"grey on white, as chosen", QColor(0x99, 0x99, 0x99), Qt::white, true},
        {"blue on dark", Qt::blue, dark, false},
        {"dark green on dark", QColor(0, 0x80, 0), dark, false},
        {"white on dark", Qt::white, dark, true},
        {"light grey on dark", QColor(0xe8, 0xe8, 0xe8), dark, true},
        {"no colour", QColor(), dark, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QColor readable = readablecolors::readableOn(c.color, c.background);
        if (c.kept) {
            EXPECT_EQ(readable, c.color);
            continue;
        }
        EXPECT_GE(readablecolors::contrastRatio(readable, c.background), readablecolors::kMinimumContrast);
        EXPECT_NEAR(readable.hueF(), c.color.hueF(), 0.02) << "keeps its hue";
        EXPECT_NE(readable, QColor(Qt::white)) << "only as light as it must be";
    }
}

// A field given a background of the program's own (a joined room's white, a private message's pink)
// draws its text, greyed text and placeholder in colours that show on it, in light and dark palettes
// alike; the light palette's own text is kept where it reads.
TEST(ReadableColors, AFieldGivenABackgroundKeepsItsTextReadableOnIt) {
    QPalette dark;
    dark.setColor(QPalette::Base, QColor(35, 35, 35));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::PlaceholderText, QColor(140, 140, 140));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(200, 200, 200));
    QPalette light;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, QColor(20, 20, 60));
    const struct {
        const char *what;
        const QPalette &look;
        QColor base;
    } cases[] = {
        {"white on a dark look", dark, Qt::white},
        {"pink on a dark look", dark, QColor::fromRgbF(1.0f, 0.8f, 0.8f)},
        {"white on a light look", light, Qt::white},
        {"black on a light look", light, Qt::black},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        window.setPalette(c.look);
        QLineEdit field(&window);
        field.setPlaceholderText(QStringLiteral("Lobby"));
        readablecolors::setBase(field, c.base);
        readablecolors::setBase(field, c.base); // again, as each line sent does: judged afresh
        const QPalette shown = field.palette();
        EXPECT_EQ(shown.color(QPalette::Base), c.base);
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            EXPECT_GE(readablecolors::contrastRatio(shown.color(group, QPalette::Text), c.base),
                      readablecolors::kMinimumContrast);
        for (const auto role : {QPalette::PlaceholderText, QPalette::Text})
            EXPECT_GE(readablecolors::contrastRatio(shown.color(QPalette::Disabled, role), c.base), 3.0);
        if (&c.look == &light && c.base == QColor(Qt::white)) {
            EXPECT_EQ(shown.color(QPalette::Text), c.look.color(QPalette::Text)) << "the palette's own text";
        }

        // As drawn: the typed word stands out from the background.
        field.setText(QStringLiteral("hello"));
        field.resize(120, 30);
        const QImage picture = field.grab().toImage().convertToFormat(QImage::Format_RGB32);
        EXPECT_GE(textcontrast::strongest(picture, picture.rect().adjusted(4, 4, -4, -4), c.base),
                  readablecolors::kMinimumContrast);
    }
}

// A label's fixed colour is kept on a light window and lifted on a dark one.
TEST(ReadableColors, ALabelsFixedColourReadsOnItsWindow) {
    const QColor green(0, 0x80, 0);
    for (const QColor &window : {QColor(Qt::white), QColor(53, 53, 53)}) {
        QWidget parent;
        QPalette look;
        look.setColor(QPalette::Window, window);
        parent.setPalette(look);
        QLabel label(&parent);
        readablecolors::setWindowText(label, green);
        const QColor shown = label.palette().color(QPalette::WindowText);
        if (window == QColor(Qt::white)) {
            EXPECT_EQ(shown, green);
        } else {
            EXPECT_GE(readablecolors::contrastRatio(shown, window), readablecolors::kMinimumContrast);
        }
    }
}
