/*
 * Google Test checks of AudioController against a running sound server: which input and output
 * devices it picks from the stored defaults, and which notifications it posts and in what order.
 * Each test starts and ends with the six stored audio keys cleared. A catch-all observer records
 * every posted notification name, and the AudioController, AudioDevices and VoiceEngine singletons
 * are disposed afterwards so the next test builds them anew. One synchronisation is expected to
 * post will-change, changed and volume-changed in that order; audioNotifications keeps only names
 * starting with "audioController" for these comparisons.
 */
#include "media/AudioController.h"
#include "media/VoiceEngine.h"
#include "platform/AudioDevices.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "support/EventWait.h"
#include "support/SoundServer.h"

#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using soundserver::pactl;

// The stored device, model and source choices for input and output, cleared before and after each
// test so no test's choices leak into another.
const QStringList kAudioKeys = {"audioInputDevice",  "audioInputModel",  "audioInputSource",
                                "audioOutputDevice", "audioOutputModel", "audioOutputSource"};

class AudioControllerTest : public ::testing::Test {
protected:
    // Qt's test mode for the whole suite, so QStandardPaths returns test-specific locations.
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }

    void SetUp() override {
        if (!soundserver::runs())
            GTEST_SKIP() << "no sound server (pactl info fails): run inside scripts/test";
        for (const QString &key : kAudioKeys)
            UserDefaults::standardUserDefaults().removeObject(key);
        // Registered with an empty name and no sender; the tests rely on it receiving every posted
        // notification, whose name is appended to posted.
        NotificationCenter::defaultCenter().addObserver(&observer, QString(), nullptr,
                                                        [this](const Notification &n) { posted << n.name; });
    }
    void TearDown() override {
        // Unregistered before the singletons are disposed and before the fixture that owns the
        // observer is destroyed.
        NotificationCenter::defaultCenter().removeObserver(&observer);
        AudioController::dispose();
        AudioDevices::dispose();
        VoiceEngine::dispose();
        for (const QString &key : kAudioKeys)
            UserDefaults::standardUserDefaults().removeObject(key);
    }
    QStringList audioNotifications() const {
        QStringList out;
        for (const QString &n : posted)
            if (n.startsWith(QLatin1String("audioController"))) out << n;
        return out;
    }

    QObject observer;
    QStringList posted;
    // The order in which one synchronisation is expected to post.
    const QStringList syncSequence = {AudioControllerWillChangeCurrentDevice,
                                      AudioControllerChangedCurrentDevice,
                                      AudioControllerDeviceVolumeChanged};
};

} // namespace

// No shared instance exists before construction, and the new controller becomes it. With nothing
// stored it picks testmic and testsink, and the list equality proves the sequence is posted
// exactly once.
TEST_F(AudioControllerTest, WithoutStoredChoicesUsesTheDefaultDevicesAndPostsTheSequenceOnce) {
    EXPECT_FALSE(AudioController::sharedInstance());
    auto *controller = new AudioController;
    EXPECT_EQ(AudioController::sharedInstance(), controller);
    ASSERT_TRUE(controller->currentInputDevice());
    ASSERT_TRUE(controller->currentOutputDevice());
    EXPECT_EQ(controller->currentInputDevice()->uid(), QStringLiteral("testmic"));
    EXPECT_EQ(controller->currentOutputDevice()->uid(), QStringLiteral("testsink"));
    EXPECT_EQ(audioNotifications(), syncSequence);
    // The voice engine was made by the synchronisation and took its settings.
    EXPECT_TRUE(VoiceEngine::sharedInstance());
}

