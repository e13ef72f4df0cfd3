#include "platform/voicekit/AudioProcessor.h"

#include <cstring>
#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

namespace voicekit {

namespace {
void fillFrame(webrtc::AudioFrame &f, const int16_t *samples) {
    f.sample_rate_hz_ = kSampleRate;
    f.num_channels_ = 1;
    f.samples_per_channel_ = kFrameSamples;
    std::memcpy(f.data_, samples, kFrameBytes);
}
} // namespace

AudioProcessor::AudioProcessor() {
    webrtc::Config config;
    // Sound-server latencies are estimates; let the canceller find the echo path itself as well.
    config.Set<webrtc::ExtendedFilter>(new webrtc::ExtendedFilter(true));
    config.Set<webrtc::DelayAgnostic>(new webrtc::DelayAgnostic(true));
    apm_.reset(webrtc::AudioProcessing::Create(config));
    if (!apm_) return;
    apm_->Initialize(kSampleRate, kSampleRate, kSampleRate, webrtc::AudioProcessing::kMono,
                     webrtc::AudioProcessing::kMono, webrtc::AudioProcessing::kMono);
    apm_->high_pass_filter()->Enable(true);
    apm_->echo_cancellation()->enable_drift_compensation(false);
    apm_->echo_cancellation()->set_suppression_level(webrtc::EchoCancellation::kModerateSuppression);
    apm_->noise_suppression()->set_level(webrtc::NoiseSuppression::kModerate);
    apm_->gain_control()->set_mode(webrtc::GainControl::kAdaptiveDigital);
}

AudioProcessor::~AudioProcessor() = default;

bool AudioProcessor::setEchoMode(int mode) {
    if (mode < 0 || mode > 2 || !apm_) return false;
    std::lock_guard lock(mutex_);
    if (apm_->echo_cancellation()->Enable(mode != 0) != 0 ||
        apm_->noise_suppression()->Enable(mode == 2) != 0)
        return false;
    echoMode_ = mode;
    return true;
}

bool AudioProcessor::setGainStatus(int status) {
    if (status < 0 || status > 1 || !apm_) return false;
    std::lock_guard lock(mutex_);
    if (apm_->gain_control()->Enable(status == 1) != 0) return false;
    gainStatus_ = status;
    return true;
}

void AudioProcessor::processRender(const int16_t *frame) {
    if (!apm_ || echoMode_ == 0) return;
    webrtc::AudioFrame f;
    fillFrame(f, frame);
    std::lock_guard lock(mutex_);
    apm_->ProcessReverseStream(&f);
}

void AudioProcessor::processCapture(int16_t *frame, int delayMs) {
    if (!apm_ || !active()) return;
    webrtc::AudioFrame f;
    fillFrame(f, frame);
    std::lock_guard lock(mutex_);
    apm_->set_stream_delay_ms(delayMs);
    if (apm_->ProcessStream(&f) == 0) std::memcpy(frame, f.data_, kFrameBytes);
}

} // namespace voicekit
