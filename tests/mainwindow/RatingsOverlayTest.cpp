/*
 * Exercises RatingsOverlay inside a shown 600 x 400 window, feeding it profile maps built from the
 * three rating keys. The fixture reads the change and positive-count labels and steps the fade by
 * calling fadeOutRatingChange directly instead of waiting on a timer. Tests check number
 * formatting, the increase shown after a reported update and its fade, that incomplete profiles or
 * unknown levels change nothing, placement in the top-right corner, and that each rating picture
 * is drawn unclipped.
 */
#include "mainwindow/RatingsOverlay.h"
#include "support/EventWait.h"

#include "session/ProfileKeys.h"
#include "ui/HyperlinkButton.h"

#include <QLocale>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class RatingsOverlayTest : public testing::Test {
protected:
    void SetUp() override {
        // Pins the locale so counts format with a comma as thousands separator, as in 1,234;
        // TearDown resets it to C for the tests that follow.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        window.resize(600, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        overlay.placeAtStart();
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    static QVariantMap profile(int level, int positive, int overall) {
        return {{profilekeys::ratingLevel, level},
                {profilekeys::positiveRating, positive},
                {profilekeys::overallRating, overall}};
    }
    QString change() const { return overlay.ratingChangeTextField()->text(); }
    QString positive() const { return overlay.positiveRatingTextField()->text(); }
    // Runs the fade's steps at once.
    int fadeToTheEnd() {
        int steps = 0;
        // The cap of 100 steps ends the loop if the fade never stops, and the returned count is
        // what the tests compare.
        while (overlay.isFading() && steps < 100) {
            overlay.fadeOutRatingChange();
            ++steps;
        }
        return steps;
    }

    QWidget window;
    // The link builder prefixes a help host to the page name, which the first test checks with
    // UserRatingHelp.
    RatingsOverlay overlay{&window,
                           {[](const QString &page) { return QStringLiteral("http://help/") + page; }}};
};

} // namespace

TEST_F(RatingsOverlayTest, TheFirstFillShowsNoIncreaseAReportedOneFadesOutInFourSeconds) {
    overlay.updateRatings(profile(3, 999, 40), false);
    EXPECT_EQ(positive(), QStringLiteral("999"));
    EXPECT_EQ(change(), QString());
    EXPECT_FALSE(overlay.isFading());
    EXPECT_EQ(overlay.myRatingsLink()->url(), QUrl(QStringLiteral("http://help/UserRatingHelp")));

    overlay.updateRatings(profile(3, 1234, 41), true);
    EXPECT_EQ(positive(), QStringLiteral("1,234"));
    EXPECT_EQ(overlay.overallRatingTextField()->text(), QStringLiteral("41"));
    // 235 is 1234 less the earlier 999.
    EXPECT_EQ(change(), QStringLiteral("+235"));
    EXPECT_TRUE(overlay.isFading());
    EXPECT_EQ(overlay.changeAlpha(), 1.0);
    overlay.fadeOutRatingChange();
    // Each step takes 0.05 from the alpha, so from 1.0 it takes 20 steps to reach zero.
    EXPECT_NEAR(overlay.changeAlpha(), 0.95, 1e-9);
    EXPECT_EQ(change(), QStringLiteral("+235"));
    // 20 steps of 0.2 s fade it out, the next one clears it.
    EXPECT_EQ(fadeToTheEnd(), 20);
    EXPECT_EQ(change(), QString());

    // The count shown is kept as a number: "1,234" does not read back as 1.
    overlay.updateRatings(profile(3, 1240, 41), true);
    EXPECT_EQ(change(), QStringLiteral("+6"));
    // A second increase restarts the fade from full.
    overlay.fadeOutRatingChange();
    overlay.updateRatings(profile(3, 1241, 41), true);
    EXPECT_EQ(change(), QStringLiteral("+1"));
    EXPECT_EQ(overlay.changeAlpha(), 1.0);
}

