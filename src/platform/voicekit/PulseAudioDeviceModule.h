#pragma once

#include "platform/voicekit/AudioDeviceModule.h"
#include "platform/voicekit/PulseConnection.h"

#include <array>
#include <atomic>
#include <memory>
#include <string>

namespace voicekit {

// Sound input and output through the sound server: one record and one playback stream of 16 kHz mono,
// on the connection's thread, which also runs the kit's processing for each 10 ms frame.
class PulseAudioDeviceModule : public AudioDeviceModule {
public:
    PulseAudioDeviceModule();
    ~PulseAudioDeviceModule() override;

    bool initialize() override;
    // Once it returns, the sound thread no longer calls the old transport.
    void setTransport(AudioTransport *transport) override;
    bool setDevices(uint32_t inputDevice, uint32_t outputDevice) override;
    bool startRecording() override;
    void stopRecording() override;
    // A stream the server killed, or lost with the server, counts as stopped, so the next start reopens it.
    bool recording() const override { return recordStream_.load() != nullptr; }
    bool startPlayout() override;
    void stopPlayout() override;
    bool playing() const override { return playStream_.load() != nullptr; }
    bool setSpeakerVolume(uint32_t volume) override;
    int speakerVolume() override;
    bool setMicVolume(uint32_t volume) override;
    int micVolume() override;

    // Times the server ran out of our playout or dropped our capture since the module was made.
    int glitches() const { return glitches_.load(std::memory_order_relaxed); }

private:
    bool ensureConnected();
    pa_stream *openStream(bool playback);
    void closeStream(std::atomic<pa_stream *> &stream);
    static void releaseStream(pa_stream *stream);
    static void stateCallback(pa_stream *s, void *userdata);
    static void readCallback(pa_stream *s, size_t nbytes, void *userdata);
    static void writeCallback(pa_stream *s, size_t nbytes, void *userdata);
    static void glitchCallback(pa_stream *s, void *userdata);
    int delayMs() const;

    std::unique_ptr<PulseConnection> connection_;
    // Set with the connection's lock held, which the sound thread holds while it uses it.
    AudioTransport *transport_ = nullptr;
    std::string sourceName_; // empty: the server's default
    std::string sinkName_;
    // Set and cleared with the connection's lock held; read anywhere.
    std::atomic<pa_stream *> recordStream_ = nullptr;
    std::atomic<pa_stream *> playStream_ = nullptr;
    // Sound thread: samples short of a whole frame, and the sound server's delay as last read.
    std::array<int16_t, kFrameSamples> captured_{};
    size_t capturedSamples_ = 0;
    int delay_ = 0;
    int readsSinceDelay_ = 0;
    std::atomic<int> glitches_{0};
};

} // namespace voicekit