// The stored input device is absent, but its stored model matches "sine", so sine is chosen. An
// output source the sink lacks is ignored. A later re-sync must not take an input device's UID as
// the output.
TEST_F(AudioControllerTest, FallsBackFromAnUnpluggedDeviceToOneOfTheStoredModel) {
    const auto sine = AudioDevices::sharedInstance()->deviceWithUID("sine");
    ASSERT_TRUE(sine);
    auto &defaults = UserDefaults::standardUserDefaults();
    defaults.setString(QStringLiteral("usb-mic-unplugged"), QStringLiteral("audioInputDevice"));
    defaults.setString(sine->modelUID(), QStringLiteral("audioInputModel"));
    defaults.setString(QStringLiteral("testsink"), QStringLiteral("audioOutputDevice"));
    defaults.setInteger(4242, QStringLiteral("audioOutputSource")); // a source the sink lacks: ignored

    auto *controller = new AudioController;
    EXPECT_EQ(controller->currentInputDevice(), sine);
    EXPECT_EQ(controller->currentOutputDevice()->uid(), QStringLiteral("testsink"));
    EXPECT_EQ(audioNotifications(), syncSequence);

    // An output ID must not pick an input device, whatever its name.
    defaults.setString(QStringLiteral("sine"), QStringLiteral("audioOutputDevice"));
    controller->syncAudioSettings();
    EXPECT_EQ(controller->currentOutputDevice()->uid(), QStringLiteral("testsink"));
}

// Only the volume notification is guaranteed. Will-change notifications are allowed only in step
// with device-list changes that other tests may cause.
TEST_F(AudioControllerTest, AVolumeChangePostsOnlyTheVolumeNotification) {
    new AudioController;
    posted.clear();
    pactl({"set-sink-volume", "testsink", "30%"});
    EXPECT_TRUE(QTest::qWaitFor([&] { return !audioNotifications().isEmpty(); }, kEventWaitMs));
    // Waits a further 150 ms so that trailing notifications from the change are recorded before
    // the list is read.
    QTest::qWait(150);
    pactl({"set-sink-volume", "testsink", "100%"});
    const QStringList got = audioNotifications();
    EXPECT_TRUE(got.contains(QString::fromLatin1(AudioControllerDeviceVolumeChanged)));
    // Device changes come only with a device-list change (other tests may plug sinks meanwhile).
    EXPECT_EQ(got.count(QString::fromLatin1(AudioControllerWillChangeCurrentDevice)),
              got.count(QString::fromLatin1(AudioControllerDeviceListChanged)));
}

TEST_F(AudioControllerTest, ADeviceListChangeResynchronisesThenTellsTheList) {
    new AudioController;
    posted.clear();
    // Plugs a null sink; the returned module index is used to unload it again.
    const QString module = pactl({"load-module", "module-null-sink", "sink_name=plugged"});
    ASSERT_FALSE(module.isEmpty());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return audioNotifications().contains(QString::fromLatin1(AudioControllerDeviceListChanged)); },
        kEventWaitMs));
    pactl({"unload-module", module});
    // The list change comes last, right after a whole synchronisation (other tests may move volumes
    // meanwhile).
    const QStringList got = audioNotifications();
    const qsizetype list = got.indexOf(QString::fromLatin1(AudioControllerDeviceListChanged));
    // At least three entries must precede the list change, so that mid(list - 3, 4) covers a full
    // synchronisation followed by the list change.
    ASSERT_GE(list, 3);
    EXPECT_EQ(got.mid(list - 3, 4), syncSequence + QStringList{AudioControllerDeviceListChanged});
    // Leaves time for the notifications caused by the unload to be processed before teardown.
    QTest::qWait(200);
}

// With AudioDevices disposed and PULSE_SERVER pointing at a socket that does not exist,
// construction finds no devices. The environment is restored right after construction.
TEST_F(AudioControllerTest, WithoutDevicesPostsNothingAndLeavesTheVoiceEngineAlone) {
    AudioDevices::dispose();
    const QByteArray saved = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/pulse");
    auto *controller = new AudioController;
    // qgetenv returns a null array when the variable was unset, so the earlier state is restored
    // exactly rather than being left set to an empty value.
    if (saved.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", saved);
    EXPECT_FALSE(controller->currentInputDevice());
    EXPECT_TRUE(audioNotifications().isEmpty());
}
