#pragma once

#include <cstdint>
#include <memory>

struct SpeexResamplerState_;

namespace voicekit {

// A mono 16-bit sample-rate converter that keeps its filter state between calls.
class Resampler {
public:
    Resampler(int inRate, int outRate);
    ~Resampler();
    Resampler(const Resampler &) = delete;
    Resampler &operator=(const Resampler &) = delete;

    bool valid() const { return state_ != nullptr; }
    // Converts all of in; answers the number of samples written (at most outCapacity).
    int process(const int16_t *in, int inSamples, int16_t *out, int outCapacity);
    void reset();

private:
    SpeexResamplerState_ *state_ = nullptr;
};

} // namespace voicekit
