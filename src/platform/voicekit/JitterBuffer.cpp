#include "platform/voicekit/JitterBuffer.h"

#include <cstring>
#include <speex/speex_jitter.h>

namespace voicekit {

JitterBuffer::JitterBuffer()
    : jb_(jitter_buffer_init(kFrameSamples)) {}

JitterBuffer::~JitterBuffer() {
    if (jb_) jitter_buffer_destroy(jb_);
}

void JitterBuffer::put(uint32_t timestamp, const int16_t *frame) {
    JitterBufferPacket packet{};
    packet.data = reinterpret_cast<char *>(const_cast<int16_t *>(frame));
    packet.len = kFrameBytes;
    packet.timestamp = timestamp;
    packet.span = kFrameSamples;
    std::lock_guard lock(mutex_);
    if (jb_) jitter_buffer_put(jb_, &packet);
}

bool JitterBuffer::get(int16_t *frame) {
    char buffer[kFrameBytes];
    JitterBufferPacket packet{};
    packet.data = buffer;
    packet.len = kFrameBytes;
    int result = JITTER_BUFFER_MISSING;
    {
        std::lock_guard lock(mutex_);
        if (!jb_) return false;
        result = jitter_buffer_get(jb_, &packet, kFrameSamples, nullptr);
        jitter_buffer_tick(jb_);
    }
    if (result == JITTER_BUFFER_OK && packet.len == kFrameBytes) {
        std::memcpy(frame, buffer, kFrameBytes);
        return true;
    }
    std::memset(frame, 0, kFrameBytes);
    return false;
}

void JitterBuffer::reset() {
    std::lock_guard lock(mutex_);
    if (jb_) jitter_buffer_reset(jb_);
}

} // namespace voicekit
