#pragma once

#include <QRect>
#include <QtGlobal>
#include <algorithm>

// A rectangle of video pixels as the camera's geometry uses it: top, left, bottom, right, with the
// bottom row and right column outside it.
struct FrameRect {
    qint16 top = 0;
    qint16 left = 0;
    qint16 bottom = 0;
    qint16 right = 0;

    static constexpr FrameRect ofSize(int width, int height) { return fromEdges(0, 0, height, width); }
    // Edges beyond the 16-bit range are pulled in to it.
    static constexpr FrameRect fromEdges(int top, int left, int bottom, int right) {
        const auto clamp = [](int edge) { return qint16(std::clamp(edge, -32767, 32767)); };
        return FrameRect{clamp(top), clamp(left), clamp(bottom), clamp(right)};
    }
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool isEmpty() const { return width() <= 0 || height() <= 0; }
    constexpr FrameRect intersected(const FrameRect &other) const {
        return FrameRect{std::max(top, other.top), std::max(left, other.left), std::min(bottom, other.bottom),
                         std::min(right, other.right)};
    }
    QRect toQRect() const { return QRect(left, top, width(), height()); }

    friend bool operator==(const FrameRect &, const FrameRect &) = default;
};
