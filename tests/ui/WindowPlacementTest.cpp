#include "ui/WindowPlacement.h"

#include <QMenuBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

TEST(WindowPlacement, CentresAndKeepsFramesInsideTheArea) {
    const QRect area(0, 30, 1024, 738); // a screen of 1024×768 with a panel of 30 along its top
    EXPECT_EQ(WindowPlacement::centred({400, 300}, area), QRect(312, 249, 400, 300));
    const struct {
        const char *what;
        QRect frame, kept;
    } cases[] = {
        {"inside", {100, 100, 400, 300}, {100, 100, 400, 300}},
        {"past the right edge", {800, 100, 400, 300}, {624, 100, 400, 300}},
        {"past the bottom", {100, 600, 400, 300}, {100, 468, 400, 300}},
        {"title bar above the top", {-20, 0, 400, 300}, {0, 30, 400, 300}},
        {"taller than the area", {100, 100, 400, 900}, {100, 30, 400, 738}},
        {"wider and taller", {-50, -50, 2000, 2000}, area},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WindowPlacement::keptInside(c.frame, area), c.kept);
    }
    EXPECT_EQ(WindowPlacement::keptInside({5, 5, 10, 10}, QRect()), QRect(5, 5, 10, 10)) << "no screen";
}

TEST(WindowPlacement, ADialogOpensOverThePartOfItsOwnerOnTheScreen) {
    const QRect area(0, 0, 1024, 768);
    EXPECT_EQ(WindowPlacement::shownPart({100, 100, 400, 300}, area), QRect(100, 100, 400, 300));
    EXPECT_EQ(WindowPlacement::shownPart({-200, 0, 1400, 900}, area), area) << "larger than the screen";
    EXPECT_EQ(WindowPlacement::shownPart({800, 600, 400, 300}, area), QRect(800, 600, 224, 168))
        << "partly off it";
    EXPECT_EQ(WindowPlacement::shownPart({2000, 0, 400, 300}, area), area) << "wholly off it";
}

namespace {

// Whether the window's middle is the middle of the area it opens in (within a pixel of rounding).
bool centredIn(const QWidget &window, const QRect &area) {
    const QPoint off = window.geometry().center() - area.center();
    return std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1;
}

} // namespace

TEST(WindowPlacement, AWindowOpensCentredAtTheSizeItShowsWith) {
    const WindowPlacement placement;
    const QRect area = WindowPlacement::openingArea(nullptr);
    ASSERT_FALSE(area.isEmpty());

    // Widened for its menu bar as it shows, from where it was made (partly off the screen).
    QWidget widened;
    auto *bar = new QMenuBar(&widened);
    for (int i = 0; i < 6; ++i)
        bar->addMenu(QStringLiteral("Menu number %1").arg(i));
    widened.setGeometry(area.left() - 50, area.top() - 50, 120, 100);
    WindowPlacement::centreWhenShown(&widened);
    widened.show();
    EXPECT_GE(widened.width(), bar->sizeHint().width());
    EXPECT_TRUE(centredIn(widened, area)) << widened.x() << "," << widened.y();

    // Centred as it was made, then grown by its contents before it shows.
    QWidget grown;
    auto *filler = new QWidget;
    (new QVBoxLayout(&grown))->addWidget(filler);
    filler->setMinimumSize(40, 40);
    WindowPlacement::centre(&grown);
    filler->setMinimumSize(300, 200);
    grown.show();
    EXPECT_GE(grown.width(), 300);
    EXPECT_TRUE(centredIn(grown, area)) << grown.x() << "," << grown.y();
}

// Shown again, and taken back to the screen's corner before it is on the screen (as the window system's
// report of its last showing can do on a busy machine): it opens in the middle all the same.
TEST(WindowPlacement, AWindowShownAgainIsCentredThoughAnOldPlaceCameBackMeanwhile) {
    const WindowPlacement placement;
    const QRect area = WindowPlacement::openingArea(nullptr);
    ASSERT_FALSE(area.isEmpty());
    QWidget window;
    window.resize(300, 200);
    for (int showing = 0; showing < 2; ++showing) {
        SCOPED_TRACE(showing);
        WindowPlacement::centreWhenShown(&window);
        window.show();
        window.move(area.topLeft());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(0);
        EXPECT_TRUE(centredIn(window, area)) << window.x() << "," << window.y();
        window.hide();
    }
}
