/*
 * Wraps TurboJPEG handles that are made on first use and destroyed with the object. compress
 * encodes 32-bit pixels at 4:2:0 and copies the encoder's buffer into a QByteArray. decompress
 * reads the header through imageSize, which also makes the decompressor it relies on. It then
 * rejects sides over kMaxSide, picks a decoder scaling with decodedSize, and decodes into an
 * RGB888 QImage.
 */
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
    // Rows are read as 4 bytes a pixel, so each must span at least width * 4 bytes.
    if (!pixels || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || rowBytes < width * 4)
        return {};
    if (!compressor_) compressor_ = tjInitCompress();
    if (!compressor_) return {};
    unsigned char *output = nullptr;
    unsigned long size = 0;
    // Mirrored: the rows from the last up, and the bytes of red and blue read as each other.
    const bool mirrored = reading == Reading::Mirrored;
    // Quality is clamped, so 0 encodes at 1 and 150 at 100.
    const int failed = tjCompress2(
        compressor_, pixels, width, rowBytes, height, mirrored ? TJPF_ABGR : TJPF_ARGB, &output, &size,
        TJSAMP_420, std::clamp(quality, 1, 100), TJFLAG_FASTDCT | (mirrored ? TJFLAG_BOTTOMUP : 0));
    QByteArray jpeg;
    if (!failed && output && size > 0)
        jpeg = QByteArray(reinterpret_cast<const char *>(output), qsizetype(size));
    // The encoder's buffer is freed in every case, after its bytes were copied.
    tjFree(output);
    return jpeg;
}

bool JpegCodec::makeDecompressor() {
    if (!decompressor_) decompressor_ = tjInitDecompress();
    return decompressor_ != nullptr;
}

std::optional<QSize> JpegCodec::imageSize(const QByteArray &jpeg) {
    if (jpeg.isEmpty() || !makeDecompressor()) return std::nullopt;
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colourspace = 0;
    // A header cut short answers success without setting the size: it stays 0.
    if (tjDecompressHeader3(decompressor_, bytesOf(jpeg), static_cast<unsigned long>(jpeg.size()), &width,
                            &height, &subsampling, &colourspace) != 0 ||
        width <= 0 || height <= 0)
        return std::nullopt;
    return QSize(width, height);
}

QSize JpegCodec::decodedSize(QSize size, QSize atLeast) {
    if (atLeast.isEmpty()) return size;
    // The scalings that skip work inside the decoder, smallest first; the full size when none fits.
    for (const int denominator : {8, 4, 2}) {
        // Sizes are rounded up: 1920 by 1080 with at least 320 by 180 tries 240 by 135, which is
        // too small, then 480 by 270, which is returned.
        const QSize scaled((size.width() + denominator - 1) / denominator,
                           (size.height() + denominator - 1) / denominator);
        if (scaled.width() >= atLeast.width() && scaled.height() >= atLeast.height()) return scaled;
    }
    return size;
}

QImage JpegCodec::decompress(const QByteArray &jpeg) {
    return decompress(jpeg, Decoding{});
}

QImage JpegCodec::decompress(const QByteArray &jpeg, const Decoding &decoding) {
    const std::optional<QSize> full = imageSize(jpeg);
    if (!full || full->width() > kMaxSide || full->height() > kMaxSide) return {};
    const QSize size = decodedSize(*full, decoding.atLeast);
    // Rows are 4-byte aligned, so the decoder is given bytesPerLine: 241 pixels take 723 bytes and
    // a 724-byte row.
    QImage image(size, QImage::Format_RGB888);
    if (image.isNull()) return {};
    // A progressive picture may hold any number of scans; past libjpeg-turbo's limit it is damage.
    int flags = TJFLAG_FASTDCT | TJFLAG_LIMITSCANS;
    if (decoding.refuseDamaged) flags |= TJFLAG_STOPONWARNING;
    // Without refuseDamaged, a non-fatal error keeps the partly decoded picture; with it, any
    // failure gives a null image.
    if (tjDecompress2(decompressor_, bytesOf(jpeg), static_cast<unsigned long>(jpeg.size()), image.bits(),
                      size.width(), int(image.bytesPerLine()), size.height(), TJPF_RGB, flags) != 0 &&
        (decoding.refuseDamaged || tjGetErrorCode(decompressor_) == TJERR_FATAL))
        return {};
    return image;
}
