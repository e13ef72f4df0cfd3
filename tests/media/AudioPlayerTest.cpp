// The clip player on a voice engine whose speaker the test pulls, as a sound card would, on a thread of
// its own: what it plays, its position, a new clip in the middle of another, and no engine at all.
#include "media/AudioPlayer.h"
#include "ToneAnalysis.h"
#include "media/GSMAudioCodec.h"
#include "platform/voicekit/ExternalAudioDeviceModule.h"
#include "platform/voicekit/VoiceKitErrors.h"
#include "support/EventWait.h"

#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {
using voicekit::kFrameSamples;

QByteArray clipOf(double frequency, int milliseconds) {
    const auto samples = tone::sine(frequency, 8000, milliseconds * 8);
    return GSMAudioCodec::codec()->encodeData(
        QByteArray(reinterpret_cast<const char *>(samples.data()), qsizetype(samples.size() * 2)));
}

struct Speaker {
    voicekit::ExternalAudioDeviceModule *device = new voicekit::ExternalAudioDeviceModule;
    AudioPlayer player{GSMAudioCodec::codec(),
                       VoiceEngine::init(std::unique_ptr<voicekit::AudioDeviceModule>(device))};

    // Pulls 10 ms frames until the player has played out (and a little more), as the sound card would.
    std::vector<int16_t> listen(int maxFrames = 400) {
        std::vector<int16_t> heard;
        std::thread card([&] {
            std::vector<int16_t> frame(kFrameSamples);
            for (int i = 0; i < maxFrames; ++i) {
                device->pullPlayout(frame.data());
                heard.insert(heard.end(), frame.begin(), frame.end());
            }
        });
        card.join();
        return heard;
    }
};

// The stretch of the recording that is not silent.
std::vector<int16_t> sounding(const std::vector<int16_t> &samples) {
    const auto loud = [](int16_t s) { return std::abs(s) > 300; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    return first < last ? std::vector<int16_t>(first, last) : std::vector<int16_t>();
}
} // namespace

TEST(AudioPlayer, PlaysTheClipAt16kHzToItsEndAndAgainWithoutAStop) {
    Speaker speaker;
    QByteArray clip = clipOf(440.0, 1000);
    clip[33 * 25] = '\0'; // a damaged frame in the middle plays as 20 ms of silence
    clip.append("tail");  // not a whole frame: not played
    ASSERT_FALSE(speaker.player.startWithData(clip));
    EXPECT_TRUE(speaker.player.isPlaying());
    const auto heard = sounding(speaker.listen(150));
    EXPECT_FALSE(speaker.player.isPlaying());
    EXPECT_EQ(speaker.player.dataPosition(), 1650u);
    EXPECT_NEAR(double(heard.size()), 16000.0, 160.0);
    EXPECT_GT(tone::power(heard, 440.0, 16000), 20 * tone::power(heard, 1000.0, 16000));

    ASSERT_FALSE(speaker.player.startWithData(clip)); // ended, not stopped: from the start again
    EXPECT_EQ(speaker.player.dataPosition(), 0u);
    EXPECT_NEAR(double(sounding(speaker.listen(150)).size()), 16000.0, 160.0);
    speaker.player.stop();
    EXPECT_TRUE(speaker.player.data().isEmpty());
    EXPECT_EQ(speaker.player.dataPosition(), 0u);
}

TEST(AudioPlayer, ANewClipStopsTheOneThatPlaysWhileTheSpeakerPulls) {
    Speaker speaker;
    const QByteArray low = clipOf(300.0, 2000);
    const QByteArray high = clipOf(1200.0, 400);
    std::atomic<bool> running{true};
    std::thread card([&] {
        std::vector<int16_t> frame(kFrameSamples);
        while (running)
            speaker.device->pullPlayout(frame.data());
    });
    // Clips swapped while the speaker keeps pulling; the position is read as the panel reads it.
    for (int round = 0; round < 20; ++round) {
        ASSERT_FALSE(speaker.player.startWithData(round % 2 ? high : low));
        QTest::qWait(5);
        EXPECT_LE(speaker.player.dataPosition(), quint32(speaker.player.data().size()));
    }
    ASSERT_FALSE(speaker.player.startWithData(high));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !speaker.player.isPlaying(); }, kEventWaitMs));
    EXPECT_EQ(speaker.player.dataPosition(), quint32(high.size()));
    running = false;
    card.join();
}

TEST(AudioPlayer, WithoutAVoiceEngineEveryStartIsAnError) {
    AudioPlayer player(GSMAudioCodec::codec(), nullptr);
    const VoiceEngine::Error error = player.startWithData(clipOf(440.0, 200));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, voicekit::errors::kNotInitialized);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_EQ(player.outputLevel(), 0);
    player.stop();
}
