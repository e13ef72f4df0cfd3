// Pictures from outside are judged by the size their header gives before anything is decoded.
#include "platform/PictureReader.h"

#include "support/HostilePictures.h"
#include "support/ProcessMemory.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace hostilepictures;

namespace {
// Writes in memory with Qt's own encoder. A format Qt cannot write gives an empty array, which the
// reader then sees as no picture.
QByteArray encoded(const QImage &picture, const char *format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return QImageWriter(&buffer, format).write(picture) ? bytes : QByteArray();
}

// Qt writes no GIF: one pixel, by hand.
const QByteArray kOnePixelGIF("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00"
                              "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                              43);

// A PNG of 8 x 8 whose header, its checksum made good, says it is side x side.
QByteArray pngClaiming(quint32 side) {
    QByteArray png = encoded(QImage(8, 8, QImage::Format_RGB32), "png");
    // The signature (8 bytes), the header's length (4) and type (4), then width and height.
    for (const int at : {16, 20})
        qToBigEndian(side, png.data() + at);
    // The checksum covers the chunk's type and data, 4 + 13 bytes starting at offset 12. It sits
    // right after them, at 12 + 17 = 29. Rewriting it keeps the file well formed, so the only
    // thing wrong with it is the size it claims.
    const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(png.constData() + 12), 17));
    qToBigEndian(crc, png.data() + 29);
    return png;
}

QImage plain(QSize size, Qt::GlobalColor colour) {
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(colour);
    return picture;
}
} // namespace

TEST(PictureReader, TakesOnlyWhatItsBoundsAllow) {
    const QByteArray frame = jpegOf(plain({320, 240}, Qt::green));
    const QByteArray small = jpegOf(plain({160, 120}, Qt::green));
    // Keeping two thirds of the bytes cuts the JPEG short. Video bounds refuse the result, while
    // message bounds keep what does decode.
    const QByteArray cut = frame.left(frame.size() * 2 / 3); // the decoder says it ends too soon
    const PictureReader::Bounds video = PictureReader::videoFrame();
    // Video frames take only 320 x 240 or 160 x 120. Message pictures take JPEG only; a 1600 x
    // 1200 picture comes back at 400 x 300, a quarter of each side, not at the 320 x 240 given.
    // Profile pictures take PNG, GIF and BMP.
    const PictureReader::Bounds message = PictureReader::still({320, 240}, true);
    const PictureReader::Bounds profile = PictureReader::still({80, 60}, false);
    const PictureReader::Bounds member = PictureReader::memberPicture({160, 120}, {160, 120});
    const struct {
        const char *name;
        QByteArray bytes;
        PictureReader::Bounds bounds;
        QSize decoded; // empty: refused
    } cases[] = {
        {"a frame of 320 x 240", frame, video, {320, 240}},
        {"a frame of 160 x 120", small, video, {160, 120}},
        {"a frame of another size", jpegOf(plain({176, 144}, Qt::green)), video, {}},
        {"a frame claiming 4096 x 4096", jpegClaiming({4096, 4096}), video, {}},
        {"a damaged frame", cut, video, {}},
        {"a damaged message picture: what decodes", cut, message, {320, 240}},
        {"a message picture claiming 5700 x 5600", jpegClaiming({5700, 5600}), message, {}},
        {"a message picture claiming 65500 x 1", jpegClaiming({65500, 1}), message, {}},
        {"a large message picture, shrunk while decoding",
         jpegOf(noise({1600, 1200}, 1)),
         message,
         {400, 300}},
        {"a message picture of PNG", encoded(plain({32, 24}, Qt::red), "png"), message, {}},
        {"a profile picture of PNG", encoded(plain({32, 24}, Qt::red), "png"), profile, {32, 24}},
        {"a profile picture of GIF", kOnePixelGIF, profile, {1, 1}},
        {"a profile picture of BMP", encoded(plain({32, 24}, Qt::red), "bmp"), profile, {32, 24}},
        {"a PNG claiming 30000 x 30000", pngClaiming(30000), profile, {}},
        {"an SVG", "<svg xmlns='http://www.w3.org/2000/svg' width='9000' height='9000'/>", profile, {}},
        {"a member picture", small, member, {160, 120}},
        {"a member picture made twice as large, shrunk while decoding", frame, member, {160, 120}},
        {"a member picture larger than that", jpegOf(plain({400, 300}, Qt::green)), member, {}},
        {"a member picture claiming 2048 x 2048", jpegClaiming({2048, 2048}), member, {}},
        {"a member picture of PNG claiming 30000 x 30000", pngClaiming(30000), member, {}},
        {"no picture", "no picture at all", profile, {}},
        {"nothing", QByteArray(), profile, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A null picture is compared as an empty size, which is how the table marks a refusal.
        const QImage picture = PictureReader::decode(c.bytes, c.bounds);
        EXPECT_EQ(picture.isNull() ? QSize() : picture.size(), c.decoded);
    }
}

// A picture whose header claims an outsize picture costs nothing like the picture it claims.
TEST(PictureReader, AnOutsizeClaimIsRefusedBeforeAnythingIsSetAside) {
    const QByteArray claim = jpegClaiming({4096, 4096});
    // The claim stays under 1 KB, while a decoded 4096 x 4096 picture at four bytes a pixel would
    // take 64 MiB.
    ASSERT_LT(claim.size(), 1024);
    processmemory::resetPeak();
    const qint64 start = processmemory::residentBytes();
    PictureReader frames(PictureReader::videoFrame());
    for (int i = 0; i < 50; ++i) {
        // Fifty rounds through both the frame reader and the still decoder: if any allocation
        // followed the claimed size, the peak would pass the limit below.
        EXPECT_TRUE(frames.read(claim).isNull());
        EXPECT_TRUE(PictureReader::decode(claim, PictureReader::still({320, 240}, true)).isNull());
    }
    // The memory is checked only where the process's memory can be read; elsewhere only the
    // refusals are checked. The limit is 8 << 20, which is 8 MiB.
    if (processmemory::available()) {
        EXPECT_LT(processmemory::peakResidentBytes() - start, 8 << 20);
    }
}

// A frame that decodes is the picture as it was: green stays green.
TEST(PictureReader, AFrameDecodesToItsPicture) {
    const QImage picture =
        PictureReader(PictureReader::videoFrame()).read(jpegOf(plain({320, 240}, Qt::green)));
    ASSERT_EQ(picture.size(), QSize(320, 240));
    // The thresholds leave room for JPEG's lossy drift while still telling green from red.
    EXPECT_GT(picture.pixelColor(160, 120).green(), 200);
    EXPECT_LT(picture.pixelColor(160, 120).red(), 60);
}
