/*
 * Wraps a one-channel Speex resampler whose filter state lives in state_ from construction to
 * destruction, so consecutive process calls continue one filter instead of starting afresh at each
 * block.
 */
#include "platform/voicekit/Resampler.h"

#include <speex/speex_resampler.h>

namespace voicekit {

namespace {
// Quality 3 keeps the filter delay near a millisecond, which matters more in a call than the last dB.
constexpr int kQuality = 3;
} // namespace

Resampler::Resampler(int inRate, int outRate) {
    int err = 0;
    state_ = speex_resampler_init(1, static_cast<spx_uint32_t>(inRate), static_cast<spx_uint32_t>(outRate),
                                  kQuality, &err);
    // A failed init leaves state_ null, which valid() reports and which turns process and reset
    // into calls that do nothing.
    if (err != RESAMPLER_ERR_SUCCESS && state_) {
        speex_resampler_destroy(state_);
        state_ = nullptr;
    }
}

Resampler::~Resampler() {
    if (state_) speex_resampler_destroy(state_);
}

int Resampler::process(const int16_t *in, int inSamples, int16_t *out, int outCapacity) {
    if (!state_ || inSamples <= 0 || outCapacity <= 0) return 0;
    spx_uint32_t inLen = static_cast<spx_uint32_t>(inSamples);
    spx_uint32_t outLen = static_cast<spx_uint32_t>(outCapacity);
    // Speex takes both lengths in and out: on return outLen holds the number of samples written.
    if (speex_resampler_process_int(state_, 0, in, &inLen, out, &outLen) != RESAMPLER_ERR_SUCCESS) return 0;
    return static_cast<int>(outLen);
}

void Resampler::reset() {
    if (state_) speex_resampler_reset_mem(state_);
}

} // namespace voicekit
