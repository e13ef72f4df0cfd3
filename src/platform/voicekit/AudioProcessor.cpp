/*
 * Wraps the WebRTC audio-processing module for the kit's 10 ms, 16 kHz mono frames. The
 * constructor configures each part, runs ten frames with every part on, then turns all off,
 * leaving apm_ null on any failure. Setters only record a request. processCapture applies that
 * request before each frame on the capture thread. processRender feeds the canceller only while
 * echo cancelling runs.
 */
#include "platform/voicekit/AudioProcessor.h"

#include <array>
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

// Maps the kit's settings onto the module: echo mode 1 or 2 turns on echo cancelling, only 2 adds
// noise suppression, and gain status 1 turns on gain control; true only if every call returned 0.
bool enable(webrtc::AudioProcessing &apm, int echoMode, int gainStatus) {
    return apm.echo_cancellation()->Enable(echoMode != 0) == 0 &&
           apm.noise_suppression()->Enable(echoMode == 2) == 0 &&
           apm.gain_control()->Enable(gainStatus == 1) == 0;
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
    // Each part makes its state the first time it is switched on or runs: do both here, on a few
    // frames of near silence, rather than on a sound thread in the middle of a call.
    if (!enable(*apm_, 2, 1)) {
        apm_.reset();
        return;
    }
    std::array<int16_t, kFrameSamples> quiet;
    for (size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = static_cast<int16_t>(i % 2 ? 1 : -1);
    for (int frame = 0; frame < 10; ++frame) {
        webrtc::AudioFrame f;
        fillFrame(f, quiet.data());
        apm_->ProcessReverseStream(&f);
        fillFrame(f, quiet.data());
        apm_->set_stream_delay_ms(0);
        apm_->ProcessStream(&f);
    }
    // Back to everything off, which matches the applied settings' initial 0s; a failure here
    // leaves the processor invalid.
    if (!enable(*apm_, 0, 0)) apm_.reset();
}

AudioProcessor::~AudioProcessor() = default;

bool AudioProcessor::setEchoMode(int mode) {
    if (mode < 0 || mode > 2 || !apm_) return false;
    echoMode_ = mode;
    return true;
}

bool AudioProcessor::setGainStatus(int status) {
    if (status < 0 || status > 1 || !apm_) return false;
    gainStatus_ = status;
    return true;
}

void AudioProcessor::applySettings() {
    const int echo = echoMode_;
    const int gain = gainStatus_;
    // While the request matches what runs, the module is not touched, so most frames skip these
    // calls.
    if (echo == appliedEchoMode_ && gain == appliedGainStatus_) return;
    enable(*apm_, echo, gain);
    appliedEchoMode_ = echo;
    appliedGainStatus_ = gain;
}

void AudioProcessor::processRender(const int16_t *frame) {
    // appliedEchoMode_ is atomic because this runs on the playout thread while the capture thread
    // may change it.
    if (!apm_ || appliedEchoMode_ == 0) return;
    webrtc::AudioFrame f;
    fillFrame(f, frame);
    apm_->ProcessReverseStream(&f);
}

void AudioProcessor::processCapture(int16_t *frame, int delayMs) {
    if (!apm_) return;
    applySettings();
    if (appliedEchoMode_ == 0 && appliedGainStatus_ == 0) return;
    webrtc::AudioFrame f;
    fillFrame(f, frame);
    apm_->set_stream_delay_ms(delayMs);
    // Only a frame the module processed without error is copied back; otherwise the microphone
    // frame stays as it was.
    if (apm_->ProcessStream(&f) == 0) std::memcpy(frame, f.data_, kFrameBytes);
}

} // namespace voicekit
