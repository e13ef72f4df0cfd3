#include "platform/voicekit/JitterBuffer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <speex/speex_jitter.h>

namespace voicekit {

JitterBuffer::JitterBuffer()
    : jb_(jitter_buffer_init(kFrameSamples)) {
    for (Slot &slot : slots_) {
        slot.owner = this;
        free_[static_cast<size_t>(freeCount_++)] = &slot;
    }
    // With a release callback the buffer keeps our pointers instead of copying into memory of its own.
    if (jb_) jitter_buffer_ctl(jb_, JITTER_BUFFER_SET_DESTROY_CALLBACK, reinterpret_cast<void *>(&release));
}

JitterBuffer::~JitterBuffer() {
    if (jb_) jitter_buffer_destroy(jb_);
}

JitterBuffer::Slot *JitterBuffer::acquire() {
    return freeCount_ > 0 ? free_[static_cast<size_t>(--freeCount_)] : nullptr;
}

void JitterBuffer::release(void *samples) {
    auto *slot = reinterpret_cast<Slot *>(static_cast<char *>(samples) - offsetof(Slot, samples));
    JitterBuffer *self = slot->owner;
    self->free_[static_cast<size_t>(self->freeCount_++)] = slot;
}

void JitterBuffer::put(uint32_t timestamp, const int16_t *frame) {
    Slot *slot = jb_ ? acquire() : nullptr;
    if (!slot) return;
    std::memcpy(slot->samples, frame, kFrameBytes);
    JitterBufferPacket packet{};
    packet.data = reinterpret_cast<char *>(slot->samples);
    packet.len = kFrameBytes;
    packet.timestamp = timestamp;
    packet.span = kFrameSamples;
    jitter_buffer_put(jb_, &packet);
}

bool JitterBuffer::get(int16_t *frame) {
    JitterBufferPacket packet{};
    int result = JITTER_BUFFER_MISSING;
    if (jb_) {
        result = jitter_buffer_get(jb_, &packet, kFrameSamples, nullptr);
        jitter_buffer_tick(jb_);
    }
    // A frame handed out is ours again once copied.
    const bool found = result == JITTER_BUFFER_OK && packet.data;
    if (found && packet.len == kFrameBytes)
        std::memcpy(frame, packet.data, kFrameBytes);
    else
        std::memset(frame, 0, kFrameBytes);
    if (found) release(packet.data);
    drainBacklog();
    return found && packet.len == kFrameBytes;
}

int JitterBuffer::waiting() const {
    spx_int32_t count = 0;
    if (jb_) jitter_buffer_ctl(jb_, JITTER_BUFFER_GET_AVAILABLE_COUNT, &count);
    return count;
}

void JitterBuffer::drainBacklog() {
    const int now = waiting();
    windowLeast_ = windowGets_ == 0 ? now : std::min(windowLeast_, now);
    if (++windowGets_ < kDrainWindow) return;
    // Frames that were never needed to cover a late arrival in the whole window are pure delay.
    for (int i = 0; i < windowLeast_; ++i) {
        JitterBufferPacket packet{};
        if (jitter_buffer_get(jb_, &packet, kFrameSamples, nullptr) == JITTER_BUFFER_OK && packet.data)
            release(packet.data);
    }
    windowGets_ = 0;
}

void JitterBuffer::reset() {
    if (jb_) jitter_buffer_reset(jb_);
    windowGets_ = 0;
}

} // namespace voicekit
