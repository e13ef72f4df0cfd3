/*
 * Tests how PulseAudioDeviceModule and VoiceKit behave when the sound server takes a stream away,
 * goes away entirely, or stops answering. The first test kills each direction's stream through its
 * own PulseConnection and expects the module to report it stopped and then open a new stream. The
 * second stops and restarts a private server. The third freezes one and expects each kit call to
 * fail with its matching error within ten seconds. Direction pairs member pointers to the module's
 * start and state calls with a transport counter and the server's stream list, so each loop drives
 * both directions with one body.
 */
#include "platform/AudioDevices.h"
#include "platform/voicekit/PulseAudioDeviceModule.h"
#include "platform/voicekit/PulseConnection.h"
#include "platform/voicekit/VoiceKit.h"
#include "platform/voicekit/VoiceKitErrors.h"
#include "support/EventWait.h"
#include "support/PrivateSoundServer.h"
#include "support/ScopedServerAddress.h"
#include "support/SoundServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using soundserver::indexWhere;
using soundserver::pactl;

// A null sink and a null source of the test's own, so killing their streams touches no other test.
struct ScopedDevices {
    // The process id in the names keeps test processes running at the same time from colliding on
    // the server.
    QString sinkName = QStringLiteral("losssink_%1").arg(QCoreApplication::applicationPid());
    QString sourceName = QStringLiteral("losssource_%1").arg(QCoreApplication::applicationPid());
    // Members initialise in declaration order, so the names exist before the modules load, and the
    // modules exist before their indexes are looked up.
    QString sinkModule = pactl({"load-module", "module-null-sink", "sink_name=" + sinkName});
    QString sourceModule = pactl({"load-module", "module-null-source", "source_name=" + sourceName});
    QString sink = indexWhere(QStringLiteral("sinks"), 1, sinkName);
    QString source = indexWhere(QStringLiteral("sources"), 1, sourceName);
    ~ScopedDevices() {
        // An empty module index is skipped, so a load that returned nothing leaves nothing to
        // unload.
        if (!sinkModule.isEmpty()) pactl({"unload-module", sinkModule});
        if (!sourceModule.isEmpty()) pactl({"unload-module", sourceModule});
    }
};

// What `pactl kill-sink-input` / `kill-source-output` do, for a pactl without them.
bool killStream(bool playback, uint32_t index) {
    const auto connection = voicekit::PulseConnection::connect("device loss test");
    if (!connection) return false;
    // The lock is held while the kill is issued and awaited; the callback reports back by calling
    // signal on the same connection.
    voicekit::PulseConnection::Lock lock(*connection);
    struct Result {
        voicekit::PulseConnection *connection;
        bool success = false;
    } result{connection.get()};
    // The lambda captures nothing, so it converts to the plain C callback pointer libpulse takes;
    // its state arrives through the void* user data instead.
    const auto done = [](pa_context *, int success, void *u) {
        auto *r = static_cast<Result *>(u);
        r->success = success != 0;
        r->connection->signal();
    };
    pa_context *c = connection->context();
    connection->wait(playback ? pa_context_kill_sink_input(c, index, done, &result)
                              : pa_context_kill_source_output(c, index, done, &result));
    // Stays false unless the callback ran and the server reported success.
    return result.success;
}

struct CountingTransport : voicekit::AudioTransport {
    // Atomic because the module's sound threads increment these while the test thread reads them.
    std::atomic<int> recorded{0};
    std::atomic<int> played{0};
    void recordedFrame(const int16_t *, int) override { ++recorded; }
    void playoutFrame(int16_t *frame) override {
        // Playout is fed silence; only the number of calls matters here.
        std::fill(frame, frame + voicekit::kFrameSamples, int16_t(0));
        ++played;
    }
};

// One direction of the module, as the server sees it.
struct Direction {
    const char *name;
    bool (voicekit::PulseAudioDeviceModule::*start)();
    bool (voicekit::PulseAudioDeviceModule::*active)() const;
    std::atomic<int> CountingTransport::*frames;
    const char *streams; // the server's list of this direction's streams
    bool playback;
};

