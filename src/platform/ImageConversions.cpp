/*
 * Makes pixel-level copies of QImages: a red/blue swap with the rows reversed, an 8-bit grey copy,
 * and an exact-size scale. layoutOf maps each QImage format to its sample layout; formats it does
 * not know, such as palette or packed low-depth ones, are first widened by withEightBitSamples to
 * 8-bit RGB or RGBA. The two pixel loops then see only interleaved 8-bit bytes in R, G, B(, A)
 * order. Layouts they cannot handle are logged and answered with a null image.
 */
#include "platform/ImageConversions.h"

#include "platform/Log.h"

#include <cstring>

namespace imageconversions {
namespace {

// How a picture's pixels look as samples: bits per sample, samples per pixel, alpha.
struct SampleLayout {
    int bitsPerSample = 8;
    // Zero samples marks a format layoutOf does not know.
    int samples = 0;
    bool alpha = false;
};

SampleLayout layoutOf(QImage::Format format) {
    switch (format) {
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
    // RGB32 and RGBX8888 carry a fourth byte of padding, so they count as three samples without
    // alpha.
    case QImage::Format_RGB32:
    case QImage::Format_RGBX8888:
        return {8, 3, false};
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        return {8, 4, true};
    case QImage::Format_Grayscale8:
        return {8, 1, false};
    case QImage::Format_Alpha8:
        return {8, 1, true};
    case QImage::Format_Grayscale16:
        return {16, 1, false};
    case QImage::Format_RGBX64:
    case QImage::Format_RGBX16FPx4:
        return {16, 3, false};
    case QImage::Format_RGBA64:
    case QImage::Format_RGBA64_Premultiplied:
    case QImage::Format_RGBA16FPx4:
    case QImage::Format_RGBA16FPx4_Premultiplied:
        return {16, 4, true};
    case QImage::Format_RGBX32FPx4:
        return {32, 3, false};
    case QImage::Format_RGBA32FPx4:
    case QImage::Format_RGBA32FPx4_Premultiplied:
        return {32, 4, true};
    // Unknown formats get zero samples, which makes withEightBitSamples convert them.
    default:
        return {0, 0, false};
    }
}

// Palette and packed low-depth pictures are read as the 8-bit RGB(A) they decode to.
QImage withEightBitSamples(const QImage &image) {
    // Known formats pass through unchanged, including 16- and 32-bit ones, which the callers then
    // refuse by their bits per sample.
    if (layoutOf(image.format()).samples != 0) return image;
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
}

} // namespace

QImage flippedColorspace(const QImage &image) {
    if (image.isNull()) return QImage();
    const QImage source = withEightBitSamples(image);
    const SampleLayout layout = layoutOf(source.format());
    // Only the 16- and 32-bit layouts reach this; Format_RGBA64, for example, gives 16, a log line
    // and a null image.
    if (layout.bitsPerSample != 8) {
        Log::line(QStringLiteral("unable to flip color space in image using %1 bits per sample")
                      .arg(layout.bitsPerSample));
        return QImage();
    }
    // Among 8-bit layouts only Grayscale8 and Alpha8, with one sample each, fail this.
    if (layout.samples != (layout.alpha ? 4 : 3)) {
        Log::line(QStringLiteral("unable to flip color space for image with %1 samples, %2 alpha")
                      .arg(layout.samples)
                      .arg(layout.alpha ? QStringLiteral("with") : QStringLiteral("without")));
        return QImage();
    }
    // Samples in R, G, B(, A) byte order; swapping red and blue keeps premultiplied data valid.
    const QImage::Format interleaved = !layout.alpha ? QImage::Format_RGB888
                                       : source.format() == QImage::Format_ARGB32_Premultiplied ||
                                               source.format() == QImage::Format_RGBA8888_Premultiplied
                                           ? QImage::Format_RGBA8888_Premultiplied
                                           : QImage::Format_RGBA8888;
    const QImage rgb = source.convertToFormat(interleaved);
    QImage out(rgb.size(), interleaved);
    if (out.isNull()) return QImage();
    const int samples = layout.samples;
    const int height = rgb.height();
    for (int y = 0; y < height; ++y) {
        // Output row y takes input row height - 1 - y, so the first row out is the last row in.
        const uchar *from = rgb.constScanLine(height - 1 - y);
        uchar *to = out.scanLine(y);
        // The pointers step by samples per pixel within a row; scanLine takes care of any row
        // padding.
        for (int x = 0; x < rgb.width(); ++x, from += samples, to += samples) {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            if (samples == 4) to[3] = from[3];
        }
    }
    // Dots-per-metre come from the caller's image, not from the converted copy.
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    return out;
}

QImage grayscale(const QImage &image) {
    if (image.isNull()) return QImage();
    const QImage source = withEightBitSamples(image);
    const SampleLayout layout = layoutOf(source.format());
    if (layout.bitsPerSample != 8) {
        Log::line(QStringLiteral("unable to flip color space in image using %1 bits per sample")
                      .arg(layout.bitsPerSample));
        return QImage();
    }
    // One-sample sources need no averaging and are converted straight to Grayscale8.
    if (layout.samples == 1) return source.convertToFormat(QImage::Format_Grayscale8);
    // Grey in all three channels of an RGBA copy when there is alpha: QImage has no grey-and-alpha form.
    const QImage rgb = source.convertToFormat(layout.alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    // With alpha the output is RGBA with equal colour bytes, four per pixel; without it, one grey
    // byte per pixel.
    QImage out(rgb.size(), layout.alpha ? QImage::Format_RGBA8888 : QImage::Format_Grayscale8);
    if (out.isNull()) return QImage();
    const int samples = layout.alpha ? 4 : 3;
    for (int y = 0; y < rgb.height(); ++y) {
        const uchar *from = rgb.constScanLine(y);
        uchar *to = out.scanLine(y);
        for (int x = 0; x < rgb.width(); ++x, from += samples) {
            // Integer mean of the three colour bytes: (255, 128, 0) sums to 383 and gives 127; the
            // sum never passes 765.
            const auto grey = uchar((from[0] + from[1] + from[2]) / 3);
            if (layout.alpha) {
                to[0] = to[1] = to[2] = grey;
                to[3] = from[3];
                to += 4;
            } else {
                *to++ = grey;
            }
        }
    }
    return out;
}

QImage scaledImage(const QImage &image, const QSize &size) {
    // A null picture or an empty target size gives a null image rather than a scaled one.
    if (image.isNull() || size.isEmpty()) return QImage();
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace imageconversions
