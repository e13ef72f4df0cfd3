#include "platform/JPEGLimitEncoder.h"

#include "platform/ImageConversions.h"

#include <QBuffer>
#include <QImageWriter>

QList<int> JPEGLimitEncoder::qualities() {
    // Lowered in single precision while not below 0, as the service's own clients do: 0.1 less than 0.1
    // falls just under 0, so quality 0 is never tried.
    QList<int> list;
    for (float quality = 0.9f; quality >= 0.0f; quality -= 0.1f)
        list << int(quality * 100.0f + 0.5f);
    return list;
}

std::optional<JPEGLimitEncoder::Result> JPEGLimitEncoder::encode(const QImage &picture, QSize size,
                                                                 qsizetype limit) {
    const QImage scaled = imageconversions::scaledImage(picture.convertToFormat(QImage::Format_RGB32), size);
    if (scaled.isNull()) return std::nullopt;
    for (const int quality : qualities()) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(quality);
        if (!writer.write(scaled)) return std::nullopt;
        if (bytes.size() <= limit) return Result{bytes, quality};
    }
    return std::nullopt;
}
