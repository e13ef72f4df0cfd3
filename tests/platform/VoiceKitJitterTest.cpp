#include "platform/voicekit/JitterBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace voicekit;

namespace {

using Frame = std::array<int16_t, kFrameSamples>;

// Frame n carries n in every sample, so what plays shows which frames came out and in what order.
void putFrame(JitterBuffer &jb, int n) {
    Frame f;
    f.fill(static_cast<int16_t>(n));
    jb.put(static_cast<uint32_t>(n * kFrameSamples), f.data());
}

// The number of the frame played, or -1 for silence.
int getFrame(JitterBuffer &jb) {
    Frame f;
    return jb.get(f.data()) ? f[0] : -1;
}

} // namespace

// Frames that pile up while playout stalls for 150 ms (a sound thread held up, a stream still starting)
// are all put at once when it resumes. The buffer's own adaptation would play that backlog as added
// delay for many seconds; once a drain window shows those frames were never needed, they are dropped
// and playout is back to the newest frames, continuous again.
TEST(JitterBuffer, DrainsABacklogLeftByAStalledPlayout) {
    JitterBuffer jb;
    int next = 0;
    std::vector<int> played;
    const auto tick = [&](int puts) {
        for (int i = 0; i < puts; ++i)
            putFrame(jb, next++);
        played.push_back(getFrame(jb));
    };
    for (int i = 0; i < 2 * JitterBuffer::kDrainWindow; ++i)
        tick(1);
    constexpr int kStall = 15;
    tick(kStall + 1);
    // The buffer alone keeps such a backlog for about nine seconds.
    for (int i = 0; i < 5 * JitterBuffer::kDrainWindow / 2; ++i)
        tick(1);
    EXPECT_LE(jb.waiting(), 1);
    EXPECT_GE(played.back(), next - 2);
    // From the drain on: one frame after another, nothing missing.
    for (size_t i = played.size() - JitterBuffer::kDrainWindow / 2; i < played.size(); ++i)
        EXPECT_EQ(played[i], played[i - 1] + 1) << i;
}

// Frames that arrive in pairs every other tick leave the buffer empty after every second get: each
// waiting frame is needed, and the drain drops none of them.
TEST(JitterBuffer, KeepsFramesThatCoverBurstyArrivals) {
    JitterBuffer jb;
    int next = 0;
    std::vector<int> played;
    for (int tick = 0; tick < 10 * JitterBuffer::kDrainWindow; ++tick) {
        if (tick % 2 == 0) {
            putFrame(jb, next++);
            putFrame(jb, next++);
        }
        played.push_back(getFrame(jb));
    }
    for (size_t i = 0; i < played.size(); ++i)
        EXPECT_EQ(played[i], int(i)) << i;
}
