/*
 * Both scale overloads end in run, which checks the target, reuses or rebuilds the libswscale
 * context through sws_getCachedContext, and converts the whole picture in one slice. An AVFrame
 * passes its own format, planes and strides. A Picture is checked, offered to PackedPixelScaler
 * first, and otherwise described as a single plane. context_ lives until reset or destruction.
 */
#include "platform/video/FrameScaler.h"

#include "platform/video/CodecLibraries.h"
#include "platform/video/PackedPixelScaler.h"

#include <cstddef>

namespace {

AVPixelFormat formatOf(FrameScaler::Layout layout) {
    switch (layout) {
    case FrameScaler::Layout::ARGB:
        return AV_PIX_FMT_ARGB;
    case FrameScaler::Layout::NativeARGB32:
        // AV_PIX_FMT_RGB32 is libavutil's native-endian alias, so it matches 0xAARRGGBB words on
        // either byte order.
        return AV_PIX_FMT_RGB32;
    case FrameScaler::Layout::YUYV422:
        return AV_PIX_FMT_YUYV422;
    case FrameScaler::Layout::RGB24:
        return AV_PIX_FMT_RGB24;
    case FrameScaler::Layout::BGR24:
        return AV_PIX_FMT_BGR24;
    }
    return AV_PIX_FMT_NONE;
}

bool fits(int width, int height, int rowBytes, int bytesPerPixel) {
    // A row must hold every pixel: 640 pixels of YUYV422 need at least 1280 bytes.
    return width > 0 && height > 0 && rowBytes >= width * bytesPerPixel;
}

int bytesPerPixel(FrameScaler::Layout layout) {
    switch (layout) {
    case FrameScaler::Layout::YUYV422:
        return 2;
    case FrameScaler::Layout::RGB24:
    case FrameScaler::Layout::BGR24:
        return 3;
    default:
        return 4;
    }
}

} // namespace

FrameScaler::~FrameScaler() {
    reset();
}

void FrameScaler::reset() {
    if (context_) av().sws_freeContext(context_);
    context_ = nullptr;
}

bool FrameScaler::scale(const AVFrame &frame, const Target &target) {
    return run(frame.format, frame.width, frame.height, frame.data, frame.linesize, target);
}

bool FrameScaler::scale(const Picture &source, const Target &target) {
    if (!source.pixels || !fits(source.width, source.height, source.rowBytes, bytesPerPixel(source.layout)))
        return false;
    if (PackedPixelScaler::handles(source.layout, target.layout))
        return PackedPixelScaler::scale(source, target);
    // Upside down is the same rows from the last one up, at a negative stride.
    const std::uint8_t *first = source.upsideDown
                                    ? source.pixels + std::ptrdiff_t(source.height - 1) * source.rowBytes
                                    : source.pixels;
    // For 480 rows of 2560 bytes, reading starts at row 479, 1,226,240 bytes in, and steps back
    // 2560 bytes a row; ptrdiff_t keeps that product from overflowing int.
    const std::uint8_t *planes[4] = {first, nullptr, nullptr, nullptr};
    const int strides[4] = {source.upsideDown ? -source.rowBytes : source.rowBytes, 0, 0, 0};
    return run(formatOf(source.layout), source.width, source.height, planes, strides, target);
}

bool FrameScaler::run(int format, int width, int height, const std::uint8_t *const planes[],
                      const int strides[], const Target &target) {
    // The load check guards av() for callers that never loaded the libraries, since scale(Picture)
    // may be the first use.
    if (!CodecLibraries::load() || width <= 0 || height <= 0 || !target.pixels ||
        !fits(target.width, target.height, target.rowBytes, bytesPerPixel(target.layout)))
        return false;
    // The fastest filter: camera pictures are mostly converted at their own size or halved.
    context_ =
        av().sws_getCachedContext(context_, width, height, AVPixelFormat(format), target.width, target.height,
                                  formatOf(target.layout), SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
    if (!context_) return false;
    std::uint8_t *targetPlanes[4] = {target.pixels, nullptr, nullptr, nullptr};
    const int targetStrides[4] = {target.rowBytes, 0, 0, 0};
    // sws_scale gives the height of the rows it wrote, so 0 or less means nothing was converted.
    return av().sws_scale(context_, planes, strides, 0, height, targetPlanes, targetStrides) > 0;
}