const Direction kDirections[] = {
    {"playout", &voicekit::PulseAudioDeviceModule::startPlayout, &voicekit::PulseAudioDeviceModule::playing,
     &CountingTransport::played, "sink-inputs", true},
    {"recording", &voicekit::PulseAudioDeviceModule::startRecording,
     &voicekit::PulseAudioDeviceModule::recording, &CountingTransport::recorded, "source-outputs", false},
};

bool framesFlow(const CountingTransport &transport, const Direction &d) {
    const int before = (transport.*d.frames).load();
    // Succeeds once more than 20 frames pass the count taken at the call, or fails after
    // kEventWaitMs.
    return QTest::qWaitFor([&] { return (transport.*d.frames).load() > before + 20; }, kEventWaitMs);
}

} // namespace

TEST(VoiceKitDeviceLossTest, AStreamTheServerKillsCountsAsStoppedAndStartsAfresh) {
    if (!soundserver::runs()) GTEST_SKIP() << "no sound server (pactl info fails): run inside scripts/test";
    ScopedDevices devices;
    ASSERT_FALSE(devices.sink.isEmpty());
    ASSERT_FALSE(devices.source.isEmpty());
    CountingTransport transport;
    voicekit::PulseAudioDeviceModule module;
    ASSERT_TRUE(module.initialize());
    module.setTransport(&transport);
    // The source index goes first and the sink second, matching setDevices' in/out order.
    ASSERT_TRUE(module.setDevices(devices.source.toUInt(), devices.sink.toUInt()));

    for (const Direction &d : kDirections) {
        SCOPED_TRACE(d.name);
        const QString device = d.playback ? devices.sink : devices.source;
        ASSERT_TRUE((module.*d.start)());
        // Frames must be flowing before the kill, so the stream found next is live and belongs to
        // this module.
        ASSERT_TRUE(framesFlow(transport, d));
        // Looks up the server's stream in this direction's list that is attached to the test's own
        // device.
        const QString stream = indexWhere(QString::fromLatin1(d.streams), 1, device);
        ASSERT_FALSE(stream.isEmpty());
        ASSERT_TRUE(killStream(d.playback, stream.toUInt()));
        // The module has to notice the server-side kill on its own and drop its active state
        // within kEventWaitMs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !(module.*d.active)(); }, kEventWaitMs));

        // The restart must open a new stream rather than reuse the killed one, which the server's
        // list confirms afterwards.
        ASSERT_TRUE((module.*d.start)());
        EXPECT_TRUE((module.*d.active)());
        EXPECT_TRUE(framesFlow(transport, d));
        EXPECT_FALSE(indexWhere(QString::fromLatin1(d.streams), 1, device).isEmpty());
    }
    // The other direction kept running through each kill.
    EXPECT_TRUE(module.playing());
    EXPECT_TRUE(module.recording());
    module.stopPlayout();
    module.stopRecording();
    EXPECT_FALSE(module.playing() || module.recording());
    module.setTransport(nullptr);
}

TEST(VoiceKitDeviceLossTest, LosingTheSoundServerStopsBothStreamsAndTheNextStartReconnects) {
    if (!soundserver::runs()) GTEST_SKIP() << "no sound server (pactl info fails): run inside scripts/test";
    PrivateSoundServer server;
    if (!server.start()) GTEST_SKIP() << "cannot start a private sound server";
    // For this scope, new connections are pointed at the private server's address.
    ScopedServerAddress address(server.address());
    CountingTransport transport;
    voicekit::PulseAudioDeviceModule module;
    ASSERT_TRUE(module.initialize());
    module.setTransport(&transport);
    for (const Direction &d : kDirections) {
        ASSERT_TRUE((module.*d.start)());
        ASSERT_TRUE(framesFlow(transport, d)) << d.name;
    }

    server.stop();
    // Stopping the server must clear both directions without any stop call from the test.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !module.playing() && !module.recording(); }, kEventWaitMs));
    for (const Direction &d : kDirections)
        EXPECT_FALSE((module.*d.start)()) << d.name; // nobody answers yet

    // Restarting the server, with nothing else changed, is enough for the next start calls to
    // reconnect.
    ASSERT_TRUE(server.start());
    for (const Direction &d : kDirections) {
        SCOPED_TRACE(d.name);
        ASSERT_TRUE((module.*d.start)());
        EXPECT_TRUE(framesFlow(transport, d));
    }
    module.stopPlayout();
    module.stopRecording();
    module.setTransport(nullptr);
}

