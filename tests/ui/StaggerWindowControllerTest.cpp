#include "ui/StaggerWindowController.h"

#include <QRect>
#include <gtest/gtest.h>

namespace {

using Rect = StaggerWindowController::Rect;
using Window = StaggerWindowController::Window;

// A screen of 1000 by 800 with y growing upward; windows of 300 by 200.
const Rect kVisible{0, 0, 1000, 800};
const QString kKind = QStringLiteral("QuickMessageWindow ann");

Rect at(double x, double top) {
    return {x, top - 200, 300, 200};
}

Rect cascade(const Rect &frame, const std::vector<Window> &others, const QString &name = kKind) {
    return StaggerWindowController::cascade(frame, name, kVisible, others);
}

} // namespace

TEST(StaggerWindowController, MovesRightAndDownWhileAWindowOfItsKindSitsThere) {
    const Rect saved = at(100, 700);
    EXPECT_EQ(cascade(saved, {}), saved) << "the first window opens at its saved position";
    EXPECT_EQ(cascade(saved, {{saved, kKind}}), at(120, 680));
    EXPECT_EQ(cascade(saved, {{at(120, 680), kKind}, {saved, kKind}}), at(140, 660))
        << "every window in the way counts, in any order";
    EXPECT_EQ(cascade(saved, {{at(120, 680), kKind}}), saved) << "the first moved away frees its place";
    EXPECT_EQ(cascade(saved, {{saved, QStringLiteral("ProfileWindow ann")}}), saved)
        << "a window of another kind does not count";
    EXPECT_EQ(cascade(saved, {{saved, QString()}}, QString()), saved) << "windows without a kind never move";
    // Only the top-left corner counts: a taller window whose top is elsewhere does not.
    EXPECT_EQ(cascade(saved, {{{100, 400, 300, 200}, kKind}}), saved);
    EXPECT_EQ(cascade(saved, {{{100, 300, 400, 400}, kKind}}), at(120, 680));
}

TEST(StaggerWindowController, WrapsToNewColumnsAtTheScreensEdges) {
    // Off the right edge: the next column starts 10 in from the left, 10 below the top.
    const Rect nearRight = at(690, 500);
    EXPECT_EQ(cascade(nearRight, {{nearRight, kKind}}), at(10, 790));
    // Off the bottom, from a window whose place is taken in the first column too: the next column is 50
    // further right.
    const Rect nearBottom = at(100, 210);
    EXPECT_EQ(cascade(nearBottom, {{nearBottom, kKind}}), at(10, 790));
    EXPECT_EQ(cascade(nearBottom, {{nearBottom, kKind}, {at(10, 790), kKind}}), at(30, 770));
    // A wide window wraps twice: the second column starts at the left edge plus 60.
    const auto wide = [](double x, double top) { return Rect{x, top - 200, 950, 200}; };
    const Rect first = wide(40, 500);
    EXPECT_EQ(
        cascade(first,
                {{first, kKind}, {wide(10, 790), kKind}, {wide(30, 770), kKind}, {wide(50, 750), kKind}}),
        wide(60, 790));
}

TEST(StaggerWindowController, GivesUpAfterAHundredScans) {
    // A diagonal of 150 windows in the way: the window stops where the hundredth move took it.
    std::vector<Window> others;
    for (int i = 0; i < 150; ++i)
        others.push_back({{double(i * 20), double(-i * 20), 300, 200}, kKind});
    const Rect placed =
        StaggerWindowController::cascade(others.front().frame, kKind, {0, -100000, 100000, 100200}, others);
    EXPECT_EQ(placed, (Rect{2000, -2000, 300, 200}));
}

TEST(StaggerWindowController, ScreenFramesTurnIntoUpwardFramesAndBack) {
    const QRect frame(40, 60, 300, 200);
    const Rect up = StaggerWindowController::fromScreen(frame);
    EXPECT_EQ(StaggerWindowController::toScreen(up), frame);
    // Lower on the screen is lower in y.
    EXPECT_LT(StaggerWindowController::fromScreen(frame.translated(0, 20)).top(), up.top());
}
