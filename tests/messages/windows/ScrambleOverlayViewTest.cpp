/*
 * Tests of the scramble overlay, which covers a picture with opaque noise whose share follows a
 * level on a scale of 0 to 10, captioned with that share as a percentage. scrambleImage is checked
 * on its own for how much it covers. A view is drawn with grab() to make and cache its noise,
 * which is then compared across level changes.
 */
#include "messages/windows/ScrambleOverlayView.h"

#include "ui/SystemFonts.h"

#include <QFontMetrics>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Only fully opaque pixels count as covered; partly transparent ones do not.
double coveredShare(const QImage &noise) {
    qint64 covered = 0;
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            covered += noise.pixelColor(x, y).alpha() == 255;
    return double(covered) / double(noise.width() * noise.height());
}

// Draws the view once, so its noise is made and cached.
const QImage &drawn(ScrambleOverlayView &view) {
    view.grab();
    return view.noiseImage();
}

} // namespace

TEST(ScrambleOverlayView, CoversAboutLevelTenthsOfThePixels) {
    struct Case {
        int level;
        double low, high;
    };
    // Level n covers about n tenths, give or take a few hundredths; 10 and above cover every
    // pixel, so 14 behaves as 10.
    for (const Case c : {Case{1, 0.08, 0.12}, Case{3, 0.27, 0.33}, Case{7, 0.67, 0.73}, Case{10, 1.0, 1.0},
                         Case{14, 1.0, 1.0}}) {
        const QImage noise = ScrambleOverlayView::scrambleImage(QSize(320, 240), c.level);
        ASSERT_EQ(noise.size(), QSize(320, 240));
        const double share = coveredShare(noise);
        EXPECT_GE(share, c.low) << "level " << c.level;
        EXPECT_LE(share, c.high) << "level " << c.level;
    }
}

TEST(ScrambleOverlayView, DrawsNothingAtLevelZeroAndCaptionsTheLevel) {
    ScrambleOverlayView view;
    view.resize(320, 240);
    // At level 0 no noise is made at all.
    EXPECT_TRUE(drawn(view).isNull());
    view.setScrambleLevel(3);
    EXPECT_FALSE(drawn(view).isNull());
    EXPECT_EQ(ScrambleOverlayView::caption(3), QStringLiteral("Scramble = 30%"));
    EXPECT_EQ(ScrambleOverlayView::caption(10), QStringLiteral("Scramble = 100%"));

    // The caption's light yellow box sits at the top centre, over the noise.
    QImage picture(320, 240, QImage::Format_ARGB32);
    picture.fill(Qt::black);
    view.render(&picture);
    const int textWidth =
        QFontMetrics(systemfonts::systemFont(14)).horizontalAdvance(ScrambleOverlayView::caption(3));
    // The caption box starts 3 pixels left of the centred text, so one pixel inside it, on row 1,
    // is its light yellow fill.
    const int boxLeft = (320 - textWidth) / 2 - 3;
    EXPECT_EQ(picture.pixelColor(boxLeft + 1, 1).rgb(), QColor::fromRgbF(1.0f, 1.0f, 0.75f).rgb());
}

TEST(ScrambleOverlayView, StepsStayWithinTheScaleAndAnEqualLevelKeepsTheDots) {
    ScrambleOverlayView view;
    view.resize(64, 48);
    view.setScrambleLevel(10);
    // blur() at the top of the scale stays at 10.
    view.blur();
    EXPECT_EQ(view.scrambleLevel(), 10);
    const QImage first = drawn(view);
    view.setScrambleLevel(10);
    // Setting the same level again keeps the cached noise.
    EXPECT_EQ(drawn(view), first);
    view.sharpen();
    EXPECT_EQ(view.scrambleLevel(), 9);
    view.blur();
    // Back at 10 with new dots.
    EXPECT_NE(drawn(view), first);
    view.setScrambleLevel(0);
    // sharpen() at 0 stays at 0.
    view.sharpen();
    EXPECT_EQ(view.scrambleLevel(), 0);
}
