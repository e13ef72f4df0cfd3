/*
 * Checks FittingScrollArea's size request: the whole contents, up to a bound, plus the scroll bar
 * that each cut makes necessary, and when the cut happens in a real area.
 */
#include "ui/FittingScrollArea.h"

#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

TEST(FittingScrollArea, AsksForItsWholeContentsUpToTheBoundWithTheBarsTheCutNeeds) {
    // The bar beside is 14 wide and the bar below 12 high. For example, 900 high is cut to 600,
    // and the bar beside then adds 14 to a width of 400, giving 414.
    const QSize bars(14, 12);
    const struct {
        const char *what;
        QSize whole, most, asked;
    } cases[] = {
        {"fits", {400, 300}, {800, 600}, {400, 300}},
        {"too tall: a bar beside", {400, 900}, {800, 600}, {414, 600}},
        {"too wide: a bar below", {900, 300}, {800, 600}, {800, 312}},
        {"too tall, and the bar beside makes it too wide", {790, 900}, {800, 600}, {800, 600}},
        {"too wide, and the bar below makes it too tall", {900, 595}, {800, 600}, {800, 600}},
        {"unbounded", {900, 900}, {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX}, {900, 900}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FittingScrollArea::fitted(c.whole, c.most, bars), c.asked);
    }
}

TEST(FittingScrollArea, ATallPaneScrollsWithinTheBound) {
    FittingScrollArea area;
    auto *pane = new QLabel;
    pane->setMinimumSize(300, 900);
    area.setWidget(pane);
    EXPECT_EQ(area.sizeHint(), QSize(300, 900)) << "whole, unbounded";
    area.setMostSize({800, 500});
    // Bounded at 500 high, the 900-high pane needs the vertical bar, so the width grows by that
    // bar's hinted width.
    EXPECT_EQ(area.sizeHint(), QSize(300 + area.verticalScrollBar()->sizeHint().width(), 500));
}
