#pragma once

#include "platform/video/FrameScaler.h"

#include <QByteArray>
#include <memory>

// One member's MPEG-4 Part 2 decoder, kept for the whole call so every frame from that member goes
// through the same decoder in arrival order. Only pictures of 320 x 240, the size every member sends,
// are taken. Frames that depend on earlier ones are skipped until a key frame comes: at the start, after
// a frame was lost on the way (frameLost) and after a frame the decoder found damaged, so a picture is
// never made from a missing or broken reference. One thread at a time.
class Mpeg4Decoder {
public:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 240;

    Mpeg4Decoder();
    ~Mpeg4Decoder();
    Mpeg4Decoder(const Mpeg4Decoder &) = delete;
    Mpeg4Decoder &operator=(const Mpeg4Decoder &) = delete;

    // False when the codec library could not open the decoder; decode then gives nothing.
    bool isOpen() const;
    // Decodes one frame. When it yields a whole picture of 320 x 240, the picture is converted into the
    // target and the answer is true; no picture yet, a frame skipped while waiting for a key frame, or
    // bytes the decoder refused or found damaged, answer false and leave the target alone.
    bool decode(const QByteArray &frame, const FrameScaler::Target &target);
    // A frame between the last one decoded and the next was dropped: wait for a key frame.
    void frameLost() { waitingForKeyFrame_ = true; }
    bool isWaitingForKeyFrame() const { return waitingForKeyFrame_; }

    // Whether a frame's first picture is coded on its own (an I-VOP), from its bit stream.
    static bool isKeyFrame(const QByteArray &frame);

private:
    struct State;
    std::unique_ptr<State> d_;
    bool waitingForKeyFrame_ = true;
};
