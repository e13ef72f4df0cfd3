#include "platform/AudioDevices.h"
#include "../media/ToneAnalysis.h"
#include "platform/AudioDeviceDelegate.h"
#include "platform/AudioDevicesDelegate.h"
#include "platform/voicekit/OutStream.h"
#include "platform/voicekit/VoiceKit.h"
#include "support/EventWait.h"
#include "support/PrivateSoundServer.h"
#include "support/ScopedServerAddress.h"
#include "support/SoundServer.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using soundserver::pactl;

// A null sink of the test's own, so tests running side by side do not move each other's volumes.
struct ScopedSink {
    QString name;
    QString module;
    explicit ScopedSink(const QString &base)
        : name(QStringLiteral("%1_%2").arg(base).arg(QCoreApplication::applicationPid()))
        , module(pactl({"load-module", "module-null-sink", "sink_name=" + name})) {}
    ~ScopedSink() {
        if (!module.isEmpty()) pactl({"unload-module", module});
    }
};

struct ListWatcher : AudioDevicesDelegate {
    int changes = 0;
    void audioDeviceListChanged() override { ++changes; }
};

struct DeviceWatcher : AudioDeviceDelegate {
    int volumeChanges = 0;
    int sourceChanges = 0;
    void audioDeviceVolumeChanged(AudioDevice *, AudioDevice::Direction, int) override { ++volumeChanges; }
    void audioDeviceDataSourceChanged(AudioDevice *, AudioDevice::Direction) override { ++sourceChanges; }
};

class AudioDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!soundserver::runs())
            GTEST_SKIP() << "no sound server (pactl info fails): run inside scripts/test";
        devices = AudioDevices::sharedInstance();
        ASSERT_TRUE(devices->connected());
    }
    void TearDown() override { AudioDevices::dispose(); }
    AudioDevices *devices = nullptr;
};

} // namespace

TEST_F(AudioDevicesTest, ListsTheServersDevicesWithoutMonitors) {
    const auto sink = devices->deviceWithUID("testsink");
    const auto mic = devices->deviceWithUID("testmic");
    const auto sine = devices->deviceWithUID("sine");
    ASSERT_TRUE(sink && mic && sine);
    EXPECT_TRUE(sink->isOutput());
    EXPECT_TRUE(mic->isInput());
    EXPECT_FALSE(devices->deviceWithUID("testsink.monitor"));
    EXPECT_EQ(devices->defaultOutputDevice(), sink);
    EXPECT_EQ(devices->defaultInputDevice(), mic);
    EXPECT_EQ(devices->deviceWithModelUID(sink->modelUID()), sink);
    EXPECT_EQ(QString::number(sink->deviceID()), pactl({"list", "short", "sinks"})
                                                     .split(QLatin1Char('\n'))
                                                     .filter(QStringLiteral("\ttestsink\t"))
                                                     .value(0)
                                                     .section(QLatin1Char('\t'), 0, 0)); // the server's index
    // The same object answers each time, so a delegate set on it stays.
    EXPECT_EQ(devices->deviceWithUID("testsink"), sink);
    EXPECT_TRUE(sink->dataSources(AudioDevice::Direction::Playback).isEmpty()); // a null sink has no ports
    EXPECT_FALSE(sink->setDataSource(AudioDevice::Direction::Playback, 12345));
    EXPECT_EQ(AudioDevice::dataSourceNumber("analog-input-mic"),
              AudioDevice::dataSourceNumber("analog-input-mic"));
    EXPECT_NE(AudioDevice::dataSourceNumber("analog-input-mic"),
              AudioDevice::dataSourceNumber("analog-input-linein"));
}

TEST_F(AudioDevicesTest, ReadsAndSetsVolumesPerChannelAndDirection) {
    ScopedSink own(QStringLiteral("volumes"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices->deviceWithUID(own.name) != nullptr; }, 30000));
    const auto sink = devices->deviceWithUID(own.name);
    using D = AudioDevice::Direction;
    ASSERT_EQ(sink->channelCount(D::Playback), 2);
    EXPECT_EQ(sink->channelCount(D::Recording), 0);
    EXPECT_FALSE(sink->volume(D::Recording, 0));
    ASSERT_TRUE(sink->setVolume(D::Playback, 0, 0.5f));
    EXPECT_NEAR(*sink->volume(D::Playback, 1), 0.5f, 0.01f);
    ASSERT_TRUE(sink->setVolume(D::Playback, 2, 0.25f));
    EXPECT_NEAR(*sink->volume(D::Playback, 2), 0.25f, 0.01f);
    EXPECT_NEAR(*sink->volume(D::Playback, 1), 0.5f, 0.01f);
    EXPECT_NEAR(*sink->volume(D::Playback, 0), 0.5f, 0.01f); // the loudest channel
    EXPECT_FALSE(sink->setVolume(D::Playback, 3, 0.5f));
    EXPECT_FALSE(sink->setVolume(D::Playback, 0, 1.5f));
    EXPECT_TRUE(pactl({"get-sink-volume", own.name}).contains("25%"));
}

