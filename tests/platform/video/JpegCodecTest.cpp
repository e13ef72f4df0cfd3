// JPEG pictures made with libjpeg-turbo, read back by djpeg and by the codec itself.
#include "platform/video/JpegCodec.h"
#include "VideoTools.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace videotools;

namespace {
// The moving picture as alpha, red, green, blue.
std::vector<std::uint8_t> argbPicture(int width, int height) {
    // Each 3-byte RGB pixel becomes 4 bytes with an opaque alpha first: pixel 2 at i = 6 lands at
    // j = 8 for alpha and j = 9 to 11 for colour.
    const auto rgb = movingPicture(3, width, height);
    std::vector<std::uint8_t> argb(std::size_t(width) * std::size_t(height) * 4);
    for (std::size_t i = 0, j = 0; i < rgb.size(); i += 3, j += 4) {
        argb[j] = 255;
        std::copy_n(&rgb[i], 3, &argb[j + 1]);
    }
    return argb;
}
} // namespace

TEST(JpegCodec, DjpegAndTheCodecReadWhatItWrote) {
    const auto argb = argbPicture(160, 120);
    JpegCodec codec;
    // Arguments are pixels, width, height, row stride in bytes (160 * 4 = 640) and quality.
    const QByteArray jpeg = codec.compress(argb.data(), 160, 120, 160 * 4, 90);
    ASSERT_FALSE(jpeg.isEmpty());
    QTemporaryDir folder;
    ASSERT_TRUE(writeFile(folder.filePath(QStringLiteral("frame.jpg")), jpeg));
    bool ok = false;
    // djpeg -pnm writes a binary PPM to standard output, which run returns.
    const QByteArray ppm = run(QStringLiteral("djpeg"),
                               {QStringLiteral("-pnm"), folder.filePath(QStringLiteral("frame.jpg"))}, &ok);
    ASSERT_TRUE(ok);
    const QImage read = QImage::fromData(ppm, "PPM").convertToFormat(QImage::Format_RGB888);
    ASSERT_EQ(read.size(), QSize(160, 120));
    const QImage ours = codec.decompress(jpeg);
    ASSERT_EQ(ours.size(), QSize(160, 120));
    const auto expected = movingPicture(3, 160, 120);
    // Both decodings are held to a mean per-byte difference under 12 from the RGB source, a margin
    // for JPEG's loss at quality 90.
    for (const QImage &picture : {read, ours})
        for (int y = 0; y < 120; ++y)
            EXPECT_LT(meanDifference(picture.constScanLine(y), &expected[std::size_t(y) * 160 * 3], 160 * 3),
                      12)
                << "row " << y;
}

TEST(JpegCodec, RefusesWhatIsNoPictureOrTooLarge) {
    JpegCodec codec;
    const auto argb = argbPicture(64, 48);
    const QByteArray jpeg = codec.compress(argb.data(), 64, 48, 64 * 4, 50);
    ASSERT_FALSE(jpeg.isEmpty());
    // A frame header claiming 65535 by 65535 pixels: nothing is set aside for it.
    QByteArray huge = jpeg;
    // After the FF C0 marker come a 2-byte length and a 1-byte precision, so bytes 5 to 8 are the
    // height and width.
    const qsizetype sof = huge.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    huge[sof + 5] = '\xFF';
    huge[sof + 6] = '\xFF';
    huge[sof + 7] = '\xFF';
    huge[sof + 8] = '\xFF';
    for (const QByteArray &bad : {QByteArray(), QByteArray("not a picture"), jpeg.left(20), huge})
        EXPECT_TRUE(codec.decompress(bad).isNull());
    EXPECT_TRUE(codec.compress(nullptr, 64, 48, 256, 50).isEmpty());
    // A stride of 100 bytes is under the 64 * 4 = 256 bytes a row needs.
    EXPECT_TRUE(codec.compress(argb.data(), 64, 48, 100, 50).isEmpty()) << "rows shorter than the width";
    // Lower quality, fewer bytes.
    EXPECT_LT(codec.compress(argb.data(), 64, 48, 64 * 4, 10).size(), jpeg.size());
}
