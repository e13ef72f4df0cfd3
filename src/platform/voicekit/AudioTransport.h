#pragma once

#include <cstdint>

namespace voicekit {

// 10 ms of 16 kHz mono audio: the unit every part of the kit moves.
inline constexpr int kSampleRate = 16000;
inline constexpr int kFrameSamples = 160;
inline constexpr int kFrameBytes = kFrameSamples * 2;

// What a sound device hands its 10 ms frames to, on the device's own thread.
class AudioTransport {
public:
    virtual ~AudioTransport() = default;
    // A captured frame; delayMs is the device's estimate of playout plus capture latency.
    virtual void recordedFrame(const int16_t *frame, int delayMs) = 0;
    // Fills the next frame to be played.
    virtual void playoutFrame(int16_t *frame) = 0;
};

} // namespace voicekit
