/*
 * Lays out the remote video's container and the chat area. Each rectangle is flipped into
 * bottom-up coordinates, the zoomed or unzoomed rule runs, and the two results are flipped back.
 * Both rules work in whole points, with a width unit of 8 for two participants and 4 otherwise.
 * The chat keeps its bottom edge and grows up to the lower of the participants' bottom and the
 * container.
 */
#include "mainwindow/VideoChatZoomLayout.h"

#include <algorithm>
#include <cmath>

namespace {
// Division rounded towards minus infinity, as the rules mean "whole points below".
int floorDiv(int numerator, int denominator) {
    // Going through double and floor rounds negatives down: floorDiv(-5, 2) gives -3, where
    // integer division gives -2.
    return int(std::floor(double(numerator) / double(denominator)));
}

// Bottom-up helpers: y is the bottom edge.
int top(const QRect &r) {
    // With y as the bottom edge, y + height is the top edge.
    return r.y() + r.height();
}

// The chat keeps x 0, its bottom edge and the pane's width, and reaches up to limit.
QRect chatUpTo(const QRect &chat, int paneWidth, int limit) {
    // The height clamps at 0 when the limit lies below the chat's bottom edge.
    return QRect(0, chat.y(), paneWidth, std::max(0, limit - chat.y()));
}
} // namespace

QRect VideoChatZoomLayout::flipped(const QRect &rect, int paneHeight) {
    // Example with pane height 100: y 10 and height 20 become y 100 - 10 - 20 = 70, and flipping
    // again gives 100 - 70 - 20 = 10.
    return QRect(rect.x(), paneHeight - rect.y() - rect.height(), rect.width(), rect.height());
}

VideoChatZoomLayout::Result VideoChatZoomLayout::layout(const Input &input) {
    Input bottomUp = input;
    bottomUp.participants = flipped(input.participants, input.paneHeight);
    bottomUp.initialContainer = flipped(input.initialContainer, input.paneHeight);
    bottomUp.chat = flipped(input.chat, input.paneHeight);
    const int unit = input.participantsCount == 2 ? 8 : 4;
    Result result = input.zoom ? zoomed(bottomUp, unit) : unzoomed(bottomUp, unit);
    // Only the rectangles are flipped back; the unit is not a coordinate.
    result.container = flipped(result.container, input.paneHeight);
    result.chat = flipped(result.chat, input.paneHeight);
    return result;
}

VideoChatZoomLayout::Result VideoChatZoomLayout::zoomed(const Input &in, int unit) {
    const QRect &p = in.participants;
    Result result;
    result.unit = unit;
    // Width from the height above 124, in whole units of 3 points: top(p) 424 with unit 4 gives
    // floor(300 / 3) * 4 + 4 = 404.
    const int width = floorDiv(top(p) - 124, 3) * unit + 4;
    // If that width fits left of the participants' column with 8 points to spare, the container is
    // centred there, from y 120 up to the participants' top.
    if (width <= p.x() - 8) {
        result.container = QRect(floorDiv(p.x() - width, 2), 120, width, top(p) - 120);
    } else {
        // Otherwise the height is cut to the width available: p.x() 212 with unit 4 gives q = 50,
        // a container 204 wide and 154 high, hanging from the participants' top.
        const int q = floorDiv(p.x() - 12, unit);
        result.container = QRect(in.initialContainer.x(), top(p) - (3 * q + 4), p.x() - 8, 3 * q + 4);
    }
    // The chat stops at the participants' bottom or 8 points under the container, whichever is
    // lower.
    result.chat = chatUpTo(in.chat, in.paneWidth, std::min(p.y(), result.container.y() - 8));
    return result;
}

VideoChatZoomLayout::Result VideoChatZoomLayout::unzoomed(const Input &in, int unit) {
    const QRect &p = in.participants;
    const QRect &o = in.initialContainer;
    Result result;
    result.unit = unit;
    result.chat = chatUpTo(in.chat, in.paneWidth, p.y());
    // The pane's original container size, centred left of the column, with its top level with the
    // participants' top.
    QRect container(floorDiv(p.x() - o.width(), 2), top(p) - o.height(), o.width(), o.height());
    if (in.participantsCount == 2) {
        // With an even height of 300, half is 150, and raising the bottom edge by 150 leaves the
        // top edge in place.
        const int half = int(std::floor(o.height() * 0.5));
        container.setHeight(half);
        container.moveTop(container.y() + half); // moveTop keeps the size: the top edge stays
    }
    result.container = container;
    return result;
}
