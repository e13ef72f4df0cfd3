#include "mainwindow/VideoChatZoomLayout.h"

#include <gtest/gtest.h>

// The pane's rectangles are top-left based; the rules behind them count from the bottom. Every case
// starts from a pane 460 high with the slot column 204 wide at the right (its bottom 120 above the
// pane's), the container first at (8, 34) 320 x 240 and the chat's bottom 28 above the pane's.
TEST(VideoChatZoomLayout, PlacesTheVideoAndTheChatForTheParticipantsAndTheZoom) {
    const struct {
        const char *name;
        int paneWidth;
        int count;
        bool zoom;
        QRect container;
        QRect chat;
        int unit;
    } cases[] = {
        // Unzoomed: the first frame, centred left of the column; two halve its height, top edge kept.
        {"one, unzoomed", 600, 1, false, {36, 34, 320, 240}, {0, 340, 600, 92}, 4},
        {"two, unzoomed", 600, 2, false, {36, 34, 320, 120}, {0, 340, 600, 92}, 8},
        {"three, unzoomed", 600, 3, false, {36, 34, 320, 240}, {0, 340, 600, 92}, 4},
        // Zoomed in a narrow pane: as wide as fits left of the column, 4:3 per picture.
        {"one, zoomed, narrow", 600, 1, true, {8, 34, 384, 289}, {0, 340, 600, 92}, 4},
        {"two, zoomed, narrow", 600, 2, true, {8, 34, 384, 145}, {0, 340, 600, 92}, 8},
        // Zoomed in a wide pane: the whole height from 120 up, centred; the chat stays 8 below it.
        {"one, zoomed, wide", 1000, 1, true, {194, 34, 404, 306}, {0, 348, 1000, 84}, 4},
        {"two, zoomed, wide", 1000, 2, true, {8, 34, 784, 295}, {0, 340, 1000, 92}, 8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        VideoChatZoomLayout::Input input;
        input.paneWidth = c.paneWidth;
        input.paneHeight = 460;
        input.participants = QRect(c.paneWidth - 208, 34, 204, 306);
        input.initialContainer = QRect(8, 34, 320, 240);
        input.chat = QRect(0, 400, c.paneWidth, 32);
        input.participantsCount = c.count;
        input.zoom = c.zoom;
        const VideoChatZoomLayout::Result result = VideoChatZoomLayout::layout(input);
        EXPECT_EQ(result.container, c.container);
        EXPECT_EQ(result.chat, c.chat);
        EXPECT_EQ(result.unit, c.unit);
    }
}

TEST(VideoChatZoomLayout, ASqueezedPaneGivesTheChatNoNegativeHeight) {
    VideoChatZoomLayout::Input input;
    input.paneWidth = 300;
    input.paneHeight = 150;
    input.participants = QRect(92, 34, 204, 0);
    input.initialContainer = QRect(8, 34, 320, 240);
    input.chat = QRect(0, 100, 300, 22);
    input.participantsCount = 1;
    input.zoom = true;
    const VideoChatZoomLayout::Result result = VideoChatZoomLayout::layout(input);
    EXPECT_GE(result.chat.height(), 0);
    EXPECT_EQ(result.chat.bottom(), input.chat.bottom()) << "the chat's bottom edge stays";
}
