// The JPEG frame helpers: the size walker, the mirror, the scaled copy and the compressor.
#include "videochat/JPEGFrames.h"
#include "../media/FrameFixture.h"
#include "platform/video/FrameScaler.h"
#include "platform/video/JpegCodec.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each int becomes one byte through char(v), so only its low eight bits survive; frameHeader
// relies on this when it passes height >> 8 and height & 0xFF as the two halves of a big-endian
// value.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray data;
    for (const int v : values)
        data.append(char(v));
    return data;
}

// A frame header segment (SOFn) of the given height and width.
QByteArray frameHeader(int marker, int height, int width) {
    // The segment is the marker, a length of 0x0011 (17, counting the length bytes themselves),
    // precision 8, big-endian height and width, a component count of 3 and nine 0x01 bytes of
    // component data: 2 + 17 = 19 bytes in all. A height of 120 becomes 0x00 0x78.
    return bytes(
               {0xFF, marker, 0x00, 0x11, 0x08, height >> 8, height & 0xFF, width >> 8, width & 0xFF, 0x03}) +
           QByteArray(9, '\x01');
}

} // namespace

// Every input without a usable frame header must give the fallback 320 x 240, including a length
// of 0xFFFF that reaches far past the data, a length of 1 that is shorter than its own two bytes,
// and 100000 bytes of nothing but 0xFF.
TEST(JPEGFrames, TheSizeWalkerReadsTheFirstFrameHeaderAndNeverRunsPastTheData) {
    const QByteArray soi = bytes({0xFF, 0xD8});
    const QByteArray app0 = bytes({0xFF, 0xE0, 0x00, 0x06}) + "JFIF";
    // The explicit size of 8 keeps the two embedded zero bytes. The length 0x000A covers its own
    // two bytes plus these eight, so the walker has to skip this segment by its length to reach
    // the JFIF one.
    const QByteArray exif = bytes({0xFF, 0xE1, 0x00, 0x0A}) + QByteArray("Exif\0\0MM", 8); // EXIF before JFIF
    // The scan's entropy data holds a stuffed 0xFF 0x00 and a restart marker 0xFF 0xD0, and no
    // frame header follows it in the cases that use it, so the walker must not take any of these
    // bytes for a frame header.
    const QByteArray scan =
        bytes({0xFF, 0xDA, 0x00, 0x04, 0x01, 0x00, 0x12, 0xFF, 0x00, 0x34, 0xFF, 0xD0, 0x56});
    const QByteArray eoi = bytes({0xFF, 0xD9});
    const QSizeF fallback(320, 240);
    const struct {
        const char *name;
        QByteArray data;
        QSizeF size;
    } cases[] = {
        {"baseline", soi + app0 + frameHeader(0xC0, 120, 160) + scan + eoi, {160, 120}},
        {"progressive", soi + app0 + frameHeader(0xC2, 240, 320) + scan + eoi, {320, 240}},
        {"EXIF first", soi + exif + app0 + frameHeader(0xC0, 48, 64) + eoi, {64, 48}},
        {"fill bytes before a marker", soi + bytes({0xFF, 0xFF, 0xFF}) + frameHeader(0xC1, 10, 20), {20, 10}},
        {"no frame header", soi + app0 + scan + eoi, fallback},
        {"a frame header after the end of image", soi + eoi + frameHeader(0xC0, 10, 20), fallback},
        {"a define-huffman-table marker is no frame header", soi + frameHeader(0xC4, 10, 20), fallback},
        {"zero width", soi + frameHeader(0xC0, 10, 0), fallback},
        {"truncated in the frame header", (soi + frameHeader(0xC0, 10, 20)).left(8), fallback},
        {"truncated in a length", soi + bytes({0xFF, 0xE0, 0x00}), fallback},
        {"a huge length", soi + bytes({0xFF, 0xE0, 0xFF, 0xFF}) + frameHeader(0xC0, 10, 20), fallback},
        {"a length shorter than itself", soi + bytes({0xFF, 0xE0, 0x00, 0x01}) + frameHeader(0xC0, 10, 20),
         fallback},
        {"only fill bytes", QByteArray(100000, '\xFF'), fallback},
        {"empty", QByteArray(), fallback},
        {"a real frame",
         JpegCodec().compress(FrameFixture(Qt::green, 176, 144).bytes.data(), 176, 144, 176 * 4, 50),
         {176, 144}},
    };
    // The result is compared as a QSizeF, and the case name is printed when it differs.
    for (const auto &c : cases)
        EXPECT_EQ(GetJPEGImageSize(c.data), c.size) << c.name;
}

