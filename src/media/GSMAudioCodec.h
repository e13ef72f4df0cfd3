#pragma once

#include "media/OrvoAudioCodec.h"

#include <memory>

struct gsm_state;

// GSM 06.10 full rate over libgsm: 160 samples (320 bytes of 8 kHz PCM, 20 ms) to a 33-byte frame and
// back. Each user makes a codec of its own: the coder keeps state from frame to frame.
class GSMAudioCodec final : public OrvoAudioCodec {
public:
    static constexpr int kFrameSamples = 160;
    static constexpr int kPCMFrameBytes = kFrameSamples * 2;
    static constexpr int kGSMFrameBytes = 33;
    static constexpr int kSampleRate = 8000;

    // A new codec, or none when libgsm cannot make its state.
    static std::unique_ptr<GSMAudioCodec> codec();
    ~GSMAudioCodec() override;

    int uncompressedUnitSizeInBytes() const override { return kPCMFrameBytes; }
    int compressedUnitSizeInBytes() const override { return kGSMFrameBytes; }
    bool encodeBytes(const char *source, char *destination, int units) override;
    bool decodeBytes(const char *source, char *destination, int units) override;
    QByteArray encodeData(const QByteArray &pcm) override;
    // Every whole frame, a frame the decoder rejects as 160 samples of silence; never none.
    std::optional<QByteArray> decodeData(const QByteArray &compressed) override;

private:
    explicit GSMAudioCodec(gsm_state *state);
    struct StateDeleter {
        void operator()(gsm_state *state) const;
    };
    std::unique_ptr<gsm_state, StateDeleter> _gsmRef;
};
