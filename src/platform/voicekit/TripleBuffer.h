#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace voicekit {

// The latest value one thread writes, read whole by one other thread, without locks: the writer fills
// a buffer of its own and swaps it for the middle one; the reader swaps the middle one for its own
// when a newer value is there. Neither waits, and neither sees a value half written.
template <typename T> class TripleBuffer {
public:
    // Writer.
    void write(const T &value) {
        buffers_[back_] = value;
        back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex;
    }
    // Reader: the newest value written, or the one read last when nothing newer came.
    const T &read() {
        if (middle_.load(std::memory_order_relaxed) & kFresh)
            front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        return buffers_[front_];
    }

private:
    static constexpr uint8_t kIndex = 3;
    static constexpr uint8_t kFresh = 4;
    std::array<T, 3> buffers_{};
    uint8_t back_ = 0;               // writer's
    std::atomic<uint8_t> middle_{1}; // index, and whether it holds a value the reader has not seen
    uint8_t front_ = 2;              // reader's
};

} // namespace voicekit
