#pragma once

#include <cstdint>

struct AVFrame;
struct SwsContext;

// Converts and scales pictures with libswscale, keeping its set-up from one call to the next while the
// shapes stay the same; 32-bit pictures into 32-bit targets go to PackedPixelScaler instead. One thread
// at a time.
class FrameScaler {
public:
    enum class Layout {
        ARGB,         // 4 bytes a pixel: alpha, red, green, blue
        NativeARGB32, // 0xAARRGGBB words in the machine's byte order (QImage's 32-bit ARGB)
        YUYV422,      // 2 bytes a pixel: Y0, U, Y1, V for each pair
        RGB24,        // 3 bytes a pixel: red, green, blue
        BGR24,        // 3 bytes a pixel: blue, green, red
    };
    struct Picture {
        const std::uint8_t *pixels = nullptr;
        int width = 0;
        int height = 0;
        int rowBytes = 0;
        Layout layout = Layout::ARGB;
        bool upsideDown = false; // read from the last row up
    };
    struct Target {
        std::uint8_t *pixels = nullptr;
        int width = 0;
        int height = 0;
        int rowBytes = 0;
        Layout layout = Layout::ARGB;
    };

    FrameScaler() = default;
    ~FrameScaler();
    FrameScaler(const FrameScaler &) = delete;
    FrameScaler &operator=(const FrameScaler &) = delete;

    // A decoded camera frame, in whatever format it came, into the target. False when it cannot be done.
    bool scale(const AVFrame &frame, const Target &target);
    bool scale(const Picture &source, const Target &target);
    // Forgets the set-up.
    void reset();

private:
    bool run(int format, int width, int height, const std::uint8_t *const planes[], const int strides[],
             const Target &target);

    SwsContext *context_ = nullptr;
};
