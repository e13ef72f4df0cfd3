// The Audio pane against the test sound server: its pop-ups follow the server's devices, and a choice is
// stored and applied at once, moving a playing voice stream to the chosen speaker.
#include "setup/AudioPrefsPanel.h"
#include "media/AudioController.h"
#include "media/VoiceEngine.h"
#include "platform/AudioDevices.h"
#include "setup/PaneFixture.h"
#include "support/SoundServer.h"

#include <QComboBox>
#include <QTest>

namespace {

using soundserver::pactl;

// Every key the pane may write. SetUp and TearDown remove all six, so a choice stored by one test
// never steers the next.
const QStringList kAudioKeys = {audiokeys::inputDevice,  audiokeys::inputModel,  audiokeys::inputSource,
                                audiokeys::outputDevice, audiokeys::outputModel, audiokeys::outputSource};

// Reads a pop-up's item titles in order, for comparing whole menus.
QStringList itemsOf(const QComboBox &popUp) {
    QStringList items;
    for (int i = 0; i < popUp.count(); ++i)
        items << popUp.itemText(i);
    return items;
}

class AudioPane : public PaneFixture {
protected:
    void SetUp() override {
        for (const QString &key : kAudioKeys)
            defaults.removeObject(key);
    }
    // Destroys the pane before disposing the shared controller, device list and voice engine it
    // was given, then clears the keys again.
    void TearDown() override {
        pane.reset();
        AudioController::dispose();
        AudioDevices::dispose();
        VoiceEngine::dispose();
        for (const QString &key : kAudioKeys)
            defaults.removeObject(key);
    }
    // A null controller also passes no device list, which gives the no-devices pane. Callers wrap
    // this in ASSERT_NO_FATAL_FAILURE, so a pop-up missing by object name stops the test.
    void makePane(AudioController *controller) {
        pane = std::make_unique<AudioPrefsPanel>(AudioPrefsPanel::Collaborators{
            services(), controller, controller ? AudioDevices::sharedInstance() : nullptr});
        pane->setupPreferenceData();
        input = control<QComboBox>(*pane, "inputDevicePopUp");
        output = control<QComboBox>(*pane, "outputDevicePopUp");
        ASSERT_TRUE(input && output);
    }
    std::unique_ptr<AudioPrefsPanel> pane;
    QComboBox *input = nullptr;
    QComboBox *output = nullptr;
};

} // namespace

TEST_F(AudioPane, AChoiceStoresIdentifiersOnlyWhenNotEmptyAndTheSourceOnlyWhenThereIsOne) {
    // storeChoice writes straight into the defaults with no pane. An empty answer from stored()
    // marks a key that is absent.
    AudioPrefsPanel::storeChoice(defaults, true, "usb-mic", "usb-model", 7u);
    EXPECT_EQ(stored(audiokeys::inputDevice), "<string>usb-mic</string>");
    EXPECT_EQ(stored(audiokeys::inputModel), "<string>usb-model</string>");
    EXPECT_EQ(stored(audiokeys::inputSource), "<integer>7</integer>");
    // A device reporting no identifiers leaves the previous ones; no source removes the key.
    AudioPrefsPanel::storeChoice(defaults, true, "", "", std::nullopt);
    EXPECT_EQ(stored(audiokeys::inputDevice), "<string>usb-mic</string>");
    EXPECT_EQ(stored(audiokeys::inputModel), "<string>usb-model</string>");
    EXPECT_EQ(stored(audiokeys::inputSource), "");
    // Output direction: the device is written, the empty model leaves its key absent, and a source
    // of 0 leaves no source key.
    AudioPrefsPanel::storeChoice(defaults, false, "speaker", "", 0u);
    EXPECT_EQ(stored(audiokeys::outputDevice), "<string>speaker</string>");
    EXPECT_EQ(stored(audiokeys::outputModel), "");
    EXPECT_EQ(stored(audiokeys::outputSource), "");
    EXPECT_EQ(stored(audiokeys::inputDevice), "<string>usb-mic</string>") << "the other direction stays";
}

TEST_F(AudioPane, WithoutDevicesBothPopUpsSayNoneAndAreDisabled) {
    ASSERT_NO_FATAL_FAILURE(makePane(nullptr));
    for (const QComboBox *popUp : {input, output}) {
        EXPECT_EQ(itemsOf(*popUp), QStringList{"No devices available"});
        EXPECT_FALSE(popUp->isEnabled());
    }
}

TEST_F(AudioPane, PopUpsFollowTheServersDevicesAndAChoiceMovesThePlayingStream) {
    // Needs a sound server that pactl can reach, and is skipped instead of failed without one.
    if (!soundserver::runs()) GTEST_SKIP() << "no sound server (pactl info fails): run inside scripts/test";
    auto *controller = new AudioController;
    ASSERT_NO_FATAL_FAILURE(makePane(controller));
    // The current devices are selected; a monitor is no microphone.
    const QString currentOutput = controller->currentOutputDevice()->name();
    EXPECT_EQ(output->currentText(), currentOutput);
    EXPECT_EQ(input->currentText(), controller->currentInputDevice()->name());
    EXPECT_FALSE(itemsOf(*input).contains("Monitor of " + currentOutput));

    // A voice channel plays on the current speaker.
    VoiceEngine *engine = VoiceEngine::sharedInstance();
    ASSERT_TRUE(engine);
    const int channel = engine->createChannel();
    ASSERT_TRUE(engine->startPlayout(channel));

    // A speaker appears: the open pane's pop-ups are rebuilt.
    const QString name = QStringLiteral("panesink_%1").arg(QCoreApplication::applicationPid());
    const QString title = QStringLiteral("PaneSink%1").arg(QCoreApplication::applicationPid());
    // pactl answers with the loaded module's index, which is kept to unload the sink at the end.
    // An empty answer means the load failed.
    const QString module = pactl({"load-module", "module-null-sink", "sink_name=" + name,
                                  "sink_properties=device.description=" + title});
    ASSERT_FALSE(module.isEmpty());
    // Device changes reach the pane asynchronously, so the test polls for up to 30 seconds and
    // prints the items if the title never appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return itemsOf(*output).contains(title); }, 30000))
        << itemsOf(*output).join(", ").toStdString();
    EXPECT_EQ(output->currentText(), currentOutput) << "the rebuilt pop-up keeps the current device";

    // Choosing it stores it and moves the stream there.
    output->setCurrentIndex(output->findText(title));
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // signal is raised by hand to run the pane's handler.
    emit output->activated(output->currentIndex());
    EXPECT_EQ(stored(audiokeys::outputDevice), "<string>" + name + "</string>");
    EXPECT_EQ(stored(audiokeys::outputSource), "");
    EXPECT_EQ(controller->currentOutputDevice()->uid(), name);
    // The new sink's index, looked up by its name, is then awaited among the sink inputs, which
    // shows the playing voice stream was moved onto it.
    const QString sinkIndex = soundserver::indexWhere("sinks", 1, name);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !soundserver::indexWhere("sink-inputs", 1, sinkIndex).isEmpty(); }, 30000))
        << pactl({"list", "short", "sink-inputs"}).toStdString();

    // It goes: the pop-up loses it.
    pactl({"unload-module", module});
    // Unloading the module removes the sink, and the pop-up must drop its title within the same
    // 30-second wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !itemsOf(*output).contains(title); }, 30000));
    engine->deleteChannel(channel);
}