TEST_F(AudioDevicesTest, DeliversListAndVolumeChangesOnItsThread) {
    ListWatcher list;
    DeviceWatcher watcher;
    devices->setDelegate(&list);

    std::shared_ptr<AudioDevice> extra;
    QString name;
    {
        ScopedSink own(QStringLiteral("plugged"));
        name = own.name;
        ASSERT_FALSE(own.module.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return list.changes > 0; }, 30000));
        extra = devices->deviceWithUID(name);
        ASSERT_TRUE(extra);
        extra->setDelegate(&watcher);
        pactl({"set-sink-volume", name, "40%"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.volumeChanges > 0; }, 30000));
        EXPECT_EQ(watcher.sourceChanges, 0);
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !devices->deviceWithUID(name); }, 30000));
    EXPECT_FALSE(extra->present()); // its holder keeps it, marked gone
    extra->setDelegate(nullptr);
    devices->setDelegate(nullptr);
}

// A device handed out keeps the connection, and the sound server's thread, alive after the facility
// goes: the server's events of that time reach neither the gone facility nor the next one.
TEST_F(AudioDevicesTest, ADeviceOutlivingTheFacilityLeavesItsEventsUntold) {
    ScopedSink own(QStringLiteral("outlived"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices->deviceWithUID(own.name) != nullptr; }, 30000));
    const auto held = devices->deviceWithUID(own.name);
    AudioDevices::dispose();
    EXPECT_FALSE(held->present());
    for (const char *volume : {"30%", "60%", "45%"})
        pactl({"set-sink-volume", own.name, volume});
    QTest::qWait(200); // the events arrive while nobody listens

    devices = AudioDevices::sharedInstance();
    const auto fresh = devices->deviceWithUID(own.name);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, held);
    EXPECT_TRUE(pactl({"get-sink-volume", own.name}).contains("45%"));
}

TEST_F(AudioDevicesTest, DeliversOnTheThreadItWasMovedTo) {
    struct ThreadWatcher : AudioDevicesDelegate {
        std::atomic<QThread *> thread{nullptr};
        std::atomic<int> changes{0};
        void audioDeviceListChanged() override {
            thread = QThread::currentThread();
            ++changes;
        }
    } watcher;
    // Qt's queued calls synchronise inside Qt, out of the thread sanitizer's sight: the work goes over
    // through an atomic, set before each hand-over and cleared after it, and the queued call carries nothing.
    static std::atomic<const std::function<void()> *> handed{nullptr};
    const auto handOver = [&](const std::function<void()> &work) {
        handed.store(&work, std::memory_order_release);
        QMetaObject::invokeMethod(
            devices,
            [] {
                (*handed.load(std::memory_order_acquire))();
                handed.store(nullptr, std::memory_order_release);
            },
            Qt::BlockingQueuedConnection);
        EXPECT_EQ(handed.load(std::memory_order_acquire), nullptr);
    };
    QThread worker;
    worker.start();
    devices->setDelegate(&watcher);
    devices->deliverNotificationsOn(&worker);
    handOver([] {});
    {
        ScopedSink own(QStringLiteral("moved"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return watcher.changes > 0; }, 30000));
    }
    EXPECT_EQ(watcher.thread.load(), &worker);
    // Back to this thread before the worker ends.
    QThread *here = QThread::currentThread();
    handOver([&] { devices->deliverNotificationsOn(here); });
    // Qt hands the moved timers over in an event posted to this thread; take it before the test ends, or
    // the process ends with it pending and its timer list is reported as a leak.
    QCoreApplication::sendPostedEvents();
    devices->setDelegate(nullptr);
    worker.quit();
    worker.wait();
}

TEST(AudioDevicesServerTest, ListsTheDevicesOfARestartedServer) {
    if (!soundserver::runs()) GTEST_SKIP() << "no sound server (pactl info fails): run inside scripts/test";
    PrivateSoundServer server;
    if (!server.start()) GTEST_SKIP() << "cannot start a private sound server";
    ScopedServerAddress address(server.address());
    AudioDevices *devices = AudioDevices::sharedInstance();
    ListWatcher list;
    devices->setDelegate(&list);
    ASSERT_TRUE(devices->connected());
    const auto before = devices->deviceWithUID(QStringLiteral("privsink"));
    ASSERT_TRUE(before);

    server.stop();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !devices->connected() && list.changes > 0; }, 30000));
    EXPECT_FALSE(devices->deviceWithUID(QStringLiteral("privsink"))); // the gone server's sink is not listed
    EXPECT_FALSE(before->present());
    EXPECT_FALSE(before->setVolume(AudioDevice::Direction::Playback, 0, 0.5f));

    const int changes = list.changes;
    ASSERT_TRUE(server.start({QStringLiteral("module-null-sink sink_name=aftersink")}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return devices->deviceWithUID(QStringLiteral("aftersink")) != nullptr; }, 30000));
    EXPECT_GT(list.changes, changes);
    const auto after = devices->deviceWithUID(QStringLiteral("privsink"));
    ASSERT_TRUE(after);
    EXPECT_TRUE(after->present());
    EXPECT_TRUE(after->setVolume(AudioDevice::Direction::Playback, 0, 0.5f)); // through the new connection
    devices->setDelegate(nullptr);
    AudioDevices::dispose();
}

