#pragma once

// Pictures as a hostile peer, relay node or server sends them: a few hundred bytes whose header claims
// an outsize picture, and large pictures of noise that compress badly.

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageWriter>
#include <QRandomGenerator>
#include <QSize>

namespace hostilepictures {

inline QByteArray jpegOf(const QImage &picture, int quality = 75) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    return writer.write(picture) ? bytes : QByteArray();
}

// A JPEG of a few hundred bytes whose frame header says it is a picture of the given size.
inline QByteArray jpegClaiming(QSize size) {
    QImage tiny(16, 16, QImage::Format_RGB32);
    tiny.fill(Qt::gray);
    QByteArray bytes = jpegOf(tiny);
    // The baseline frame header: marker, length (2), precision (1), height (2), width (2).
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0) return {};
    bytes[frame + 5] = char(size.height() >> 8);
    bytes[frame + 6] = char(size.height() & 0xFF);
    bytes[frame + 7] = char(size.width() >> 8);
    bytes[frame + 8] = char(size.width() & 0xFF);
    return bytes;
}

// A picture of noise: as large as a JPEG of that size gets.
inline QImage noise(QSize size, quint32 seed) {
    QImage picture(size, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < size.height(); ++y) {
        auto *line = reinterpret_cast<quint32 *>(picture.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = random.generate() | 0xFF000000u;
    }
    return picture;
}

} // namespace hostilepictures
