#include "videochat/JPEGFrames.h"

#include "platform/video/FrameScaler.h"
#include "platform/video/JpegCodec.h"

#include <algorithm>
#include <utility>

int JPEGCompressorQuality(float quality) {
    return std::clamp(static_cast<int>(quality * 1025.0f), 0, 1024);
}

int TurboJPEGQuality(int compressorQuality) {
    return 30 + std::clamp(compressorQuality, 0, 1024) * 60 / 1024;
}

QByteArray JPEG_Compress(PixelBuffer *picture, const FrameRect &rect, float quality, bool mirror,
                         JpegCodec &codec) {
    if (!picture || !picture->isValid() || picture->format() != PixelBuffer::Format::ARGB32) return {};
    const FrameRect area = rect.intersected(FrameRect::ofSize(picture->width(), picture->height()));
    if (area.isEmpty()) return {};
    // Mirrored, the rectangle is that of the upside-down picture: its rows are read from the last up.
    const int firstRow = mirror ? picture->height() - area.top - area.height() : area.top;
    const std::uint8_t *origin = picture->baseAddress() + std::ptrdiff_t(firstRow) * picture->bytesPerRow() +
                                 std::ptrdiff_t(area.left) * 4;
    // The codec reads the picture as VertMirrorGWorld would leave it, so it is not changed at all.
    return codec.compress(origin, area.width(), area.height(), picture->bytesPerRow(),
                          TurboJPEGQuality(JPEGCompressorQuality(quality)),
                          mirror ? JpegCodec::Reading::Mirrored : JpegCodec::Reading::AsIs);
}

void VertMirrorGWorld(PixelBuffer &picture) {
    if (!picture.isValid() || picture.format() != PixelBuffer::Format::ARGB32) return;
    const int height = picture.height();
    const int width = picture.width();
    // (alpha, red, green, blue) becomes (0, blue, green, red).
    const auto convert = [](std::uint8_t *p) {
        p[0] = 0;
        std::swap(p[1], p[3]);
    };
    for (int r = 0; r < height / 2; ++r) {
        std::uint8_t *top = picture.baseAddress() + std::ptrdiff_t(r) * picture.bytesPerRow();
        std::uint8_t *bottom = picture.baseAddress() + std::ptrdiff_t(height - 1 - r) * picture.bytesPerRow();
        for (int x = 0; x < width; ++x, top += 4, bottom += 4) {
            std::swap_ranges(top, top + 4, bottom);
            convert(top);
            convert(bottom);
        }
    }
}

std::unique_ptr<PixelBuffer> ConvertGWorld(const Surface &source, const FrameRect &sourceRect,
                                           std::unique_ptr<PixelBuffer> destination,
                                           const FrameRect &destinationRect, FrameScaler &scaler) {
    if (!destination) {
        destination = std::make_unique<PixelBuffer>(destinationRect.width(), destinationRect.height(),
                                                    PixelBuffer::Format::ARGB32);
        if (!destination->isValid()) return nullptr;
    }
    if (!source.isValid() || destination->format() != PixelBuffer::Format::ARGB32) return nullptr;
    const FrameRect from = sourceRect.intersected(source.bounds);
    const FrameRect to =
        destinationRect.intersected(FrameRect::ofSize(destination->width(), destination->height()));
    if (from.isEmpty() || to.isEmpty()) return nullptr;
    const FrameScaler::Picture picture{
        source.pixel(from.left - source.bounds.left, from.top - source.bounds.top), from.width(),
        from.height(), source.rowBytes, FrameScaler::Layout::ARGB};
    const FrameScaler::Target target{
        destination->baseAddress() + std::ptrdiff_t(to.top) * destination->bytesPerRow() +
            std::ptrdiff_t(to.left) * 4,
        to.width(), to.height(), destination->bytesPerRow(), FrameScaler::Layout::ARGB};
    if (!scaler.scale(picture, target)) return nullptr;
    return destination;
}

namespace {

bool isFrameHeader(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Markers that stand alone, without a length: TEM, the restart markers and start of image.
bool standsAlone(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8);
}

} // namespace

QSizeF GetJPEGImageSize(const QByteArray &jpeg) {
    QSizeF size(320, 240);
    const auto *d = reinterpret_cast<const std::uint8_t *>(jpeg.constData());
    const qsizetype n = jpeg.size();
    qsizetype i = 0;
    while (i + 1 < n) {
        // Entropy-coded data and anything else between markers is passed over a byte at a time.
        if (d[i] != 0xFF) {
            ++i;
            continue;
        }
        const std::uint8_t marker = d[i + 1];
        if (marker == 0xFF) { // a fill byte
            ++i;
            continue;
        }
        if (marker == 0x00 || standsAlone(marker)) { // a stuffed 0xFF in the data, or a lone marker
            i += 2;
            continue;
        }
        if (marker == 0xD9 || i + 4 > n) break; // end of image, or no room for a length
        const qsizetype length = (qsizetype(d[i + 2]) << 8) | d[i + 3];
        if (length < 2) break;
        if (isFrameHeader(marker)) {
            // Length, precision, height and width must lie inside the segment and the data.
            if (length >= 7 && i + 9 <= n) {
                const int height = (d[i + 5] << 8) | d[i + 6];
                const int width = (d[i + 7] << 8) | d[i + 8];
                if (width > 0 && height > 0) size = QSizeF(width, height);
            }
            break;
        }
        if (i + 2 + length > n) break;
        i += 2 + length;
    }
    return size;
}
