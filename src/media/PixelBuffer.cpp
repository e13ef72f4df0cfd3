/*
 * Allocates a picture as one block whose rows are padded to a multiple of kRowAlignment bytes, and
 * copies it out as a QImage. The constructor leaves the buffer empty (null data, zero sizes) for a
 * size outside 1 to 8192, an odd YUYV422 width or a failed allocation, and toImage then returns a
 * null image. ARGB32 rows are copied pixel by pixel; YUYV422 is converted through FrameScaler.
 */
#include "media/PixelBuffer.h"

#include <QtEndian>

#include "platform/video/FrameScaler.h"

namespace {
constexpr int kMaxSide = 8192;

int bytesPerPixel(PixelBuffer::Format format) {
    // Only ARGB32 takes 4 bytes; every other format, here YUYV422, takes 2.
    return format == PixelBuffer::Format::ARGB32 ? 4 : 2;
}
} // namespace

PixelBuffer::PixelBuffer(int width, int height, Format format)
    : format_(format) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return;
    if (format == Format::YUYV422 && width % 2 != 0) return; // pixels come in pairs
    // Rounds up to the next multiple of 16: a YUYV422 width of 10 is 20 bytes, padded to 32.
    const int rowBytes = (width * bytesPerPixel(format) + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    const std::size_t size = std::size_t(rowBytes) * std::size_t(height);
    // Because rowBytes is a multiple of the alignment, so is size, as std::aligned_alloc requires;
    // FreeDeleter gives the block back with std::free.
    data_.reset(static_cast<std::uint8_t *>(std::aligned_alloc(kRowAlignment, size)));
    if (!data_) return;
    // The sizes are set only after allocation succeeds, so an empty buffer reports zero width,
    // height and row bytes.
    width_ = width;
    height_ = height;
    bytesPerRow_ = rowBytes;
}

QImage PixelBuffer::toImage() const {
    if (!data_) return {};
    QImage image(width_, height_, QImage::Format_ARGB32);
    if (image.isNull()) return {};
    if (format_ == Format::ARGB32) {
        for (int y = 0; y < height_; ++y) {
            const std::uint8_t *source = data_.get() + std::ptrdiff_t(y) * bytesPerRow_;
            auto *target = reinterpret_cast<quint32 *>(image.scanLine(y));
            // Reading each pixel's four bytes as big-endian gives the 0xAARRGGBB value QImage
            // expects on any host.
            for (int x = 0; x < width_; ++x)
                target[x] = qFromBigEndian<quint32>(source + 4 * x);
        }
        return image;
    }
    FrameScaler scaler;
    const FrameScaler::Picture source{data_.get(), width_, height_, bytesPerRow_,
                                      FrameScaler::Layout::YUYV422};
    if (!scaler.scale(source, FrameScaler::Target{image.bits(), width_, height_, int(image.bytesPerLine()),
                                                  FrameScaler::Layout::NativeARGB32}))
        return {};
    return image;
}
