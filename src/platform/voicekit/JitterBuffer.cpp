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
        slot.lent = false;
        free_[static_cast<size_t>(freeCount_++)] = &slot;
    }
    if (!jb_) return;
    // With a release callback the buffer keeps our pointers instead of copying into memory of its own.
    jitter_buffer_ctl(jb_, JITTER_BUFFER_SET_DESTROY_CALLBACK, reinterpret_cast<void *>(&release));
    spx_int32_t step = 0;
    if (jitter_buffer_ctl(jb_, JITTER_BUFFER_GET_DELAY_STEP, &step) == 0 && step > 0) delayStep_ = step;
}

JitterBuffer::~JitterBuffer() {
    if (jb_) jitter_buffer_destroy(jb_);
}

JitterBuffer::Slot *JitterBuffer::acquire() {
    if (freeCount_ == 0) return nullptr;
    Slot *slot = free_[static_cast<size_t>(--freeCount_)];
    slot->lent = true;
    return slot;
}

void JitterBuffer::release(void *samples) {
    auto *slot = reinterpret_cast<Slot *>(static_cast<char *>(samples) - offsetof(Slot, samples));
    slot->owner->giveBack(*slot);
}

// A slot comes back once, whoever lets go of it first.
void JitterBuffer::giveBack(Slot &slot) {
    if (!slot.lent) return;
    slot.lent = false;
    free_[static_cast<size_t>(freeCount_++)] = &slot;
}

// speexdsp keeps a frame only while it can still play, and a frame that arrives too late it neither keeps
// nor hands back: its slot would be gone for good, and once every slot had gone that way the call would
// play silence. What it holds follows from its playout position. After a reset it has none yet (it reads
// 0) and keeps every frame. Once it has one, every put first lets go of the frames that end at or before
// the position, then keeps the new frame unless that ends more than a delay step before it. So after a put
// any other frame ending by the position, and the new one when it ended that early, are ours again.
void JitterBuffer::reclaim(const Slot &justPut) {
    const auto position = static_cast<uint32_t>(jitter_buffer_get_pointer_timestamp(jb_));
    if (position == 0) return;
    const auto endsBy = [position](uint32_t end) { return static_cast<int32_t>(end - position) <= 0; };
    for (Slot &slot : slots_) {
        if (!slot.lent) continue;
        const uint32_t end = slot.timestamp + kFrameSamples;
        const bool dropped = &slot == &justPut ? endsBy(end + uint32_t(delayStep_) + 1) : endsBy(end);
        if (dropped) giveBack(slot);
    }
}

void JitterBuffer::put(uint32_t timestamp, const int16_t *frame) {
    Slot *slot = jb_ ? acquire() : nullptr;
    if (!slot) return;
    std::memcpy(slot->samples, frame, kFrameBytes);
    slot->timestamp = timestamp;
    JitterBufferPacket packet{};
    packet.data = reinterpret_cast<char *>(slot->samples);
    packet.len = kFrameBytes;
    packet.timestamp = timestamp;
    packet.span = kFrameSamples;
    jitter_buffer_put(jb_, &packet);
    reclaim(*slot);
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
    // The buffer has handed back all it held: a slot still out is one it let go of without telling.
    for (Slot &slot : slots_)
        giveBack(slot);
    windowGets_ = 0;
}

} // namespace voicekit
