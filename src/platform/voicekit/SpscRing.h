#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <type_traits>

namespace voicekit {

// A fixed queue between one producer thread and one consumer thread, without locks or allocation:
// a full queue refuses the new item, an empty one answers nothing. Items are copied in and out.
template <typename T, size_t Capacity> class SpscRing {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "a power of two");

public:
    // Producer.
    bool push(const T &item) {
        const size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail - head_.load(std::memory_order_acquire) == Capacity) return false;
        items_[tail % Capacity] = item;
        tail_.store(tail + 1, std::memory_order_release);
        return true;
    }
    // Consumer.
    bool pop(T &item) {
        const size_t head = head_.load(std::memory_order_relaxed);
        if (head == tail_.load(std::memory_order_acquire)) return false;
        item = items_[head % Capacity];
        head_.store(head + 1, std::memory_order_release);
        return true;
    }
    // Either side: items queued now (the other side may change it at once).
    size_t size() const {
        return tail_.load(std::memory_order_acquire) - head_.load(std::memory_order_acquire);
    }
    // Consumer: drops everything queued so far.
    void clear() { head_.store(tail_.load(std::memory_order_acquire), std::memory_order_release); }

private:
    std::array<T, Capacity> items_{};
    alignas(64) std::atomic<size_t> head_{0};
    alignas(64) std::atomic<size_t> tail_{0};
};

} // namespace voicekit
