#pragma once

#include "platform/voicekit/AudioTransport.h"

#include <cstdint>
#include <mutex>

struct JitterBuffer_;

namespace voicekit {

// Decoded 10 ms frames ordered by timestamp (16 kHz units), with an adaptive playout delay.
// Filled by the receiving thread, drained one frame per tick by the playout thread.
class JitterBuffer {
public:
    JitterBuffer();
    ~JitterBuffer();
    JitterBuffer(const JitterBuffer &) = delete;
    JitterBuffer &operator=(const JitterBuffer &) = delete;

    void put(uint32_t timestamp, const int16_t *frame);
    // The next frame to play; false (and silence) when it is missing.
    bool get(int16_t *frame);
    void reset();

private:
    std::mutex mutex_;
    JitterBuffer_ *jb_ = nullptr;
};

} // namespace voicekit
