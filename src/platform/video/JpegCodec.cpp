#include "platform/video/JpegCodec.h"

#include <turbojpeg.h>

#include <algorithm>

namespace {
const unsigned char *bytesOf(const QByteArray &data) {
    return reinterpret_cast<const unsigned char *>(data.constData());
}
} // namespace

JpegCodec::~JpegCodec() {
    if (compressor_) tjDestroy(compressor_);
    if (decompressor_) tjDestroy(decompressor_);
}

QByteArray JpegCodec::compress(const std::uint8_t *pixels, int width, int height, int rowBytes, int quality,
                               Reading reading) {
    if (!pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || rowBytes < width * 4)
        return {};
    if (!compressor_) compressor_ = tjInitCompress();
    if (!compressor_) return {};
    unsigned char *output = nullptr;
    unsigned long size = 0;
    // Mirrored: the rows from the last up, and the bytes of red and blue read as each other.
    const bool mirrored = reading == Reading::Mirrored;
    const int failed = tjCompress2(
        compressor_, pixels, width, rowBytes, height, mirrored ? TJPF_ABGR : TJPF_ARGB, &output, &size,
        TJSAMP_420, std::clamp(quality, 1, 100), TJFLAG_FASTDCT | (mirrored ? TJFLAG_BOTTOMUP : 0));
    QByteArray jpeg;
    if (!failed && output && size > 0)
        jpeg = QByteArray(reinterpret_cast<const char *>(output), qsizetype(size));
    tjFree(output);
    return jpeg;
}

QImage JpegCodec::decompress(const QByteArray &jpeg) {
    if (jpeg.isEmpty()) return {};
    if (!decompressor_) decompressor_ = tjInitDecompress();
    if (!decompressor_) return {};
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    if (tjDecompressHeader3(decompressor_, bytesOf(jpeg), static_cast<unsigned long>(jpeg.size()), &width,
                            &height, &subsampling, &colourspace) != 0 ||
        width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return {};
    QImage image(width, height, QImage::Format_RGB888);
    if (image.isNull()) return {};
    if (tjDecompress2(decompressor_, bytesOf(jpeg), static_cast<unsigned long>(jpeg.size()), image.bits(),
                      width, int(image.bytesPerLine()), height, TJPF_RGB, TJFLAG_FASTDCT) != 0 &&
        tjGetErrorCode(decompressor_) == TJERR_FATAL)
        return {};
    return image;
}
