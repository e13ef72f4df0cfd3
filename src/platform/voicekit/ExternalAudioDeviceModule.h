#pragma once

#include "platform/voicekit/AudioDeviceModule.h"

#include <atomic>
#include <mutex>

namespace voicekit {

// Sound I/O supplied by the program instead of a sound card: it pushes microphone frames and pulls
// speaker frames, 10 ms at a time, on threads of its own, and so sets the kit's clock.
class ExternalAudioDeviceModule : public AudioDeviceModule {
public:
    explicit ExternalAudioDeviceModule(int delayMs = 0)
        : delayMs_(delayMs) {}

    // Hands a microphone frame to the kit; ignored while the kit does not record.
    void pushRecorded(const int16_t *frame);
    // Fills the next speaker frame; silence while the kit does not play.
    void pullPlayout(int16_t *frame);

    bool initialize() override { return true; }
    void setTransport(AudioTransport *transport) override;
    bool setDevices(uint32_t, uint32_t) override { return true; }
    bool startRecording() override;
    void stopRecording() override;
    bool recording() const override { return recording_; }
    bool startPlayout() override;
    void stopPlayout() override;
    bool playing() const override { return playing_; }
    bool setSpeakerVolume(uint32_t volume) override;
    int speakerVolume() override { return speakerVolume_; }
    bool setMicVolume(uint32_t volume) override;
    int micVolume() override { return micVolume_; }

private:
    const int delayMs_;
    std::mutex recordMutex_;
    std::mutex playMutex_;
    AudioTransport *transport_ = nullptr;
    std::atomic<bool> recording_{false};
    std::atomic<bool> playing_{false};
    std::atomic<int> speakerVolume_{255};
    std::atomic<int> micVolume_{255};
};

} // namespace voicekit
