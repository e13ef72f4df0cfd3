#include "ui/PlaceHolderView.h"
#include "ui/ViewVisibility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using viewvisibility::isVisible;
using viewvisibility::setIsVisible;

namespace {
// A window with three labels in a row; the middle one is hidden and shown.
struct Row {
    QWidget window;
    QLabel *left = new QLabel(QStringLiteral("left"));
    QLabel *middle = new QLabel(QStringLiteral("middle"));
    QLabel *right = new QLabel(QStringLiteral("right"));
    Row() {
        auto *layout = new QHBoxLayout(&window);
        layout->addWidget(left);
        layout->addWidget(middle);
        layout->addWidget(right);
        window.resize(300, 40);
        window.show();
        QCoreApplication::processEvents();
    }
    PlaceHolderView *placeholder() const { return PlaceHolderView::findPlaceHolderForView(middle); }
    int placeholderCount() const { return window.findChildren<PlaceHolderView *>().size(); }
};

// Lets the ticks pass, and then, since a loaded machine can run the timer late, the fades still going.
void waitTicks(const QWidget &window, int ticks) {
    QTest::qWait(ticks * PlaceHolderView::kFadeIntervalMs + 30);
    EXPECT_TRUE(QTest::qWaitFor(
        [&window] {
            for (const PlaceHolderView *placeholder : window.findChildren<PlaceHolderView *>())
                if (placeholder->isFading()) return false;
            return true;
        },
        30000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
} // namespace

TEST(ViewVisibility, HidingKeepsThePlaceAndOnePlaceholder) {
    Row row;
    const QRect rightBefore = row.right->geometry();
    setIsVisible(row.middle, false);
    setIsVisible(row.middle, false);
    EXPECT_FALSE(isVisible(row.middle));
    EXPECT_EQ(row.placeholderCount(), 1);
    EXPECT_FALSE(row.middle->isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(row.right->geometry(), rightBefore) << "the layout closed the gap";

    setIsVisible(row.middle, true);
    EXPECT_TRUE(isVisible(row.middle));
    EXPECT_TRUE(row.middle->isVisible());
    EXPECT_EQ(row.middle->parentWidget(), &row.window);
    QTest::qWait(10); // deferred deletion
    EXPECT_EQ(row.placeholderCount(), 0);
}

TEST(ViewVisibility, AViewResizedWhileHiddenComesBackInItsNewPlace) {
    Row row;
    setIsVisible(row.middle, false);
    row.window.resize(600, 60);
    QCoreApplication::processEvents();
    const QRect place = row.placeholder()->geometry();
    setIsVisible(row.middle, true);
    EXPECT_EQ(row.middle->geometry(), place);
}

TEST(ViewVisibility, FadesTakeTwoTicksEachWay) {
    Row row;
    setIsVisible(row.middle, false, true);
    PlaceHolderView *placeholder = row.placeholder();
    ASSERT_TRUE(placeholder);
    EXPECT_FALSE(isVisible(row.middle));
    EXPECT_FLOAT_EQ(placeholder->currentFraction(), 0.0f);
    EXPECT_TRUE(row.middle->isVisible()) << "still under the cover";

    placeholder->fadeOut();
    EXPECT_FLOAT_EQ(placeholder->currentFraction(), 0.5f);
    EXPECT_TRUE(row.middle->isVisible());
    waitTicks(row.window, 2);
    EXPECT_FLOAT_EQ(placeholder->currentFraction(), 1.0f);
    EXPECT_FALSE(placeholder->isFading());
    EXPECT_EQ(row.middle->parentWidget(), placeholder) << "out of its window";

    setIsVisible(row.middle, true, true);
    EXPECT_TRUE(isVisible(row.middle));
    EXPECT_TRUE(row.middle->isVisible()) << "back at once";
    EXPECT_FLOAT_EQ(placeholder->currentFraction(), 0.99f);
    QPointer<PlaceHolderView> fading(placeholder);
    waitTicks(row.window, 2);
    EXPECT_TRUE(fading.isNull());
    EXPECT_EQ(row.placeholderCount(), 0);
}

TEST(ViewVisibility, TheLastRequestWinsDuringAFade) {
    {
        SCOPED_TRACE("show during a fade-out");
        Row row;
        setIsVisible(row.middle, false, true);
        setIsVisible(row.middle, true, false);
        waitTicks(row.window, 3);
        EXPECT_TRUE(isVisible(row.middle));
        EXPECT_TRUE(row.middle->isVisible());
        EXPECT_EQ(row.middle->parentWidget(), &row.window);
        EXPECT_EQ(row.placeholderCount(), 0);
    }
    {
        SCOPED_TRACE("hide during a fade-in");
        Row row;
        setIsVisible(row.middle, false);
        setIsVisible(row.middle, true, true);
        setIsVisible(row.middle, false, false);
        waitTicks(row.window, 3);
        EXPECT_FALSE(isVisible(row.middle));
        EXPECT_FALSE(row.middle->isVisible());
        EXPECT_EQ(row.placeholderCount(), 1);
        setIsVisible(row.middle, true);
        QTest::qWait(10);
        EXPECT_TRUE(row.middle->isVisible());
        EXPECT_EQ(row.placeholderCount(), 0);
    }
}

TEST(ViewVisibility, AHiddenViewGoesWithItsWindow) {
    QPointer<QLabel> middle;
    {
        Row row;
        middle = row.middle;
        setIsVisible(row.middle, false);
    }
    EXPECT_TRUE(middle.isNull());
    EXPECT_EQ(PlaceHolderView::findPlaceHolderForView(nullptr), nullptr);
}
