#pragma once

#include "platform/voicekit/AudioCodec.h"
#include "platform/voicekit/Resampler.h"

namespace voicekit {

// PCMU or PCMA at 8 kHz, resampled from and to the kit's 16 kHz.
class G711Codec : public AudioCodec {
public:
    enum class Law { Ulaw, Alaw };
    explicit G711Codec(Law law);

    bool encode(const int16_t *frame, std::vector<uint8_t> &payload) override;
    bool decode(const uint8_t *payload, size_t length, std::vector<int16_t> &pcm) override;
    int timestampsPerFrame() const override { return 80; }

private:
    Law law_;
    Resampler down_{16000, 8000};
    Resampler up_{8000, 16000};
};

} // namespace voicekit
