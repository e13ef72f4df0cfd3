#pragma once

#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <memory>

// A picture in memory of its own, rows aligned for fast copies, as views and decoders pass them around.
class PixelBuffer {
public:
    enum class Format {
        ARGB32,  // 4 bytes a pixel: alpha, red, green, blue
        YUYV422, // 2 bytes a pixel, pairs of pixels as Y0, U, Y1, V
    };
    static constexpr int kRowAlignment = 16;

    // An empty buffer (isValid false) when the size is not positive or memory runs out.
    PixelBuffer(int width, int height, Format format);
    PixelBuffer(const PixelBuffer &) = delete;
    PixelBuffer &operator=(const PixelBuffer &) = delete;

    bool isValid() const { return bool(data_); }
    int width() const { return width_; }
    int height() const { return height_; }
    Format format() const { return format_; }
    int bytesPerRow() const { return bytesPerRow_; }
    std::uint8_t *baseAddress() { return data_.get(); }
    const std::uint8_t *baseAddress() const { return data_.get(); }

    // A copy as a 32-bit ARGB picture for drawing; null when the buffer is empty.
    QImage toImage() const;

private:
    struct FreeDeleter {
        void operator()(std::uint8_t *data) const { std::free(data); }
    };

    int width_ = 0;
    int height_ = 0;
    Format format_;
    int bytesPerRow_ = 0;
    std::unique_ptr<std::uint8_t[], FreeDeleter> data_;
};
