/*
 * Each draw describes its picture as a FrameScaler::Picture and tries the scaler first, writing
 * straight into the area of the surface the place covers; when the scaler declines, it paints with
 * QPainter instead. Both overloads answer true once either path has drawn.
 */
#include "media/PictureScaler.h"

#include "media/PixelBuffer.h"

#include <QPainter>
#include <cstddef>
#include <optional>

namespace {

std::optional<FrameScaler::Layout> layoutOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_RGB888:
        return FrameScaler::Layout::RGB24;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return FrameScaler::Layout::NativeARGB32;
    default:
        return std::nullopt;
    }
}

} // namespace

bool PictureScaler::draw(const QImage &picture, QImage &surface, const QRect &place, bool upsideDown) {
    if (picture.isNull() || (place & surface.rect()).isEmpty()) return false;
    const std::optional<FrameScaler::Layout> layout = layoutOf(picture.format());
    // ARGB32 has a layout, so this recursion happens at most once.
    if (!layout) return draw(picture.convertToFormat(QImage::Format_ARGB32), surface, place, upsideDown);
    const FrameScaler::Picture source{picture.constBits(),         picture.width(), picture.height(),
                                      int(picture.bytesPerLine()), *layout,         upsideDown};
    if (scale(source, surface, place)) return true;
    paint(picture, surface, place, upsideDown);
    return true;
}

bool PictureScaler::draw(const PixelBuffer &picture, QImage &surface, const QRect &place, bool upsideDown) {
    if (!picture.isValid() || (place & surface.rect()).isEmpty()) return false;
    // Any pixel format other than ARGB32 is passed on as YUYV422.
    const auto layout = picture.format() == PixelBuffer::Format::ARGB32 ? FrameScaler::Layout::ARGB
                                                                        : FrameScaler::Layout::YUYV422;
    const FrameScaler::Picture source{picture.baseAddress(), picture.width(), picture.height(),
                                      picture.bytesPerRow(), layout,          upsideDown};
    if (scale(source, surface, place)) return true;
    paint(picture.toImage(), surface, place, upsideDown);
    return true;
}

bool PictureScaler::scale(const FrameScaler::Picture &picture, QImage &surface, const QRect &place) {
    const QRect area = place & surface.rect();
    // The scaler writes four-byte pixels, so surfaces of any other depth go to the painter.
    if (area.isEmpty() || surface.depth() != 32) return false;
    // Address of the area's top-left pixel: for an area at (10, 5) with 2560 bytes per line, 5 ×
    // 2560 + 10 × 4 = 12840 bytes in.
    std::uint8_t *corner = surface.bits() + std::ptrdiff_t(area.y()) * surface.bytesPerLine() + area.x() * 4;
    const FrameScaler::Target target{corner, area.width(), area.height(), int(surface.bytesPerLine()),
                                     FrameScaler::Layout::NativeARGB32};
    return scaler_.scale(picture, target);
}

void PictureScaler::paint(const QImage &picture, QImage &surface, const QRect &place, bool upsideDown) {
    QPainter painter(&surface);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The place is in the surface's own pixels.
    const qreal ratio = surface.devicePixelRatio();
    // QPainter works in device-independent units, so a place at (100, 50) of 200 by 100 on a
    // ratio-2 surface paints at (50, 25) with 100 by 50.
    const QRectF target(QPointF(place.topLeft()) / ratio, QSizeF(place.size()) / ratio);
    if (upsideDown) {
        // Mirrors about the target's own middle, mapping y to top + bottom − y, so the flipped
        // picture keeps its place.
        painter.translate(0, target.top() + target.bottom());
        painter.scale(1, -1);
    }
    painter.drawImage(target, picture);
}