TEST_F(RatingsOverlayTest, NoIncreaseShowsForAnUnchangedOrLowerCountButTheFadeStillRuns) {
    overlay.updateRatings(profile(3, 10, 40), false);
    // The second pass goes from 10 down to 8, so both the equal and the lower count are tried, and
    // each runs the full 21 steps from alpha 1.0.
    for (const int count : {10, 8}) {
        SCOPED_TRACE(count);
        overlay.updateRatings(profile(3, count, 40), true);
        EXPECT_EQ(change(), QString());
        EXPECT_TRUE(overlay.isFading());
        EXPECT_EQ(fadeToTheEnd(), 21);
    }
}

TEST_F(RatingsOverlayTest, AnIncompleteProfileOrAnUnknownLevelChangesNothing) {
    overlay.updateRatings(profile(3, 10, 40), false);
    const QString picture = overlay.imageName();
    EXPECT_FALSE(picture.isEmpty());
    for (const QString &missing :
         {profilekeys::ratingLevel, profilekeys::positiveRating, profilekeys::overallRating}) {
        QVariantMap incomplete = profile(5, 20, 50);
        incomplete.remove(missing);
        overlay.updateRatings(incomplete, true);
        EXPECT_EQ(positive(), QStringLiteral("10")) << missing.toStdString();
    }
    // Level 99 has no picture, yet the counts still update, unlike the incomplete maps above.
    overlay.updateRatings(profile(99, 11, 40), false);
    EXPECT_EQ(positive(), QStringLiteral("11"));
    EXPECT_EQ(overlay.imageName(), picture) << "a level without a picture keeps the one shown";
}

TEST_F(RatingsOverlayTest, SitsInTheTopRightCornerFlushThenFiveIn) {
    overlay.updateRatings(profile(3, 10, 40), false);
    // Flush with the window's right edge at the first fill; after the resize the wait below
    // expects it 5 pixels in.
    EXPECT_EQ(overlay.geometry().right(), window.width() - 1);
    EXPECT_EQ(overlay.y(), RatingsOverlay::kTopInset);
    // The views run from the right: each ends left of the next.
    EXPECT_LT(overlay.myRatingsLink()->geometry().right(), overlay.positiveRatingTextField()->x());
    EXPECT_LT(overlay.positiveRatingTextField()->geometry().right(), overlay.overallRatingTextField()->x());
    EXPECT_LE(overlay.overallRatingTextField()->geometry().right(), overlay.ratingChangeTextField()->x());
    window.resize(700, 400);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return overlay.geometry().right() == window.width() - 1 - 5; }, kEventWaitMs));
    EXPECT_EQ(overlay.y(), RatingsOverlay::kTopInset);
}

// Every rating picture shows whole, all of its 16 x 16 pixels.
TEST_F(RatingsOverlayTest, EveryRatingPictureShowsWhole) {
    int levels = 0;
    // Levels without a picture are skipped, and levels counts the rest so the test fails if none
    // had one.
    for (int level = 0; level <= 25; ++level) {
        SCOPED_TRACE(level);
        overlay.updateRatings(profile(level, 10, 40), false);
        if (overlay.ratingImageView()->pixmap().isNull()) continue;
        ++levels;
        const QImage picture =
            overlay.ratingImageView()->pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(picture.size(), QSize(16, 16));
        const QImage shown =
            overlay.ratingImageView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_GE(shown.width(), picture.width());
        ASSERT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "the corner shows the background";
        // What the label should show: the picture over the background it is drawn on.
        QImage expected(picture.size(), QImage::Format_RGB32);
        // The picture's corner is transparent, so the grabbed corner pixel gives the label's
        // background colour to composite onto.
        expected.fill(shown.pixel(0, 0));
        QPainter(&expected).drawImage(0, 0, picture);
        // The picture is taken as centred vertically and starting at the label's left edge, so
        // only rows are offset.
        const int top = (shown.height() - picture.height()) / 2;
        int differing = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor a = expected.pixelColor(x, y), b = shown.pixelColor(x, y + top);
                // A pixel counts as differing when the summed red, green and blue gaps exceed 12,
                // which tolerates small rounding in the grab.
                differing += std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                                 std::abs(a.blue() - b.blue()) >
                             12;
            }
        EXPECT_EQ(differing, 0);
    }
    EXPECT_GT(levels, 0);
}
