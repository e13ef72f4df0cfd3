/*
 * Lets the program drive the kit's audio. Each push or pull forwards one frame to the transport
 * while holding that direction's mutex. Stopping a direction or replacing the transport therefore
 * waits for a frame in progress to finish.
 */
#include "platform/voicekit/ExternalAudioDeviceModule.h"

#include <cstring>

namespace voicekit {

void ExternalAudioDeviceModule::setTransport(AudioTransport *transport) {
    // Takes both mutexes at once, so neither direction can be mid-call on the old transport when
    // it changes.
    std::scoped_lock lock(recordMutex_, playMutex_);
    transport_ = transport;
}

void ExternalAudioDeviceModule::pushRecorded(const int16_t *frame) {
    std::lock_guard lock(recordMutex_);
    if (recording_ && transport_) transport_->recordedFrame(frame, delayMs_);
}

void ExternalAudioDeviceModule::pullPlayout(int16_t *frame) {
    std::lock_guard lock(playMutex_);
    // Outside playout, or with no transport, the caller still gets a full frame of silence.
    if (playing_ && transport_)
        transport_->playoutFrame(frame);
    else
        std::memset(frame, 0, kFrameBytes);
}

bool ExternalAudioDeviceModule::startRecording() {
    std::lock_guard lock(recordMutex_);
    recording_ = true;
    return true;
}

void ExternalAudioDeviceModule::stopRecording() {
    std::lock_guard lock(recordMutex_);
    recording_ = false;
}

bool ExternalAudioDeviceModule::startPlayout() {
    std::lock_guard lock(playMutex_);
    playing_ = true;
    return true;
}

void ExternalAudioDeviceModule::stopPlayout() {
    std::lock_guard lock(playMutex_);
    playing_ = false;
}

bool ExternalAudioDeviceModule::setSpeakerVolume(uint32_t volume) {
    if (volume > 255) return false;
    speakerVolume_ = static_cast<int>(volume);
    return true;
}

bool ExternalAudioDeviceModule::setMicVolume(uint32_t volume) {
    if (volume > 255) return false;
    micVolume_ = static_cast<int>(volume);
    return true;
}

} // namespace voicekit
