/*
 * Checks flippedColorspace, grayscale and scaledImage on tiny images where every pixel is known.
 * twoByTwo builds one fixed 2x2 picture and converts it to the format under test. logOf mirrors
 * the program log to stderr while an action runs, so the text of a refusal can be checked.
 * flippedColorspace is expected to swap red and blue and reverse the rows, to keep alpha only
 * where the format has it, and to return a null image with a log line for formats it can't handle.
 */
#include "platform/ImageConversions.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

using namespace imageconversions;

namespace {

// Rows A = (red, green) and B = (blue, a mixed colour), with distinct alphas.
QImage twoByTwo(QImage::Format format) {
    QImage image(2, 2, QImage::Format_RGBA8888);
    image.setPixelColor(0, 0, QColor(255, 0, 0, 255));
    image.setPixelColor(1, 0, QColor(0, 255, 0, 200));
    image.setPixelColor(0, 1, QColor(0, 0, 255, 100));
    image.setPixelColor(1, 1, QColor(10, 20, 30, 255));
    // The picture is drawn in RGBA8888 first so every format starts from the same pixels. Formats
    // without alpha lose the 200 and 100 alphas, which is why the checks depend on c.alpha.
    return image.convertToFormat(format);
}

std::string logOf(const std::function<void()> &action) {
    // Mirroring is turned on only while the capture runs, and turned off again afterwards so later
    // tests run without it.
    Log::setMirrorToStderr(true);
    testing::internal::CaptureStderr();
    action();
    const std::string text = testing::internal::GetCapturedStderr();
    Log::setMirrorToStderr(false);
    return text;
}

} // namespace

TEST(FlippedColorspace, SwapsRedAndBlueAndReversesRows) {
    const struct {
        QImage::Format format;
        bool alpha;
    } cases[] = {
        {QImage::Format_RGB888, false}, {QImage::Format_RGB32, false},  {QImage::Format_RGBA8888, true},
        {QImage::Format_ARGB32, true},  {QImage::Format_BGR888, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.format);
        const QImage flipped = flippedColorspace(twoByTwo(c.format));
        ASSERT_FALSE(flipped.isNull());
        EXPECT_EQ(flipped.size(), QSize(2, 2));
        EXPECT_EQ(flipped.hasAlphaChannel(), c.alpha);
        const int a = c.alpha ? 100 : 255;
        EXPECT_EQ(flipped.pixelColor(0, 0), QColor(255, 0, 0, a)); // was row B's blue
        // Row B's mixed colour (10, 20, 30) moves to the top row and reads back as (30, 20, 10).
        EXPECT_EQ(flipped.pixelColor(1, 0), QColor(30, 20, 10));
        EXPECT_EQ(flipped.pixelColor(0, 1), QColor(0, 0, 255));
        EXPECT_EQ(flipped.pixelColor(1, 1), QColor(0, 255, 0, c.alpha ? 200 : 255));
    }
}

// The indexed picture is read through its colour table. So the second row's palette blue moves to
// the top and becomes red, and the first row's red becomes blue.
TEST(FlippedColorspace, PalettePicturesAreReadAsTheirColours) {
    QImage indexed(1, 2, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(200, 0, 0), qRgb(0, 0, 200)});
    indexed.setPixel(0, 0, 0);
    indexed.setPixel(0, 1, 1);
    const QImage flipped = flippedColorspace(indexed);
    ASSERT_FALSE(flipped.isNull());
    EXPECT_EQ(flipped.pixelColor(0, 0), QColor(200, 0, 0)); // blue row, now first and red
    EXPECT_EQ(flipped.pixelColor(0, 1), QColor(0, 0, 200));
}

TEST(FlippedColorspace, TwiceGivesThePixelsBack) {
    QImage image(7, 5, QImage::Format_RGBA8888);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            image.setPixelColor(x, y, QColor(x * 30, y * 50, (x + y) * 20, 100 + x * 10));
    // Swapping red and blue twice and reversing the rows twice must give back the same pixels,
    // alpha included.
    EXPECT_EQ(flippedColorspace(flippedColorspace(image)), image);
}

// Refused inputs: 16-bit and float formats, which the log names by bits per sample, and
// one-channel formats, which the log names by sample count and whether they have alpha. Each one
// must give a null image.
TEST(FlippedColorspace, RefusesWhatItCannotFlip) {
    const struct {
        QImage image;
        const char *log;
    } cases[] = {
        {twoByTwo(QImage::Format_RGBA64), "unable to flip color space in image using 16 bits per sample"},
        {twoByTwo(QImage::Format_RGBA32FPx4), "unable to flip color space in image using 32 bits per sample"},
        {twoByTwo(QImage::Format_Grayscale8),
         "unable to flip color space for image with 1 samples, without alpha"},
        {twoByTwo(QImage::Format_Alpha8), "unable to flip color space for image with 1 samples, with alpha"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.log);
        QImage result;
        const std::string log = logOf([&] { result = flippedColorspace(c.image); });
        EXPECT_TRUE(result.isNull());
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
    // A null image in gives a null image out.
    EXPECT_TRUE(flippedColorspace(QImage()).isNull());
}

TEST(Grayscale, MeanOfTheColourSamples) {
    const QImage grey = grayscale(twoByTwo(QImage::Format_RGB888));
    ASSERT_EQ(grey.format(), QImage::Format_Grayscale8);
    EXPECT_EQ(grey.constScanLine(0)[0], 85); // 255 / 3
    EXPECT_EQ(grey.constScanLine(1)[1], 20); // (10 + 20 + 30) / 3
    const QImage withAlpha = grayscale(twoByTwo(QImage::Format_RGBA8888));
    // Alpha passes through unchanged: the blue pixel at alpha 100 averages to 85 and keeps its
    // alpha of 100.
    EXPECT_EQ(withAlpha.pixelColor(0, 1), QColor(85, 85, 85, 100));
    // A picture that is already grey comes back unchanged.
    EXPECT_EQ(grayscale(grey), grey);

    QImage result;
    // grayscale refuses 16-bit input with the same message flippedColorspace logs.
    const std::string log = logOf([&] { result = grayscale(twoByTwo(QImage::Format_RGBA64)); });
    EXPECT_TRUE(result.isNull());
    EXPECT_NE(log.find("unable to flip color space in image using 16 bits per sample"), std::string::npos);
}

TEST(ScaledImage, ExactlyTheAskedSize) {
    QImage wide(640, 200, QImage::Format_RGB32);
    wide.fill(Qt::green);
    // The 640x200 source is stretched to exactly 320x240, with its aspect ratio ignored.
    const QImage scaled = scaledImage(wide, QSize(320, 240));
    EXPECT_EQ(scaled.size(), QSize(320, 240));
    EXPECT_EQ(scaled.pixelColor(160, 120), QColor(Qt::green));
    EXPECT_TRUE(scaledImage(QImage(), QSize(160, 120)).isNull());
    // A null source and a zero width both give a null image.
    EXPECT_TRUE(scaledImage(wide, QSize(0, 120)).isNull());
}
