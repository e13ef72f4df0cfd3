#include "../media/ToneAnalysis.h"
#include "platform/voicekit/AudioProcessor.h"

#include <cmath>
#include <deque>
#include <gtest/gtest.h>
#include <random>

using namespace voicekit;

namespace {

// Plays noise bursts shaped like speech to the far end, picks them up again 60 ms later at half
// amplitude (the simulated room), and answers the energy ratio of the processed microphone to the
// echo it received over the last two seconds, in dB.
double echoReturnDb(AudioProcessor &processor, int reportedDelayMs) {
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 3000.0);
    constexpr int kEchoFrames = 6;
    std::deque<std::vector<int16_t>> path(kEchoFrames, std::vector<int16_t>(kFrameSamples, 0));
    double echoEnergy = 0, outEnergy = 0;
    constexpr int kFrames = 800;
    for (int f = 0; f < kFrames; ++f) {
        const bool talking = (f / 50) % 4 != 3; // 1.5 s on, 0.5 s off
        std::vector<int16_t> far(kFrameSamples);
        for (auto &s : far)
            s = talking ? static_cast<int16_t>(std::clamp(noise(random), -32768.0, 32767.0)) : 0;
        processor.processRender(far.data());
        path.push_back(far);
        std::vector<int16_t> mic = path.front();
        path.pop_front();
        for (auto &s : mic)
            s = static_cast<int16_t>(s / 2);
        const std::vector<int16_t> heard = mic;
        processor.processCapture(mic.data(), reportedDelayMs);
        if (f >= kFrames - 200) {
            echoEnergy += tone::rms(heard) * tone::rms(heard);
            outEnergy += tone::rms(mic) * tone::rms(mic);
        }
    }
    return 10.0 * std::log10((outEnergy + 1.0) / (echoEnergy + 1.0));
}

} // namespace

TEST(AudioProcessor, CancelsADelayedEchoOfThePlayedSignal) {
    const struct {
        int mode;
        int reportedDelayMs;
        double atMostDb;
    } cases[] = {
        {1, 60, -15.0}, // echo cancelling
        {2, 60, -15.0}, // with noise suppression
        {1, 20, -15.0}, // the sound server's estimate is off: the canceller finds the path itself
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        SCOPED_TRACE(c.reportedDelayMs);
        AudioProcessor processor;
        ASSERT_TRUE(processor.valid());
        ASSERT_TRUE(processor.setEchoMode(c.mode));
        const double db = echoReturnDb(processor, c.reportedDelayMs);
        RecordProperty("echo_return_db", std::to_string(db));
        EXPECT_LT(db, c.atMostDb);
    }
}

TEST(AudioProcessor, LeavesTheMicrophoneAloneWhenOff) {
    AudioProcessor processor;
    EXPECT_FALSE(processor.active());
    EXPECT_NEAR(echoReturnDb(processor, 60), 0.0, 0.01);
    EXPECT_FALSE(processor.setEchoMode(3));
    EXPECT_FALSE(processor.setGainStatus(-1));
}

TEST(AudioProcessor, AdaptiveGainRaisesAQuietTalker) {
    AudioProcessor processor;
    ASSERT_TRUE(processor.setGainStatus(1));
    const auto quiet = tone::sine(300.0, kSampleRate, kSampleRate * 4, 300.0);
    std::vector<int16_t> out;
    for (size_t f = 0; f + kFrameSamples <= quiet.size(); f += kFrameSamples) {
        std::vector<int16_t> frame(quiet.begin() + static_cast<std::ptrdiff_t>(f),
                                   quiet.begin() + static_cast<std::ptrdiff_t>(f + kFrameSamples));
        processor.processCapture(frame.data(), 0);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    const std::vector<int16_t> tail(out.end() - kSampleRate, out.end());
    EXPECT_GT(tone::rms(tail), 2.0 * tone::rms(std::vector<int16_t>(quiet.end() - kSampleRate, quiet.end())));
}
