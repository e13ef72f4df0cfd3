#pragma once

#include "platform/voicekit/AudioTransport.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace webrtc {
class AudioProcessing;
}

namespace voicekit {

// Echo cancelling, noise suppression and gain control of the microphone, by the WebRTC module.
// Echo mode: 0 off, 1 echo cancelling, 2 echo cancelling with noise suppression.
// Gain status: 0 off, 1 adaptive digital gain.
//
// Settings are asked for on any thread and take effect on the capture thread at its next frame, so
// the sound threads never wait for a caller. Every part is set up once when the processor is made,
// so switching one on later allocates nothing.
class AudioProcessor {
public:
    AudioProcessor();
    ~AudioProcessor();
    AudioProcessor(const AudioProcessor &) = delete;
    AudioProcessor &operator=(const AudioProcessor &) = delete;

    bool valid() const { return apm_ != nullptr; }
    bool setEchoMode(int mode);
    int echoMode() const { return echoMode_; }
    bool setGainStatus(int status);
    int gainStatus() const { return gainStatus_; }
    bool active() const { return echoMode_ != 0 || gainStatus_ != 0; }

    // The far end as it goes to the speaker (playout thread).
    void processRender(const int16_t *frame);
    // The microphone, in place (capture thread); delayMs is render-to-capture latency.
    void processCapture(int16_t *frame, int delayMs);

private:
    void applySettings();

    std::unique_ptr<webrtc::AudioProcessing> apm_;
    // As asked for.
    std::atomic<int> echoMode_{0};
    std::atomic<int> gainStatus_{0};
    // As the module runs: written by the capture thread, read by the playout thread.
    std::atomic<int> appliedEchoMode_{0};
    int appliedGainStatus_ = 0; // capture thread's
};

} // namespace voicekit
