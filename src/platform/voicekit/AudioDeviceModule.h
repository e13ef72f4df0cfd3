#pragma once

#include "platform/voicekit/AudioTransport.h"

#include <cstdint>

namespace voicekit {

// Sound input and output of one kit. Stopping returns only once the device no longer calls the transport.
class AudioDeviceModule {
public:
    virtual ~AudioDeviceModule() = default;

    virtual bool initialize() = 0;
    virtual void setTransport(AudioTransport *transport) = 0;
    // Device numbers as the platform's audio-device facility gives them.
    virtual bool setDevices(uint32_t inputDevice, uint32_t outputDevice) = 0;

    virtual bool startRecording() = 0;
    virtual void stopRecording() = 0;
    virtual bool recording() const = 0;
    virtual bool startPlayout() = 0;
    virtual void stopPlayout() = 0;
    virtual bool playing() const = 0;

    // 0-255; the getters answer -1 when the device cannot tell.
    virtual bool setSpeakerVolume(uint32_t volume) = 0;
    virtual int speakerVolume() = 0;
    virtual bool setMicVolume(uint32_t volume) = 0;
    virtual int micVolume() = 0;
};

} // namespace voicekit
