#include "../media/ToneAnalysis.h"
#include "platform/voicekit/CodecList.h"
#include "platform/voicekit/PulseAudioDeviceModule.h"
#include "platform/voicekit/VoiceKit.h"
#include "support/AllocationCounter.h"
#include "support/FreePortPair.h"
#include "support/SoundServer.h"

#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>

using namespace voicekit;

namespace {

// The bound of a wait for the sound to run: far more than a busy machine needs, spent only when it stalls.
constexpr int kPatienceMs = 60000;

// Sound through the sound server, with the kit's work on each frame counted: the device module's
// sound thread calls the kit through a transport that counts the heap calls made inside it.
class CountedDevice : public AudioDeviceModule {
public:
    CountedDevice()
        : counted_(this) {}
    PulseAudioDeviceModule &inner() { return inner_; }
    int frames() const { return frames_; }

    bool initialize() override { return inner_.initialize(); }
    void setTransport(AudioTransport *transport) override {
        target_ = transport;
        inner_.setTransport(transport ? &counted_ : nullptr);
    }
    bool setDevices(uint32_t in, uint32_t out) override { return inner_.setDevices(in, out); }
    bool startRecording() override { return inner_.startRecording(); }
    void stopRecording() override { inner_.stopRecording(); }
    bool recording() const override { return inner_.recording(); }
    bool startPlayout() override { return inner_.startPlayout(); }
    void stopPlayout() override { inner_.stopPlayout(); }
    bool playing() const override { return inner_.playing(); }
    bool setSpeakerVolume(uint32_t v) override { return inner_.setSpeakerVolume(v); }
    int speakerVolume() override { return inner_.speakerVolume(); }
    bool setMicVolume(uint32_t v) override { return inner_.setMicVolume(v); }
    int micVolume() override { return inner_.micVolume(); }

private:
    struct Counted : AudioTransport {
        explicit Counted(CountedDevice *d)
            : device(d) {}
        CountedDevice *device;
        void recordedFrame(const int16_t *frame, int delayMs) override {
            allocationcounter::Tracked tracked;
            device->target_->recordedFrame(frame, delayMs);
            ++device->frames_;
        }
        void playoutFrame(int16_t *frame) override {
            allocationcounter::Tracked tracked;
            device->target_->playoutFrame(frame);
            ++device->frames_;
        }
    };
    PulseAudioDeviceModule inner_;
    AudioTransport *target_ = nullptr;
    Counted counted_;
    std::atomic<int> frames_{0};
};

struct Party {
    CountedDevice *device = new CountedDevice;
    VoiceKit kit{std::unique_ptr<AudioDeviceModule>(device)};
};

int openChannel(VoiceKit &kit, uint16_t port, uint16_t peer, const char *codec) {
    const int ch = kit.createChannel();
    EXPECT_GE(ch, 0);
    EXPECT_EQ(kit.setSendIP(ch, "127.0.0.1"), 0);
    EXPECT_EQ(kit.setSendPort(ch, peer), 0);
    EXPECT_EQ(kit.setRecPort(ch, port, nullptr, nullptr), 0);
    EXPECT_EQ(kit.setSendCodec(ch, *CodecList::findByName(codec)), 0);
    EXPECT_EQ(kit.startListen(ch), 0);
    EXPECT_EQ(kit.startPlayout(ch), 0);
    EXPECT_EQ(kit.startSend(ch), 0);
    return ch;
}

// A clip and a recording that allocate nothing themselves.
struct ToneStream : InStream {
    std::vector<int16_t> tone = tone::sine(500.0, kSampleRate, kSampleRate, 4000.0);
    std::atomic<size_t> position{0};
    int Read(void *buffer, int length) override {
        const size_t p = position.fetch_add(size_t(length) / 2) % (tone.size() - kFrameSamples);
        std::memcpy(buffer, tone.data() + p, size_t(length));
        return length;
    }
};
struct CountingSink : OutStream {
    std::atomic<long> bytes{0};
    bool Write(const void *, int length) override {
        bytes += length;
        return true;
    }
};

} // namespace

TEST(VoiceKitRealtime, TheSoundThreadsAllocateNothingDuringACall) {
    if (!soundserver::runs()) GTEST_SKIP() << "no sound server (pactl info fails): run inside scripts/test";
    const QString sine = soundserver::indexWhere(QStringLiteral("sources"), 1, QStringLiteral("sine"));
    const QString sink = soundserver::indexWhere(QStringLiteral("sinks"), 1, QStringLiteral("testsink"));
    ASSERT_FALSE(sine.isEmpty() || sink.isEmpty());

    // The host mixes two guests, one on PCMU and one on G.722; a guest plays a clip on its channel and
    // the host records its microphone.
    Party host, guest1, guest2;
    for (Party *p : {&host, &guest1, &guest2}) {
        ASSERT_EQ(p->kit.init(), 0);
        ASSERT_EQ(p->kit.setSoundDevices(sine.toUInt(), sink.toUInt()), 0);
    }
    const uint16_t h1 = freePortPair(), h2 = freePortPair(), p1 = freePortPair(), p2 = freePortPair();
    const int c1 = openChannel(host.kit, h1, p1, "PCMU");
    const int c2 = openChannel(host.kit, h2, p2, "G722");
    const int g1 = openChannel(guest1.kit, p1, h1, "PCMU");
    openChannel(guest2.kit, p2, h2, "G722");
    ASSERT_EQ(host.kit.addToConference(c1, true, false, false), 0);
    ASSERT_EQ(host.kit.addToConference(c2, true, false, false), 0);
    ToneStream clip;
    ASSERT_EQ(guest1.kit.playPCM(g1, &clip, 0, 1.0f), 0);
    CountingSink recording;
    ASSERT_EQ(host.kit.startRecordingMicrophone(&recording, nullptr), 0);

    // Warm up: every path has run once, the sine source included (it delivers in blocks).
    ASSERT_TRUE(QTest::qWaitFor([&] { return guest1.kit.getOutputLevel(g1) > 5 && recording.bytes > 0; },
                                kPatienceMs));
    allocationcounter::reset();
    const auto framesRun = [&] {
        return host.device->frames() + guest1.device->frames() + guest2.device->frames();
    };
    const int framesBefore = framesRun();

    // Settings change while frames run, as the member's controls and the device changes do, for two
    // seconds of sound: three parties, both directions, 100 frames a second each.
    constexpr int kFrames = 3 * 2 * 200;
    QElapsedTimer clock;
    clock.start();
    for (int step = 0; framesRun() - framesBefore < kFrames && clock.elapsed() < kPatienceMs; ++step) {
        host.kit.setECStatus(step % 3);
        host.kit.setAGCStatus(step % 2);
        host.kit.addToConference(c2, step % 2 == 0, false, false);
        CallStatistics statistics;
        host.kit.getRTCPStatistics(c1, statistics);
        host.kit.getInputLevel();
        QTest::qWait(50);
    }

    EXPECT_GE(framesRun() - framesBefore, kFrames) << "the sound threads stalled";
    // Under the sanitizers nothing is counted, but the call still runs for their checks.
    if (allocationcounter::available()) {
        EXPECT_EQ(allocationcounter::count(), 0);
    }
    EXPECT_GT(guest1.kit.getOutputLevel(g1), 5); // the call carried sound all along
    host.kit.stopRecordingMicrophone();
    guest1.kit.stopPlayingFile(g1);
}
