/*
 * Places the chat overlay over a frame. chatOverlayOrigin computes the overlay's lower left corner
 * with y growing upwards, topLeftFromBottomLeft turns such a corner into a y-down top-left, and
 * chatOverlayTopLeft chains the two with the frame at origin 0, 0 as parent.
 */
#include "community/windows/OverlayPlacement.h"

namespace overlayplacement {

QPoint chatOverlayOrigin(const QRect &frame, const QSize &overlay, int containerHeight, int rightMargin,
                         int topOffset) {
    return {frame.x() + frame.width() - overlay.width() - rightMargin,
            frame.y() + frame.height() - overlay.height() - containerHeight - topOffset};
}

QPoint topLeftFromBottomLeft(const QPoint &bottomLeft, int height, int parentHeight) {
    return {bottomLeft.x(), parentHeight - bottomLeft.y() - height};
}

QPoint chatOverlayTopLeft(const QSize &frame, const QSize &overlay, int containerHeight, int rightMargin,
                          int topOffset) {
    const QPoint origin =
        chatOverlayOrigin(QRect(QPoint(0, 0), frame), overlay, containerHeight, rightMargin, topOffset);
    // Example: frame 400×300, overlay 100×50, containerHeight 20, rightMargin 10, topOffset 5
    // gives origin (290, 225), then top-left (290, 300 − 225 − 50 = 25).
    return topLeftFromBottomLeft(origin, overlay.height(), frame.height());
}

} // namespace overlayplacement
