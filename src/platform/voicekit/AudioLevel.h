#pragma once

#include <atomic>
#include <cstdint>

namespace voicekit {

// A 0-9 level meter: the peak of each 100 ms, on a logarithmic scale from -45 dBFS up.
// Written by one audio thread, read from any.
class AudioLevel {
public:
    void update(const int16_t *samples, int count);
    int level() const { return level_.load(std::memory_order_relaxed); }
    // Shows silence until the next reading; safe from any thread.
    void clear();
    static int levelForPeak(int peak);

private:
    int peak_ = 0;
    int frames_ = 0;
    std::atomic<int> level_{0};
};

} // namespace voicekit