// The compressor's scale is the float times 1024, so 0.25 gives 256. The turbo mapping is pinned
// at its two ends, 30 for 0 and 90 for 1024, and is only shown to rise between 0 and 256.
TEST(JPEGFrames, QualitiesMapOntoTheCompressorsScaleAndOntoLibjpegTurbos) {
    EXPECT_EQ(JPEGCompressorQuality(0.0f), 0);
    EXPECT_EQ(JPEGCompressorQuality(0.25f), 256);
    EXPECT_EQ(JPEGCompressorQuality(1.0f), 1024);
    EXPECT_EQ(TurboJPEGQuality(0), 30);
    EXPECT_EQ(TurboJPEGQuality(1024), 90);
    EXPECT_LT(TurboJPEGQuality(0), TurboJPEGQuality(256));
}

TEST(JPEGFrames, MirroringTurnsThePictureAndExchangesRedAndBlue) {
    PixelBuffer picture(2, 4, PixelBuffer::Format::ARGB32);
    ASSERT_TRUE(picture.isValid());
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) {
            // Rows are addressed through bytesPerRow rather than width times four, so any padding
            // at the end of a row is respected.
            std::uint8_t *p = picture.baseAddress() + y * picture.bytesPerRow() + x * 4;
            p[0] = 255;
            // Red encodes where the pixel came from: row 3, column 0 gives 30. Blue is 200 plus
            // the row, so row 3 gives 203.
            p[1] = std::uint8_t(10 * y + x); // red
            p[2] = 100;
            p[3] = std::uint8_t(200 + y); // blue
        }
    // One mirror flips the rows, swaps bytes 1 and 3 and leaves byte 0 at zero. The top-left pixel
    // then holds the former bottom-left pixel's blue 203 as red and its red 30 as blue.
    VertMirrorGWorld(picture);
    const std::uint8_t *top = picture.baseAddress();
    EXPECT_EQ(top[0], 0);
    EXPECT_EQ(top[1], 203) << "the bottom row's blue, now red";
    EXPECT_EQ(top[3], 30);
    // A second mirror restores the rows and the red/blue order: the top-left pixel gets red 0 and
    // blue 200 back. Byte 0 stays at the zero the first mirror left.
    VertMirrorGWorld(picture);
    EXPECT_EQ(picture.baseAddress()[1], 0);
    EXPECT_EQ(picture.baseAddress()[3], 200);
    EXPECT_EQ(picture.baseAddress()[0], 0) << "all but the alpha comes back";
}

