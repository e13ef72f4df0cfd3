#include "platform/voicekit/JitterBuffer.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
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

// Ten minutes of a rough network: most frames come one to three ticks after they were sent, some come
// twice, some come after the frames sent after them, a few come so late that their turn has long passed,
// and now and then one comes two seconds early (a sender whose clock jumped). Every frame the buffer lets
// go of, played or not, goes back to its pool: the pool never runs dry, and the voice still plays, in
// order, in the last minute.
TEST(JitterBuffer, GivesBackTheSlotsOfLateEarlyDuplicateAndReorderedFrames) {
    JitterBuffer jb;
    std::mt19937 random(35);
    std::multimap<int, int> inFlight; // arrival tick to frame number, in the order they were sent
    constexpr int kTicks = 10 * 60 * 100;
    constexpr int kLastMinute = kTicks - 60 * 100;
    // Frame numbers go past what a sample holds: a frame carries its number modulo this.
    constexpr int kWrap = 1 << 15;
    const auto put = [&jb](int n) {
        Frame f;
        f.fill(static_cast<int16_t>(n % kWrap));
        jb.put(static_cast<uint32_t>(n * kFrameSamples), f.data());
    };
    int leastFree = JitterBuffer::slotCount();
    int played = 0;
    int outOfOrder = 0;
    int previous = -1;
    for (int tick = 0; tick < kTicks; ++tick) {
        const int roll = int(random() % 100);
        const int delay = 1 + int(random() % 3);
        if (roll < 2)
            inFlight.emplace(tick + 100 + int(random() % 50), tick); // late
        else if (roll < 5)
            inFlight.emplace(tick + delay + 3, tick); // behind the next ones
        else
            inFlight.emplace(tick + delay, tick);
        if (roll >= 5 && roll < 8) inFlight.emplace(tick + delay + 1, tick); // twice
        if (roll == 99) inFlight.emplace(tick + 1, tick + 200);              // early
        for (auto it = inFlight.begin(); it != inFlight.end() && it->first <= tick; it = inFlight.erase(it))
            put(it->second);
        Frame f;
        const bool heard = jb.get(f.data());
        if (tick > 500) leastFree = std::min(leastFree, jb.freeSlots());
        if (tick < kLastMinute || !heard) continue;
        ++played;
        const int step = (f[0] - previous + kWrap) % kWrap;
        outOfOrder += previous >= 0 && (step == 0 || step > kWrap / 2);
        previous = f[0];
    }
    EXPECT_GE(leastFree, JitterBuffer::slotCount() / 2);
    EXPECT_GE(played, 90 * (kTicks - kLastMinute) / 100);
    EXPECT_LE(outOfOrder, 60);
    jb.reset();
    EXPECT_EQ(jb.freeSlots(), JitterBuffer::slotCount());
}