namespace {
// Thaws the server after a while whatever the test does, so a wait that would never end still ends.
class ThawLater {
public:
    explicit ThawLater(PrivateSoundServer &server)
        : thread_([this, &server] {
            std::unique_lock lock(mutex_);
            // Wakes early when the destructor sets done_; otherwise it wakes after 30 s. The thaw
            // follows in either case.
            cv_.wait_for(lock, std::chrono::seconds(30), [this] { return done_; });
            server.thaw();
        }) {}
    ~ThawLater() {
        {
            // done_ is set under the mutex, so the waiting thread cannot check the predicate
            // between the set and the notify and then sleep through it.
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        cv_.notify_one();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool done_ = false;
    // Declared last, so the mutex, condition variable and flag are built before the thread that
    // uses them starts.
    std::thread thread_;
};
} // namespace

TEST(VoiceKitDeviceLossTest, AFrozenSoundServerGivesTheKitsErrorsInsteadOfHangingTheCaller) {
    if (!soundserver::runs()) GTEST_SKIP() << "no sound server (pactl info fails): run inside scripts/test";
    PrivateSoundServer server;
    if (!server.start()) GTEST_SKIP() << "cannot start a private sound server";
    ScopedServerAddress address(server.address());
    voicekit::VoiceKit kit;
    ASSERT_EQ(kit.init(), 0);
    // Proves the volume call works before the freeze, so a later failure is down to the frozen
    // server.
    ASSERT_GE(kit.getSpeakerVolume(), 0);
    const int ch = kit.createChannel();
    AudioDevices *devices = AudioDevices::sharedInstance();
    ASSERT_TRUE(devices->connected());
    const auto sink = devices->deviceWithUID(QStringLiteral("privsink"));
    ASSERT_TRUE(sink);

    server.freeze();
    // Created after the freeze, so the server thaws within 30 s even if a call below blocks.
    ThawLater thaw(server);
    namespace errors = voicekit::errors;
    const struct {
        const char *what;
        std::function<int()> call;
        int error;
    } cases[] = {
        {"speaker volume", [&] { return kit.getSpeakerVolume(); }, errors::kCannotAccessSpeakerVolume},
        {"microphone volume", [&] { return kit.setMicVolume(100); }, errors::kCannotSetMicLevel},
        {"playout", [&] { return kit.startPlayout(ch); }, errors::kCannotOpenPlayout},
        {"devices", [&] { return kit.setSoundDevices(0, 0); }, errors::kUndefinedSoundCardError},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QElapsedTimer clock;
        clock.start();
        // Each call must give up with -1 and leave its specific error code in lastError.
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(kit.lastError(), c.error);
        EXPECT_LT(clock.elapsed(), 10000); // bounded, where it used to wait for the server for good
    }
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(sink->volume(AudioDevice::Direction::Playback, 0));
    EXPECT_LT(clock.elapsed(), 10000);
    // A device that does not answer is still kept in the device list.
    EXPECT_TRUE(devices->deviceWithUID(QStringLiteral("privsink"))); // still listed

    // Back to normal once the server answers again.
    server.thaw();
    // Polls until the kit reads the volume again, since recovery after the thaw is not immediate.
    EXPECT_TRUE(QTest::qWaitFor([&] { return kit.getSpeakerVolume() >= 0; }, kEventWaitMs));
    EXPECT_EQ(kit.startPlayout(ch), 0);
    EXPECT_TRUE(sink->volume(AudioDevice::Direction::Playback, 0));
    AudioDevices::dispose();
}
