#pragma once

#include "platform/voicekit/CodecInst.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace voicekit {

// One direction's codec state of a channel: 10 ms frames of 16 kHz PCM in, RTP payload bytes out, and back.
class AudioCodec {
public:
    // A codec for an entry of the kit's list; nullptr when the name is not one the kit has.
    static std::unique_ptr<AudioCodec> create(const CodecInst &codec);
    virtual ~AudioCodec() = default;

    // Appends the payload of one 10 ms frame.
    virtual bool encode(const int16_t *frame, std::vector<uint8_t> &payload) = 0;
    // Appends the decoded 16 kHz samples of a payload; false for a payload the codec cannot read.
    virtual bool decode(const uint8_t *payload, size_t length, std::vector<int16_t> &pcm) = 0;
    // RTP timestamp units per 10 ms frame.
    virtual int timestampsPerFrame() const = 0;
};

} // namespace voicekit