namespace {
struct Capture : voicekit::OutStream {
    std::mutex mutex;
    std::vector<int16_t> samples;
    bool Write(const void *data, int length) override {
        std::lock_guard lock(mutex);
        const auto *s = static_cast<const int16_t *>(data);
        samples.insert(samples.end(), s, s + length / 2);
        return length == voicekit::kFrameBytes;
    }
    size_t size() {
        std::lock_guard lock(mutex);
        return samples.size();
    }
};

// Records the kit's microphone until half a second has come in and checks it is the sine source's tone.
// A source does not have to deliver at once: the test server's sine source posts two seconds at a time,
// and a stream joining it while another program records waits for the next block.
void expectSineRecorded(voicekit::VoiceKit &kit) {
    Capture capture;
    ASSERT_EQ(kit.startRecordingMicrophone(&capture, nullptr), 0);
    const bool enough =
        QTest::qWaitFor([&] { return capture.size() > size_t(voicekit::kSampleRate / 2); }, 30000);
    ASSERT_EQ(kit.stopRecordingMicrophone(), 0);
    ASSERT_TRUE(enough) << capture.size() << " samples recorded";
    std::vector<int16_t> got;
    {
        std::lock_guard lock(capture.mutex);
        got = capture.samples;
    }
    const std::vector<int16_t> tail(got.end() - voicekit::kSampleRate / 4, got.end());
    EXPECT_GT(tone::power(tail, 440.0, voicekit::kSampleRate),
              10 * tone::power(tail, 880.0, voicekit::kSampleRate));
    EXPECT_GT(tone::rms(tail), 1000.0);
}

// Whether the process <pid> records from <source>, as the server lists its streams. Tests beside this one
// record from the same source, their streams coming and going, so only the process's own stream tells.
bool recordsFrom(qint64 pid, const QString &source) {
    const QString index = soundserver::indexWhere(QStringLiteral("sources"), 1, source);
    const QString process = QStringLiteral("application.process.id = \"%1\"").arg(pid);
    const QString from = QStringLiteral("\tSource: %1\n").arg(index);
    const QStringList outputs = pactl({"list", "source-outputs"}).split(QStringLiteral("Source Output #"));
    return !index.isEmpty() && std::any_of(outputs.begin(), outputs.end(), [&](const QString &output) {
        return output.contains(process) && output.contains(from);
    });
}
} // namespace

TEST_F(AudioDevicesTest, VoiceKitRecordsAndPlaysThroughTheChosenDevices) {
    const auto sine = devices->deviceWithUID("sine");
    ScopedSink own(QStringLiteral("speaker"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return devices->deviceWithUID(own.name) != nullptr; }, 30000));
    const auto sink = devices->deviceWithUID(own.name);
    voicekit::VoiceKit kit;
    ASSERT_EQ(kit.init(), 0);
    ASSERT_EQ(kit.setSoundDevices(sine->deviceID(), sink->deviceID()), 0);
    EXPECT_EQ(kit.setSoundDevices(9999, sink->deviceID()), -1);

    expectSineRecorded(kit);

    // Speaker volume is the output device's volume.
    ASSERT_EQ(kit.setSpeakerVolume(128), 0);
    EXPECT_NEAR(kit.getSpeakerVolume(), 128, 1);
    EXPECT_TRUE(pactl({"get-sink-volume", own.name}).contains("50%"));

    // Playout opens a stream on the sink.
    const int ch = kit.createChannel();
    ASSERT_EQ(kit.startPlayout(ch), 0);
    EXPECT_EQ(soundserver::ownSinkInputsNamed(QStringLiteral("Voice playout")), 1);
    ASSERT_EQ(kit.stopPlayout(ch), 0);
    EXPECT_TRUE(QTest::qWaitFor(
        [] { return soundserver::ownSinkInputsNamed(QStringLiteral("Voice playout")) == 0; }, 30000));
}

TEST_F(AudioDevicesTest, VoiceKitRecordsASourceAnotherProgramRecordsToo) {
    // Many programs record the same microphone; the kit's stream joins a source that is already running.
    const auto sine = devices->deviceWithUID("sine");
    ASSERT_TRUE(sine);
    QProcess other;
    other.setStandardOutputFile(QProcess::nullDevice());
    other.start(QStringLiteral("parec"),
                {QStringLiteral("-d"), QStringLiteral("sine"), QStringLiteral("--latency-msec=10")});
    if (!other.waitForStarted(kEventWaitMs)) GTEST_SKIP() << "parec is not installed";
    ASSERT_TRUE(QTest::qWaitFor([&] { return recordsFrom(other.processId(), QStringLiteral("sine")); },
                                kEventWaitMs));

    voicekit::VoiceKit kit;
    ASSERT_EQ(kit.init(), 0);
    ASSERT_EQ(kit.setSoundDevices(sine->deviceID(), devices->defaultOutputDevice()->deviceID()), 0);
    expectSineRecorded(kit);
    other.kill();
    other.waitForFinished(3000);
}
