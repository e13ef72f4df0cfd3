// Pictures from outside as a call's video frames, a quick message's picture and a profile's picture
// are decoded: whatever the bytes, nothing outside the bounds comes out and nothing is set aside for
// the size a header merely claims.

#include "FuzzSupport.h"

#include "platform/PictureReader.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

namespace {
QByteArray encoded(const QImage &picture, const char *format, int quality = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    return writer.write(picture) ? bytes : QByteArray();
}

// Pictures of the sizes the call and the messages use, in the formats that come from outside.
QList<QByteArray> seeds() {
    QImage picture(320, 240, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    QImage progressive = picture.scaled(160, 120);
    QByteArray progressiveJPEG;
    {
        QBuffer buffer(&progressiveJPEG);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.write(progressive);
    }
    return {encoded(picture, "jpeg", 30),
            encoded(picture.scaled(160, 120), "jpeg", 45),
            progressiveJPEG,
            encoded(picture.scaled(80, 60), "png"),
            encoded(picture.scaled(80, 60), "gif"),
            encoded(picture.scaled(16, 12), "bmp")};
}

bool withinBounds(const QImage &picture) {
    return picture.width() <= PictureReader::kMaxSide && picture.height() <= PictureReader::kMaxSide &&
           qint64(picture.width()) * picture.height() <= PictureReader::kMaxPixels;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv);
    fuzzsupport::writeSeeds(seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QByteArray bytes = fuzzsupport::bytes(data, size);
    // One reader for many frames, as the call's decode thread keeps it.
    static PictureReader frames(PictureReader::videoFrame());
    const QImage frame = frames.read(bytes);
    FUZZ_CHECK(frame.isNull() || frame.size() == QSize(320, 240) || frame.size() == QSize(160, 120));

    const QImage message = PictureReader::decode(bytes, PictureReader::still({320, 240}, true));
    FUZZ_CHECK(message.isNull() || withinBounds(message));
    const QImage profile = PictureReader::decode(bytes, PictureReader::still({80, 60}, false));
    FUZZ_CHECK(profile.isNull() || withinBounds(profile));
    return 0;
}
