/*
 * Converts pixels between surfaces (alpha, red, green, blue bytes) and QImages, and draws into a
 * surface in place. Every function does nothing, or returns a null image, for an invalid surface
 * or null input. imageFromSurface refuses a size the surface cannot supply, copyImageToSurface
 * crops to the smaller of both, and blendPremultiplied and fillBlack clip to the surface bounds.
 */
#include "media/SurfacePixels.h"

#include <QtEndian>
#include <cstring>

namespace surfacepixels {

namespace {
// x / 255 rounded, exact for every product of two bytes, without a division.
constexpr std::uint32_t div255(std::uint32_t x) {
    // Example: 255 × 255 = 65025 becomes 65153, then (65153 + 254) >> 8 = 255; 0 becomes 128, then
    // 0.
    x += 128;
    return (x + (x >> 8)) >> 8;
}
} // namespace

// A pixel's four bytes read as a big-endian number are the image's 0xAARRGGBB value on any host.
QImage imageFromSurface(const Surface &surface, int width, int height) {
    if (!surface.isValid() || width <= 0 || height <= 0 || width > surface.bounds.width() ||
        height > surface.bounds.height())
        return {};
    QImage image(width, height, QImage::Format_ARGB32);
    if (image.isNull()) return {};
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *source = surface.pixel(0, y);
        auto *target = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            target[x] = qFromBigEndian<quint32>(source + 4 * x);
    }
    return image;
}

void copyImageToSurface(const QImage &image, const Surface &surface) {
    if (!surface.isValid() || image.isNull()) return;
    // After conversion every row holds 32-bit 0xAARRGGBB values, whatever format the image came
    // in.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int width = std::min(argb.width(), surface.bounds.width());
    const int height = std::min(argb.height(), surface.bounds.height());
    for (int y = 0; y < height; ++y) {
        const auto *source = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        std::uint8_t *target = surface.pixel(0, y);
        // Writing big-endian lays the bytes down as alpha, red, green, blue, the surface's order.
        for (int x = 0; x < width; ++x)
            qToBigEndian<quint32>(source[x], target + 4 * x);
    }
}

void blendPremultiplied(const Surface &surface, QPoint topLeft, const QImage &picture) {
    if (!surface.isValid() || picture.isNull()) return;
    // Premultiplied input is used as it is; any other format is converted so each channel is
    // already scaled by its alpha.
    const QImage source = picture.format() == QImage::Format_ARGB32_Premultiplied
                              ? picture
                              : picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // FrameRect takes top, left, bottom, right; intersecting with the bounds keeps both loops
    // inside the surface.
    const FrameRect placed{qint16(topLeft.y()), qint16(topLeft.x()), qint16(topLeft.y() + source.height()),
                           qint16(topLeft.x() + source.width())};
    const FrameRect visible = placed.intersected(surface.bounds);
    if (visible.isEmpty()) return;
    for (int y = visible.top; y < visible.bottom; ++y) {
        // Picture rows and columns are offset by topLeft: with the surface starting at 0, a
        // caption placed at x = -5 starts at its sixth column.
        const auto *row = reinterpret_cast<const quint32 *>(source.constScanLine(y - topLeft.y()));
        std::uint8_t *target = surface.pixel(visible.left, y);
        for (int x = visible.left; x < visible.right; ++x, target += 4) {
            const quint32 over = row[x - topLeft.x()];
            const quint32 alpha = over >> 24;
            // A fully transparent pixel leaves the target as it was.
            if (alpha == 0) continue;
            const quint32 keep = 255 - alpha;
            // Source over: each channel is the caption's premultiplied value plus what shows through.
            target[0] = 255;
            target[1] = std::uint8_t(((over >> 16) & 0xff) + div255(target[1] * keep));
            target[2] = std::uint8_t(((over >> 8) & 0xff) + div255(target[2] * keep));
            target[3] = std::uint8_t((over & 0xff) + div255(target[3] * keep));
        }
    }
}

void fillBlack(const Surface &surface, const FrameRect &rect) {
    if (!surface.isValid()) return;
    const FrameRect visible = rect.intersected(surface.bounds);
    if (visible.isEmpty()) return;
    // Surface byte order: alpha 255, then zero red, green and blue.
    static constexpr std::uint8_t kBlack[4] = {255, 0, 0, 0};
    for (int y = visible.top; y < visible.bottom; ++y) {
        std::uint8_t *target = surface.pixel(visible.left, y);
        for (int x = visible.left; x < visible.right; ++x, target += 4)
            std::memcpy(target, kBlack, 4);
    }
}

} // namespace surfacepixels
