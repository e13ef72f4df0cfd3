#pragma once

#include <QByteArray>
#include <cstdint>
#include <memory>

// The MPEG-4 Part 2 encoder of a call's own video: 320 by 240 pictures at 262144 bits a second, a
// time base of 1/15 s, a key frame every 30 frames, no B-frames, YUV 4:2:0. Every key frame carries
// its own stream headers (no global header), so a member who joins in the middle of a call can start
// decoding at the next key frame. No B-frames means every picture comes out as one frame at once.
// One thread at a time.
class Mpeg4Encoder {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;
    static constexpr int kBitRate = 262144;
    static constexpr int kFramesPerSecond = 15;
    static constexpr int kKeyFrameInterval = 30;
    // The YUV 4:2:0 input picture: the Y plane, then the U and V planes at quarter size.
    static constexpr int kPictureBytes = kWidth * kHeight * 3 / 2;

    Mpeg4Encoder();
    ~Mpeg4Encoder();
    Mpeg4Encoder(const Mpeg4Encoder &) = delete;
    Mpeg4Encoder &operator=(const Mpeg4Encoder &) = delete;

    // False when the codec library could not open the encoder; encode then gives nothing.
    bool isOpen() const;
    // The byte order of a 24-bit input picture. Blue first is the cheaper one to convert: the codec
    // library has a fast path from it to YUV 4:2:0 and none from red first.
    enum class Order { RGB, BGR };

    // One 24-bit picture of kWidth by kHeight, rows of rowBytes bytes, to one encoded frame; empty
    // when the encoder failed.
    QByteArray encode(const std::uint8_t *pixels, int rowBytes, Order order = Order::RGB);

private:
    struct State;
    std::unique_ptr<State> d_;
};
