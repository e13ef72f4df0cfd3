/*
 * Turns frames of samples into a 0-9 meter reading: update keeps the largest absolute sample and,
 * every tenth call, maps it through levelForPeak and publishes it atomically.
 */
#include "platform/voicekit/AudioLevel.h"

#include <cmath>
#include <cstdlib>

namespace voicekit {

namespace {
constexpr int kFramesPerReading = 10;
constexpr double kFloorDb = -45.0;
} // namespace

int AudioLevel::levelForPeak(int peak) {
    if (peak <= 0) return 0;
    const double db = 20.0 * std::log10(peak / 32767.0);
    if (db <= kFloorDb) return 0;
    // Nine 5 dB steps above the floor, rounded up: a peak of 32767 is 0 dB and reads 9.
    const int level = static_cast<int>(std::ceil(9.0 * (db - kFloorDb) / -kFloorDb));
    return level > 9 ? 9 : level;
}

void AudioLevel::update(const int16_t *samples, int count) {
    for (int i = 0; i < count; ++i) {
        const int a = std::abs(static_cast<int>(samples[i]));
        if (a > peak_) peak_ = a;
    }
    if (++frames_ >= kFramesPerReading) {
        level_.store(levelForPeak(peak_), std::memory_order_relaxed);
        peak_ = 0;
        frames_ = 0;
    }
}

void AudioLevel::clear() {
    level_.store(0, std::memory_order_relaxed);
}

} // namespace voicekit
