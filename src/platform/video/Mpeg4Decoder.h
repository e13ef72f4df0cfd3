#pragma once

#include "platform/video/FrameScaler.h"

#include <QByteArray>
#include <memory>

// One member's MPEG-4 Part 2 decoder, kept for the whole call so every frame from that member goes
// through the same decoder in arrival order. Pictures larger than kMaxPixels are refused. One thread at
// a time.
class Mpeg4Decoder {
public:
    static constexpr int kMaxPixels = 1920 * 1088;

    Mpeg4Decoder();
    ~Mpeg4Decoder();
    Mpeg4Decoder(const Mpeg4Decoder &) = delete;
    Mpeg4Decoder &operator=(const Mpeg4Decoder &) = delete;

    // False when the codec library could not open the decoder; decode then gives nothing.
    bool isOpen() const;
    // Decodes one frame. When it yields a picture, the picture is converted (from its own size and
    // format) into the target and the answer is true; no picture yet, or bytes the decoder refused,
    // answer false and leave the target alone.
    bool decode(const QByteArray &frame, const FrameScaler::Target &target);

private:
    struct State;
    std::unique_ptr<State> d_;
};
