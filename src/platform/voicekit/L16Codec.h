#pragma once

#include "platform/voicekit/AudioCodec.h"

namespace voicekit {

// Uncompressed 16-bit samples at 16 kHz in network byte order.
class L16Codec : public AudioCodec {
public:
    bool encode(const int16_t *frame, std::vector<uint8_t> &payload) override;
    bool decode(const uint8_t *payload, size_t length, std::vector<int16_t> &pcm) override;
    int timestampsPerFrame() const override { return 160; }
};

} // namespace voicekit
