/*
 * Decodes outside pictures after checking the size their header claims. read sends JPEG bytes to
 * the JpegCodec and other bytes to a QImageReader, and both paths pass the size through admits
 * before decoding. A reader owns a refusal count that is read and written without a lock. The
 * count of pictures read is a process-wide atomic.
 */
#include "platform/PictureReader.h"

#include "platform/Log.h"

#include <QBuffer>
#include <QImageReader>

namespace {
const QString kLogPrefix = QStringLiteral("[Picture]");

bool isJPEG(const QByteArray &bytes) {
    // Only the first three bytes are tested; what follows is left to the codec.
    return bytes.startsWith("\xFF\xD8\xFF");
}

// The formats a picture from outside may have besides JPEG; none of the others is ever sent.
bool isTakenFormat(const QByteArray &format) {
    return format == "png" || format == "gif" || format == "bmp";
}
} // namespace

std::atomic<quint64> PictureReader::s_read{0};

PictureReader::Bounds PictureReader::videoFrame() {
    // The listed sizes make admits look at nothing else, and shownAt is left empty, so a frame is
    // decoded at full size.
    return {{QSize(320, 240), QSize(160, 120)}, QSize(), true, true, QSize()};
}

PictureReader::Bounds PictureReader::still(QSize shownAt, bool jpegOnly) {
    return {{}, shownAt, jpegOnly, false, QSize()};
}

PictureReader::Bounds PictureReader::memberPicture(QSize madeAt, QSize shownAt) {
    Bounds bounds = still(shownAt, false);
    // For example, madeAt 256 x 256 gives a largest of 512 x 512, so a picture 513 wide is
    // refused.
    bounds.largest = madeAt * 2;
    return bounds;
}

PictureReader::PictureReader(Bounds bounds)
    : bounds_(std::move(bounds)) {}

QImage PictureReader::decode(const QByteArray &bytes, const Bounds &bounds) {
    return PictureReader(bounds).read(bytes);
}

bool PictureReader::admits(QSize size) const {
    // A list of sizes takes the place of every other bound: only an exact match passes.
    if (!bounds_.sizes.isEmpty()) return bounds_.sizes.contains(size);
    if (!bounds_.largest.isEmpty() &&
        (size.width() > bounds_.largest.width() || size.height() > bounds_.largest.height()))
        return false;
    // A header size of zero or below, such as an invalid QSize, fails here. A picture of 2048 x
    // 2048 is exactly kMaxPixels and passes, and one more row does not. The product is taken in 64
    // bits.
    return size.width() > 0 && size.height() > 0 && size.width() <= kMaxSide && size.height() <= kMaxSide &&
           qint64(size.width()) * size.height() <= kMaxPixels;
}

// A sender that repeats such a picture is logged now and then, not for every picture.
void PictureReader::noteRefused(QSize size) {
    ++refused_;
    // refused_ is per reader, so it counts for one sender's stream only when that stream has its
    // own reader. The log gets the 1st, 100th and 200th refusal.
    if (refused_ == 1 || refused_ % 100 == 0)
        Log::line(kLogPrefix, QStringLiteral("refused a picture of %1 x %2 (%3 so far)")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(refused_));
}

QImage PictureReader::read(const QByteArray &bytes) {
    if (bytes.isEmpty()) return {};
    // The count is taken before the format and size checks, so refused pictures count too.
    s_read.fetch_add(1, std::memory_order_relaxed);
    if (isJPEG(bytes)) return readJPEG(bytes);
    return bounds_.jpegOnly ? QImage() : readOther(bytes);
}

QImage PictureReader::readJPEG(const QByteArray &bytes) {
    const std::optional<QSize> size = codec_.imageSize(bytes);
    // No size means the header could not be read, and nothing is decoded.
    if (!size) return {};
    if (!admits(*size)) {
        noteRefused(*size);
        return {};
    }
    return codec_.decompress(bytes, {bounds_.shownAt, bounds_.refuseDamaged});
}

QImage PictureReader::readOther(const QByteArray &bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is found from the bytes, and the reader is then held to that format alone.
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (!isTakenFormat(format)) return {};
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    // A second guard beside the size check: the reader itself refuses more than this.
    reader.setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)) + 1);
    const QSize size = reader.size();
    if (!admits(size)) {
        // A header the reader cannot size is refused without a log line.
        if (size.isValid()) noteRefused(size);
        return {};
    }
    QImage image = reader.read();
    if (!image.isNull() && image.size() != size) return {}; // a frame of another size than the header said
    return image;
}
