/*
 * Declares the G.722 codec around libavcodec objects owned by unique_ptrs, so destruction frees
 * each one through its matching av function.
 */
#pragma once

#include "platform/voicekit/AudioCodec.h"

#include <memory>

// Forward declarations keep the libavcodec headers out of this header.
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace voicekit {

// G.722 at 16 kHz through libavcodec. Its RTP clock runs at 8 kHz, as the payload format prescribes.
class G722Codec : public AudioCodec {
public:
    G722Codec();
    ~G722Codec() override;

    // All four objects must exist; a library that did not load or a context that failed to open
    // leaves this false.
    bool valid() const { return encoder_ && decoder_ && frame_ && packet_; }
    bool encode(const int16_t *frame, std::vector<uint8_t> &payload) override;
    bool decode(const uint8_t *payload, size_t length, std::vector<int16_t> &pcm) override;
    int timestampsPerFrame() const override { return 80; }

private:
    struct ContextDeleter {
        void operator()(AVCodecContext *c) const;
    };
    struct FrameDeleter {
        void operator()(AVFrame *f) const;
    };
    struct PacketDeleter {
        void operator()(AVPacket *p) const;
    };
    std::unique_ptr<AVCodecContext, ContextDeleter> encoder_;
    std::unique_ptr<AVCodecContext, ContextDeleter> decoder_;
    std::unique_ptr<AVFrame, FrameDeleter> frame_;
    std::unique_ptr<AVPacket, PacketDeleter> packet_;
};

} // namespace voicekit
