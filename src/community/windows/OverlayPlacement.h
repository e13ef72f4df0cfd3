#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

// Where the directory chat's overlay sits over the Community tab. The placement is reckoned the way the
// chat's layout was drawn up, from the lower left corner of the frame with y growing upwards; this is the
// one place that turns it into the widgets' top-left coordinates.
namespace overlayplacement {

// The overlay's origin, y upwards: right edge rightMargin inside the frame's right edge, top edge
// containerHeight + topOffset below the frame's top edge (frame origin x, y; width W; height H; overlay
// w × h): (x + W − w − rightMargin, y + H − h − containerHeight − topOffset).
QPoint chatOverlayOrigin(const QRect &frame, const QSize &overlay, int containerHeight, int rightMargin,
                         int topOffset);

// The top-left corner, in a parent of the given height, of a rectangle of the given height whose lower
// left corner is at bottomLeft (y upwards from the parent's lower edge).
QPoint topLeftFromBottomLeft(const QPoint &bottomLeft, int height, int parentHeight);

// Both at once: the overlay's top-left corner inside a parent that is the frame (origin 0, 0).
QPoint chatOverlayTopLeft(const QSize &frame, const QSize &overlay, int containerHeight, int rightMargin,
                          int topOffset);

} // namespace overlayplacement
