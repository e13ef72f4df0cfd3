#pragma once

#include "platform/voicekit/AudioTransport.h"

#include <array>
#include <cstdint>

struct JitterBuffer_;

namespace voicekit {

// Decoded 10 ms frames ordered by timestamp (16 kHz units), with an adaptive playout delay. Used by
// one thread, the playout's: the frames it holds live in a pool made with it, so putting and getting
// allocate nothing.
//
// The delay it adapts to late frames only grows quickly; it shrinks only once the late frames have left a
// window of several seconds. A backlog (a burst at start-up, frames held up behind a stalled thread)
// would stay in the call as latency for that long, so frames that waited through a whole drain window
// without being needed are dropped at its end.
class JitterBuffer {
public:
    JitterBuffer();
    ~JitterBuffer();
    JitterBuffer(const JitterBuffer &) = delete;
    JitterBuffer &operator=(const JitterBuffer &) = delete;

    // A frame arriving when every slot is taken is dropped.
    void put(uint32_t timestamp, const int16_t *frame);
    // The next frame to play; false (and silence) when it is missing.
    bool get(int16_t *frame);
    void reset();
    // Frames waiting behind the one last handed out.
    int waiting() const;
    // Slots no frame holds: all of them once the buffer is reset.
    int freeSlots() const { return freeCount_; }
    static constexpr int slotCount() { return kSlots; }

    // Gets in a drain window: two seconds of playout, longer than the stalls of a busy machine recur.
    static constexpr int kDrainWindow = 200;

private:
    // One pooled frame; the buffer holds pointers to its samples and hands them back through release.
    struct Slot {
        JitterBuffer *owner;
        uint32_t timestamp;
        bool lent; // handed to the buffer and not back yet
        int16_t samples[kFrameSamples];
    };
    static void release(void *samples);
    Slot *acquire();
    void giveBack(Slot &slot);
    // Takes back the slots of frames the buffer let go of without handing them back.
    void reclaim(const Slot &justPut);
    // Drops the frames that waited through the whole window, once it ends.
    void drainBacklog();

    // More than the most the buffer keeps, so a put always finds a slot.
    static constexpr int kSlots = 208;
    JitterBuffer_ *jb_ = nullptr;
    std::array<Slot, kSlots> slots_;
    std::array<Slot *, kSlots> free_;
    int freeCount_ = 0;
    int delayStep_ = kFrameSamples;
    // The drain window: gets in it so far, and the fewest frames that waited after one of them.
    int windowGets_ = 0;
    int windowLeast_ = 0;
};

} // namespace voicekit
