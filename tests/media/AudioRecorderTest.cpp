// The clip recorder over a voice engine whose microphone the test plays: blocks of ten GSM frames reach
// the delegate on the main thread while the microphone is written on a thread of its own, and a clip so
// recorded is one that sox reads as GSM.
#include "media/AudioRecorder.h"
#include "SoxDecoding.h"
#include "ToneAnalysis.h"
#include "media/AudioRecorderDelegate.h"
#include "media/GSMAudioCodec.h"
#include "platform/voicekit/ExternalAudioDeviceModule.h"
#include "support/EventWait.h"

#include <QTest>
#include <gtest/gtest.h>
#include <thread>

namespace {
using voicekit::kFrameSamples;

struct Blocks : AudioRecorderDelegate {
    QList<QByteArray> blocks;
    void audioRecorderDataAvailable(AudioRecorder *, const QByteArray &data) override { blocks << data; }
    QByteArray clip() const { return blocks.join(); }
};

struct Microphone {
    voicekit::ExternalAudioDeviceModule *device = new voicekit::ExternalAudioDeviceModule;
    std::unique_ptr<VoiceEngine> engine =
        VoiceEngine::init(std::unique_ptr<voicekit::AudioDeviceModule>(device));

    // Plays a tone into the microphone for a while, 10 ms a write, on a thread as a sound card does.
    void play(double frequency, int milliseconds) {
        std::thread card([&] {
            const auto samples = tone::sine(frequency, 16000, milliseconds * 16);
            for (size_t at = 0; at + kFrameSamples <= samples.size(); at += kFrameSamples)
                device->pushRecorded(samples.data() + at);
        });
        card.join();
    }
};

// Lets the queued blocks arrive.
void deliver(const Blocks &received, int expected) {
    (void)QTest::qWaitFor([&] { return received.blocks.size() >= expected; }, kEventWaitMs);
    QTest::qWait(50); // and nothing more comes
}
} // namespace

TEST(AudioRecorder, DeliversWholeBlocksAndDropsWhatIsLeftAtTheStop) {
    Microphone mic;
    ASSERT_TRUE(mic.engine);
    Blocks received;
    AudioRecorder recorder(GSMAudioCodec::codec(), mic.engine.get());
    recorder.setDelegate(&received);
    const struct {
        int milliseconds;
        int blocks;
    } recordings[] = {{150, 0}, {450, 2}, {1000, 5}};
    for (const auto &r : recordings) {
        SCOPED_TRACE(r.milliseconds);
        received.blocks.clear();
        ASSERT_FALSE(recorder.start());
        EXPECT_TRUE(recorder.isRecording());
        mic.play(440.0, r.milliseconds);
        recorder.stop();
        mic.play(440.0, 400); // after the stop: not recorded
        deliver(received, r.blocks);
        EXPECT_EQ(received.blocks.size(), r.blocks);
        for (const QByteArray &block : received.blocks)
            EXPECT_EQ(block.size(), AudioRecorder::kBlockBytes);
    }
}

TEST(AudioRecorder, ARecordedClipIsGSMThatSoxReads) {
    Microphone mic;
    Blocks received;
    AudioRecorder recorder(GSMAudioCodec::codec(), mic.engine.get());
    recorder.setDelegate(&received);
    ASSERT_FALSE(recorder.start());
    mic.play(440.0, 1030);
    recorder.stop();
    deliver(received, 5);
    ASSERT_EQ(received.clip().size(), 1650);

    const auto samples = decodeWithSox(received.clip());
    ASSERT_TRUE(samples) << "sox does not read the clip";
    ASSERT_EQ(samples->size(), 8000u); // one second at 8 kHz
    // Past the converter's first milliseconds, the tone stands out of everything else.
    const std::vector<int16_t> steady(samples->begin() + 400, samples->end());
    EXPECT_GT(tone::power(steady, 440.0, 8000), 20 * tone::power(steady, 1000.0, 8000));
    EXPECT_GT(tone::rms(steady), 2000);
}

TEST(AudioRecorder, AWriteLongerThanItsBuffersIsTakenInChunks) {
    Blocks received;
    AudioRecorder recorder(GSMAudioCodec::codec());
    recorder.setDelegate(&received);
    // As an engine could write it: 700 ms at once, more than the recorder's buffers hold.
    const auto samples = tone::sine(440.0, 16000, 11200);
    EXPECT_TRUE(recorder.streamWrite(samples.data(), int(samples.size() * 2)));
    deliver(received, 3);
    EXPECT_EQ(received.blocks.size(), 3);
}
