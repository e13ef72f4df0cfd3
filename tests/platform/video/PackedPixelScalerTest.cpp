// 32-bit pictures into 32-bit targets: the byte order follows the target, a plain colour stays exactly
// that colour at any size, pixel centres line up when scaling, and upside down reads from the last row.
#include "platform/video/PackedPixelScaler.h"

#include <QColor>
#include <QImage>
#include <gtest/gtest.h>

namespace {

using Layout = FrameScaler::Layout;

// QImage's ARGB32 stores each pixel as a native-endian 32-bit 0xAARRGGBB word, which is what
// NativeARGB32 names; bytesPerLine is passed as the stride.
FrameScaler::Picture pictureOf(const QImage &image, bool upsideDown = false) {
    return {image.constBits(),         image.width(),        image.height(),
            int(image.bytesPerLine()), Layout::NativeARGB32, upsideDown};
}

// Defaults to the layout pictureOf reads, so source and target pixels compare as QImage values.
FrameScaler::Target targetOf(QImage &image, Layout layout = Layout::NativeARGB32) {
    return {image.bits(), image.width(), image.height(), int(image.bytesPerLine()), layout};
}

QImage filled(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST(PackedPixelScaler, KeepsAPlainColourExactlyAtAnySize) {
    const QColor colour(12, 200, 77, 255);
    const QImage source = filled({320, 240}, colour);
    // The sizes include an unchanged one, odd up- and downscales and a single pixel. Any blend of
    // one colour must give it back exactly, alpha included, at the corners and inside.
    for (const QSize size : {QSize(320, 240), QSize(641, 479), QSize(160, 120), QSize(97, 33), QSize(1, 1)}) {
        QImage target(size, QImage::Format_ARGB32);
        target.fill(Qt::transparent);
        ASSERT_TRUE(PackedPixelScaler::scale(pictureOf(source), targetOf(target))) << size.width();
        for (const QPoint at : {QPoint(0, 0), QPoint(size.width() - 1, size.height() - 1),
                                QPoint(size.width() / 2, size.height() / 3)})
            EXPECT_EQ(target.pixelColor(at), colour) << size.width() << "x" << size.height();
    }
}

// Black to white across two pixels, doubled: the centres of the outer target pixels fall outside the
// source's and take its edge; the inner ones lie a quarter of the way in. Across, and down.
TEST(PackedPixelScaler, LinesUpPixelCentresWhenScaling) {
    // Target pixel x sits at source position (x + 0.5) / 2 - 0.5: -0.25 clamps to 0 (black), 0.25
    // gives 255 / 4 = 63.75 read as 63, 0.75 gives 191, and 1.25 clamps to 1 (white).
    const int expected[] = {0, 63, 191, 255};
    QImage across(2, 1, QImage::Format_ARGB32);
    across.setPixel(0, 0, 0xFF000000u);
    across.setPixel(1, 0, 0xFFFFFFFFu);
    QImage wider(4, 1, QImage::Format_ARGB32);
    ASSERT_TRUE(PackedPixelScaler::scale(pictureOf(across), targetOf(wider)));
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(qRed(wider.pixel(x, 0)), expected[x]) << x;
        EXPECT_EQ(qAlpha(wider.pixel(x, 0)), 255) << x;
    }
    // Top row black, bottom row white; the width stays 5, so every column must follow expected by
    // row alone.
    QImage down(5, 2, QImage::Format_ARGB32);
    down.fill(Qt::black);
    for (int x = 0; x < 5; ++x)
        down.setPixel(x, 1, 0xFFFFFFFFu);
    QImage taller(5, 4, QImage::Format_ARGB32);
    ASSERT_TRUE(PackedPixelScaler::scale(pictureOf(down), targetOf(taller)));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(taller.pixel(x, y), qRgb(expected[y], expected[y], expected[y])) << x << "," << y;
}

TEST(PackedPixelScaler, WritesTheTargetsByteOrderAndReadsUpsideDown) {
    // The top row is opaque and the bottom row has 0x80 alpha; the expected bytes below show that
    // colour is passed through unpremultiplied.
    QImage source(2, 2, QImage::Format_ARGB32);
    source.setPixel(0, 0, 0xFF102030u);
    source.setPixel(1, 0, 0xFF102030u);
    source.setPixel(0, 1, 0x80405060u);
    source.setPixel(1, 1, 0x80405060u);
    struct Case {
        const char *name;
        bool upsideDown;
        QSize size;
    };
    for (const Case &c : {Case{"same size", false, {2, 2}}, Case{"upside down", true, {2, 2}},
                          Case{"scaled, upside down", true, {2, 8}}}) {
        std::vector<std::uint8_t> argb(std::size_t(c.size.width() * c.size.height() * 4));
        // Layout::ARGB means bytes alpha, red, green, blue in memory whatever the host's byte
        // order; the stride is exactly width * 4.
        const FrameScaler::Target target{argb.data(), c.size.width(), c.size.height(), c.size.width() * 4,
                                         Layout::ARGB};
        ASSERT_TRUE(PackedPixelScaler::scale(pictureOf(source, c.upsideDown), target)) << c.name;
        const std::uint8_t *top = argb.data();
        const std::uint8_t *bottom = argb.data() + (c.size.height() - 1) * c.size.width() * 4;
        const std::uint8_t light[] = {0xFF, 0x10, 0x20, 0x30}, dark[] = {0x80, 0x40, 0x50, 0x60};
        // Upside down, the source's last row lands at the top. At 2 by 8, the outer rows still
        // take the edge rows unmixed because their centres clamp.
        EXPECT_EQ(std::vector<std::uint8_t>(top, top + 4),
                  std::vector<std::uint8_t>(c.upsideDown ? dark : light, (c.upsideDown ? dark : light) + 4))
            << c.name;
        EXPECT_EQ(std::vector<std::uint8_t>(bottom, bottom + 4),
                  std::vector<std::uint8_t>(c.upsideDown ? light : dark, (c.upsideDown ? light : dark) + 4))
            << c.name;
    }
    QImage target(2, 2, QImage::Format_ARGB32);
    // A picture with no pixels is refused. So is a YUYV422 source, a layout this scaler does not
    // read.
    EXPECT_FALSE(PackedPixelScaler::scale({nullptr, 2, 2, 8, Layout::ARGB, false}, targetOf(target)));
    const std::uint8_t yuyv[8] = {};
    EXPECT_FALSE(PackedPixelScaler::scale({yuyv, 2, 2, 4, Layout::YUYV422, false}, targetOf(target)));
}
