#include "ui/ReadableColors.h"

#include "support/TextContrast.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace {
enum class Moved { Kept, Lighter, Darker };

// How far a colour was mixed toward white (lighter) or black (darker): the mix of its widest channel.
double mixOf(const QColor &from, const QColor &to, Moved moved) {
    double amount = 0;
    for (const auto channel : {&QColor::redF, &QColor::greenF, &QColor::blueF}) {
        const double a = (from.*channel)();
        const double b = (to.*channel)();
        const double room = moved == Moved::Lighter ? 1 - a : a;
        if (room > 0.2) amount = std::max(amount, std::abs(b - a) / room);
    }
    return amount;
}

QColor mixedToward(const QColor &color, Moved moved, double amount) {
    const double to = moved == Moved::Lighter ? 1 : 0;
    const auto mix = [&](float channel) { return float(channel + (to - channel) * amount); };
    return QColor::fromRgbF(mix(color.redF()), mix(color.greenF()), mix(color.blueF()));
}
} // namespace

// One rule in every look: a colour that reads stays exactly as it is; one that does not keeps its hue and
// is made lighter or darker, whichever reads with the lesser change (a little past the minimum, for the
// smoothed edges of its strokes).
TEST(ReadableColors, AColourKeepsItsHueAndMovesLighterOrDarkerWhicheverReadsFirst) {
    const QColor white(Qt::white);
    const QColor light(0xef, 0xef, 0xef); // a light look's window
    const QColor dark(0x1e, 0x1e, 0x1e);
    const QColor midGrey(0x7f, 0x7f, 0x7f); // a mid-grey look's window and base
    const QColor midBlue(118, 146, 196);
    const struct {
        const char *what;
        QColor color;
        QColor background;
        Moved moved;
    } cases[] = {
        {"a link's blue on white", Qt::blue, white, Moved::Kept},
        {"the own name's green on white", QColor::fromRgbF(0, 0.5f, 0.25f), white, Moved::Kept},
        {"a step title's dark blue on white", QColor::fromRgbF(0.22f, 0.32f, 0.45f), white, Moved::Kept},
        {"black on a mid grey", Qt::black, midGrey, Moved::Kept},
        {"white on dark", Qt::white, dark, Moved::Kept},
        {"light grey on dark", QColor(0xe8, 0xe8, 0xe8), dark, Moved::Kept},
        {"no colour", QColor(), dark, Moved::Kept},
        {"on no background", Qt::red, QColor(), Moved::Kept},
        {"red on white", Qt::red, white, Moved::Darker},
        {"a status line's green on white", QColor::fromRgbF(0, 0.7f, 0), white, Moved::Darker},
        {"a status line's grey on white", QColor::fromRgbF(0.6f, 0.6f, 0.6f), white, Moved::Darker},
        {"orange on a light window", QColor::fromRgbF(1, 0.5f, 0), light, Moved::Darker},
        {"the other member's name on white", QColor::fromRgbF(0.4f, 0.4f, 1), white, Moved::Darker},
        {"a rating's green on a light window", QColor::fromRgbF(0, 0.5f, 0), light, Moved::Darker},
        {"a link's blue on a mid grey", Qt::blue, midGrey, Moved::Darker},
        {"red on a mid grey", Qt::red, midGrey, Moved::Darker},
        {"white on a mid blue", Qt::white, midBlue, Moved::Darker},
        {"dark blue on a mid blue", QColor::fromRgbF(0.22f, 0.32f, 0.45f), midBlue, Moved::Darker},
        {"blue on dark", Qt::blue, dark, Moved::Lighter},
        {"dark green on dark", QColor(0, 0x80, 0), dark, Moved::Lighter},
        {"red on a darker grey, nearer white", Qt::red, QColor(0x5a, 0x5a, 0x5a), Moved::Lighter},
        {"a dull blue on a dark grey, lighter than it", QColor(0x60, 0x60, 0xa0), QColor(0x40, 0x40, 0x40),
         Moved::Lighter},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QColor readable = readablecolors::readableOn(c.color, c.background);
        if (c.moved == Moved::Kept) {
            EXPECT_EQ(readable, c.color) << readable.name().toStdString();
            continue;
        }
        EXPECT_GE(readablecolors::contrastRatio(readable, c.background), readablecolors::kMinimumContrast);
        if (c.color.hsvSaturationF() > 0) {
            EXPECT_NEAR(readable.hsvHueF(), c.color.hsvHueF(), 0.01) << "keeps its hue";
        } else {
            EXPECT_EQ(readable.hsvSaturationF(), 0) << "stays grey";
        }
        const bool lighter =
            readablecolors::relativeLuminance(readable) > readablecolors::relativeLuminance(c.color);
        EXPECT_EQ(lighter, c.moved == Moved::Lighter) << readable.name().toStdString();
        EXPECT_GE(readablecolors::contrastRatio(readable, c.background), readablecolors::kMovedContrast);
        // The least change that reads so: a little less of it does not, nor as much the other way.
        const double amount = mixOf(c.color, readable, c.moved);
        const Moved other = c.moved == Moved::Lighter ? Moved::Darker : Moved::Lighter;
        EXPECT_LT(readablecolors::contrastRatio(mixedToward(c.color, c.moved, amount - 0.02), c.background),
                  readablecolors::kMovedContrast);
        EXPECT_LT(readablecolors::contrastRatio(mixedToward(c.color, other, amount), c.background),
                  readablecolors::kMovedContrast);
    }
}

// A list's cells read on its rows and alternate rows alike; on a grey where nothing stands out far, a
// colour still reads.
TEST(ReadableColors, AColourReadsOnEveryBackgroundItIsGiven) {
    const struct {
        const char *what;
        QColor color;
        QColor base, alternate;
    } cases[] = {
        {"red on a light list", Qt::red, Qt::white, QColor(0xf7, 0xf7, 0xf7)},
        {"red on a mid-grey list", Qt::red, QColor(0x7f, 0x7f, 0x7f), QColor(0x8a, 0x8a, 0x8a)},
        {"blue on a dark list", Qt::blue, QColor(0x3d, 0x3d, 0x3d), QColor(0x5c, 0x5b, 0x5a)},
        {"red on a grey where black and white reach under 5:1", Qt::red, QColor(0x75, 0x75, 0x75),
         QColor(0x75, 0x75, 0x75)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QColor readable = readablecolors::readableOn(c.color, {c.base, c.alternate});
        for (const QColor &row : {c.base, c.alternate})
            EXPECT_GE(readablecolors::contrastRatio(readable, row), readablecolors::kMinimumContrast);
        EXPECT_NEAR(readable.hsvHueF(), c.color.hsvHueF(), 0.01);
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

// A label's fixed colour is kept where it reads and made readable on any other window.
TEST(ReadableColors, ALabelsFixedColourReadsOnItsWindow) {
    const QColor green(0, 0x80, 0);
    for (const QColor &window : {QColor(Qt::white), QColor(53, 53, 53), QColor(0x7f, 0x7f, 0x7f)}) {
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