TEST(JPEGFrames, DjpegReadsAFrameUpsideDownWithRedAndBlueExchanged) {
    // The top half red, the bottom half green, a blue square top left.
    FrameFixture camera(Qt::red);
    // Byte 1 (red) is cleared and byte 2 (green) is filled, so rows 120 to 239 turn green.
    for (int y = 120; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            std::uint8_t *p = camera.surface.pixel(x, y);
            p[1] = 0;
            p[2] = 255;
        }
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) {
            std::uint8_t *p = camera.surface.pixel(x, y);
            p[1] = 0;
            p[3] = 255;
        }
    FrameScaler scaler;
    // Scaled to the size of a frame in a call of three.
    auto copy =
        ConvertGWorld(camera.surface, camera.surface.bounds, nullptr, FrameRect::ofSize(160, 120), scaler);
    ASSERT_TRUE(copy);
    JpegCodec codec;
    const QByteArray jpeg = JPEG_Compress(copy.get(), FrameRect::ofSize(160, 120), 0.25f, true, codec);
    ASSERT_FALSE(jpeg.isEmpty());
    // Byte 3 of the top-left pixel is the blue square's blue again, so JPEG_Compress left the copy
    // in its original orientation and channel order.
    EXPECT_GT(copy->baseAddress()[3], 230) << "the picture is mirrored back afterwards";
    EXPECT_LT(copy->baseAddress()[1], 30);

    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("frame.jpg")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(jpeg) == jpeg.size());
    file.close();
    QProcess djpeg;
    // djpeg -pnm writes the decoded image to standard output, which QImage then reads as PPM.
    djpeg.start(QStringLiteral("djpeg"), {QStringLiteral("-pnm"), file.fileName()});
    ASSERT_TRUE(djpeg.waitForFinished(30000) && djpeg.exitCode() == 0);
    const QImage read = QImage::fromData(djpeg.readAllStandardOutput(), "PPM");
    ASSERT_EQ(read.size(), QSize(160, 120));
    // Each channel may be off by up to 59, because JPEG at quality 0.25 smears colours.
    const auto near = [](QColor c, int r, int g, int b) {
        return std::abs(c.red() - r) < 60 && std::abs(c.green() - g) < 60 && std::abs(c.blue() - b) < 60;
    };
    EXPECT_TRUE(near(read.pixelColor(80, 20), 0, 255, 0)) << "green, once at the bottom, is on top";
    EXPECT_TRUE(near(read.pixelColor(80, 100), 0, 0, 255)) << "red, once on top, is at the bottom and blue";
    // The scaled square covers rows 0..19; flipped in 120 rows it covers rows 100..119, so (8,
    // 112) lies inside it.
    EXPECT_TRUE(near(read.pixelColor(8, 112), 255, 0, 0)) << "the blue square, bottom left and red";
}

TEST(JPEGFrames, FramesAtTheLowestQualityStayWithinWhatTheLinkLetsThrough) {
    // The stand-in camera's test pattern, busier than most rooms, from the ffmpeg command line.
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=320x240:rate=15"), QStringLiteral("-frames:v"),
                  QStringLiteral("1"), QStringLiteral("-pix_fmt"), QStringLiteral("argb"),
                  QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-")});
    // If ffmpeg is missing or exits with an error, the test stops here rather than compressing an
    // empty pattern.
    ASSERT_TRUE(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
    QByteArray pattern = ffmpeg.readAllStandardOutput();
    // One raw ARGB frame is exactly 320 * 240 * 4 = 307200 bytes; anything else means ffmpeg wrote
    // something other than a single frame.
    ASSERT_EQ(pattern.size(), 320 * 240 * 4);
    const Surface camera{reinterpret_cast<std::uint8_t *>(pattern.data()), 320 * 4,
                         FrameRect::ofSize(320, 240)};
    FrameScaler scaler;
    JpegCodec codec;
    auto full = ConvertGWorld(camera, camera.bounds, nullptr, FrameRect::ofSize(320, 240), scaler);
    auto small = ConvertGWorld(camera, camera.bounds, nullptr, FrameRect::ofSize(160, 120), scaler);
    ASSERT_TRUE(full && small);
    // Below the 6144 bytes queued from which the link holds frames back; three small ones fit in two
    // of its 8192-byte socket buffers.
    EXPECT_LE(JPEG_Compress(full.get(), FrameRect::ofSize(320, 240), 0.0f, true, codec).size(), 6144);
    // Three frames of at most 4096 bytes make 12288, which is under the 16384 of two socket
    // buffers.
    EXPECT_LE(JPEG_Compress(small.get(), FrameRect::ofSize(160, 120), 0.25f, true, codec).size(), 4096);
    // A null picture gives an empty result rather than a crash or a partial JPEG.
    EXPECT_TRUE(JPEG_Compress(nullptr, FrameRect::ofSize(10, 10), 0, true, codec).isEmpty());
    // Whichever order fromEdges takes, one span of this rectangle runs from 400 to 410, which lies
    // past both 320 and 240. A rectangle outside the picture therefore also gives an empty result.
    EXPECT_TRUE(
        JPEG_Compress(full.get(), FrameRect::fromEdges(300, 400, 310, 410), 0, true, codec).isEmpty());
}
