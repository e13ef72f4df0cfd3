// The clip-recording panel offscreen, its controls loaded from its interface file: recording up to the
// ten-second limit, playing back until the clip ends, a recorder that cannot start, and, on the test
// sound server, a clip recorded from a microphone through the shared voice engine with its volume set
// from the slider.
#include "media/windows/AudioRecordController.h"
#include "media/AudioController.h"
#include "media/AudioPlayer.h"
#include "media/AudioRecorder.h"
#include "media/GSMAudioCodec.h"
#include "media/SoxDecoding.h"
#include "media/ToneAnalysis.h"
#include "platform/AudioDevices.h"
#include "platform/UserDefaults.h"
#include "platform/voicekit/ExternalAudioDeviceModule.h"
#include "support/EventWait.h"
#include "support/SoundDevices.h"
#include "support/SoundServer.h"
#include "ui_AudioRecordPanel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QSlider>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {
using voicekit::ExternalAudioDeviceModule;
using voicekit::kFrameSamples;

// Builds a voice engine on the given device module and hands the engine ownership of the module.
std::unique_ptr<VoiceEngine> engineOn(ExternalAudioDeviceModule *device) {
    return VoiceEngine::init(std::unique_ptr<voicekit::AudioDeviceModule>(device));
}

// Each test gets a freshly loaded panel and a new controller. Its recorder records through
// micEngine and its player plays through a separate engine on speaker, both with the GSM codec.
// awakeFromNib connects the controller to the loaded form before the panel is shown.
class AudioRecordControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        panel.reset(AudioRecordController::loadPanel(nullptr, form));
        ASSERT_TRUE(panel);
        controller = std::make_unique<AudioRecordController>(
            std::make_unique<AudioRecorder>(GSMAudioCodec::codec(), micEngine.get()),
            std::make_unique<AudioPlayer>(GSMAudioCodec::codec(), engineOn(speaker)));
        controller->awakeFromNib(form);
        panel->show();
    }
    // The controller is destroyed before the panel it was wired to.
    void TearDown() override {
        controller.reset();
        panel.reset();
    }

    template <typename T = QWidget> T *control(const char *name) const {
        return panel->findChild<T *>(QLatin1String(name));
    }
    bool enabled(const char *name) const { return control(name)->isEnabled(); }
    QString status() const { return control<QLabel>("audioStatusTextField")->text(); }
    void click(const char *name) { QTest::mouseClick(control<QAbstractButton>(name), Qt::LeftButton); }
    // Plays a tone into the microphone, 10 ms a write, on a thread as a sound card does.
    void speak(int milliseconds) {
        // The thread is joined at once, so every frame has been pushed before speak returns. At 16
        // samples a millisecond, 2100 ms gives 33600 samples, which is 210 frames of 160; any tail
        // shorter than a frame is dropped.
        std::thread card([&] {
            const auto samples = tone::sine(440.0, 16000, milliseconds * 16);
            for (size_t at = 0; at + kFrameSamples <= samples.size(); at += kFrameSamples)
                microphone->pushRecorded(samples.data() + at);
        });
        card.join();
    }

    // Members are built in declaration order, so micEngine is ready before SetUp hands it to the
    // recorder. speaker stays a raw pointer because SetUp passes its ownership to the player's
    // engine.
    ExternalAudioDeviceModule *microphone = new ExternalAudioDeviceModule;
    std::unique_ptr<VoiceEngine> micEngine = engineOn(microphone);
    ExternalAudioDeviceModule *speaker = new ExternalAudioDeviceModule;
    Ui::AudioRecordPanel form;
    std::unique_ptr<QWidget> panel;
    std::unique_ptr<AudioRecordController> controller;
};
} // namespace

TEST_F(AudioRecordControllerTest, RecordsUpToTenSecondsAndStopsItselfAtTheLimit) {
    EXPECT_FALSE(enabled("playButton"));
    EXPECT_FALSE(enabled("stopButton"));
    EXPECT_TRUE(enabled("recordButton"));
    EXPECT_EQ(status(), QStringLiteral("0 secs of 10 recorded (0 KB total)"));

    click("recordButton");
    ASSERT_TRUE(controller->isRecording());
    EXPECT_TRUE(enabled("stopButton"));
    EXPECT_FALSE(enabled("recordButton"));
    EXPECT_FALSE(enabled("playButton"));
    EXPECT_FALSE(enabled("inputPopUpButton"));
    EXPECT_TRUE(control<QCheckBox>("sendAudioCheckbox")->isChecked());
    EXPECT_TRUE(controller->hasChanged());

    // 2.1 s of tone yields 3300 bytes, which is 100 GSM frames of 33 bytes, or two seconds. The
    // status shows 3300 bytes as 3 KB, and the progress bar value equals the byte count while
    // recording.
    speak(2100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->data().size() == 3300; }, kEventWaitMs));
    EXPECT_EQ(status(), QStringLiteral("2 secs of 10 recorded (3 KB total)"));
    EXPECT_EQ(control<QProgressBar>("audioProgressIndicator")->value(), 3300);

    // Ten seconds in all fit; the fifty-first block does not, and the next tick stops the recording.
    speak(9000);
    // With 2.1 s already recorded and 9 s more pushed, the clip reaches the ten-second cap and the
    // recording ends by itself. The cap is 16500 bytes: fifty 330-byte blocks, or 500 GSM frames.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isRecording(); }, kEventWaitMs));
    EXPECT_EQ(controller->data().size(), 16500);
    EXPECT_EQ(status(), QStringLiteral("10 secs of 10 recorded (16 KB total)"));
    EXPECT_TRUE(enabled("playButton"));
    EXPECT_TRUE(enabled("recordButton"));
    EXPECT_FALSE(enabled("stopButton"));
    EXPECT_TRUE(enabled("inputPopUpButton"));
    EXPECT_EQ(control<QProgressBar>("audioProgressIndicator")->maximum(), 10);

    // The picture is saved to the directory named by the environment variable, or else to the
    // temporary directory, for viewing by hand. The check below uses only the grabbed image.
    const QString shots = qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QDir::tempPath());
    QDir().mkpath(shots);
    const QImage picture = panel->grab().toImage();
    picture.save(QDir(shots).filePath(QStringLiteral("AudioRecordPanel.png")));
    // The status line is on the picture: some of its pixels are text-dark.
    const QRect line = control("audioStatusTextField")->geometry();
    // Counts the pixels inside the status label's area whose lightness is under 100; more than 20
    // means its text was drawn.
    int dark = 0;
    for (int y = line.top(); y <= line.bottom(); ++y)
        for (int x = line.left(); x <= line.right(); ++x)
            if (picture.pixelColor(x, y).lightness() < 100) ++dark;
    EXPECT_GT(dark, 20);
}

TEST_F(AudioRecordControllerTest, PlaysTheClipBackUntilItEnds) {
    // Half a second of 440 Hz at 8000 Hz is 4000 samples, or 8000 bytes, which encode to 25 GSM
    // frames of 33 bytes, 825 bytes in all. Setting data this way does not count as a change.
    controller->setData(GSMAudioCodec::codec()->encodeData(
        QByteArray(reinterpret_cast<const char *>(tone::sine(440.0, 8000, 4000).data()), 8000)));
    EXPECT_FALSE(controller->hasChanged());
    ASSERT_TRUE(enabled("playButton"));
    std::atomic<bool> running{true};
    // Stands in for the sound card, pulling a playout frame from the speaker every 2 ms until told
    // to stop. This drains the player's audio so the clip can finish.
    std::thread card([&] {
        std::vector<int16_t> frame(kFrameSamples);
        while (running) {
            speaker->pullPlayout(frame.data());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    click("playButton");
    EXPECT_TRUE(controller->isPlaying());
    EXPECT_FALSE(enabled("recordButton"));
    // During playback the progress bar's maximum is the clip's 825 bytes.
    EXPECT_EQ(control<QProgressBar>("audioProgressIndicator")->maximum(), 825);
    // The tick after the clip has played out stops the panel.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !controller->isPlaying(); }, kEventWaitMs));
    running = false;
    card.join();
    EXPECT_TRUE(enabled("playButton"));
    EXPECT_TRUE(enabled("recordButton"));
    EXPECT_EQ(controller->data().size(), 825); // playing keeps the clip

    // An empty clip leaves nothing to play, so the play button is disabled.
    controller->setData(QByteArray());
    EXPECT_FALSE(enabled("playButton"));
}

TEST_F(AudioRecordControllerTest, ARecorderThatCannotStartSaysWhyAndLeavesThePanelIdle) {
    // A recorder with no codec cannot start, and the player here has no engine.
    controller = std::make_unique<AudioRecordController>(
        std::make_unique<AudioRecorder>(nullptr, micEngine.get()),
        std::make_unique<AudioPlayer>(GSMAudioCodec::codec(), nullptr));
    controller->awakeFromNib(form);
    click("recordButton");
    EXPECT_FALSE(controller->isRecording());
    EXPECT_FALSE(enabled("stopButton"));
    EXPECT_TRUE(enabled("recordButton"));
    // The failure is shown in a message box, found by its object name, that gives the error code
    // and text.
    const auto *alert = panel->findChild<QMessageBox *>(QStringLiteral("audioCaptureFailedAlert"));
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(),
              QStringLiteral("Audio capture failed: 8026 VoiceEngine has not been initialized yet."));
}

TEST(AudioRecordControllerOnTheSoundServer, RecordsTheMicrophoneAtTheVolumeTheSliderSets) {
    // The test is skipped unless a sound server is running.
    if (!soundserver::runs()) GTEST_SKIP() << "no sound server (pactl info fails): run inside scripts/test";
    SoundDevices devices(QStringLiteral("panel"), 440);
    ASSERT_TRUE(devices.isReady());
    auto &defaults = UserDefaults::standardUserDefaults();
    // The device uids are stored as the preferred input and output before the audio controller is
    // created, so the controller picks them.
    defaults.setString(devices.microphone(), QStringLiteral("audioInputDevice"));
    defaults.setString(devices.speaker(), QStringLiteral("audioOutputDevice"));
    // The controller is created with new and not held; AudioController::dispose below releases it.
    new AudioController; // owned through dispose, as the program's
    const auto microphone = AudioController::sharedInstance()->currentInputDevice();
    ASSERT_TRUE(microphone);
    ASSERT_EQ(microphone->uid(), devices.microphone());
    // A volume of 0.5 shows on the slider as 127 out of 255. Moving the slider to 230 must then
    // set the device's volume, read here on channel 1, to about 230/255, or 0.90.
    microphone->setVolume(AudioDevice::Direction::Recording, 0, 0.5f);

    QByteArray clip;
    {
        // The panel and controller live in this block, so they are gone before the shared audio
        // objects and the voice engine are disposed.
        Ui::AudioRecordPanel form;
        std::unique_ptr<QWidget> panel(AudioRecordController::loadPanel(nullptr, form));
        AudioRecordController controller;
        controller.awakeFromNib(form);
        auto *slider = panel->findChild<QSlider *>(QStringLiteral("slider"));
        EXPECT_TRUE(QTest::qWaitFor([&] { return slider->value() == 127; }, kEventWaitMs)) << slider->value();
        slider->setValue(230);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                const auto volume = microphone->volume(AudioDevice::Direction::Recording, 1);
                return volume && std::abs(*volume - 230.f / 255) < 0.01f;
            },
            kEventWaitMs));

        QTest::mouseClick(panel->findChild<QAbstractButton *>(QStringLiteral("recordButton")),
                          Qt::LeftButton);
        ASSERT_TRUE(controller.isRecording());
        // 1650 bytes is 50 GSM frames of 33 bytes, which is one second of 8000 Hz audio.
        EXPECT_TRUE(QTest::qWaitFor([&] { return controller.data().size() >= 1650; }, kEventWaitMs));
        QTest::mouseClick(panel->findChild<QAbstractButton *>(QStringLiteral("stopButton")), Qt::LeftButton);
        clip = controller.data();
    }
    // The shared objects are disposed, then the device preferences are removed so later tests do
    // not see them.
    AudioController::dispose();
    AudioDevices::dispose();
    VoiceEngine::dispose();
    defaults.removeObject(QStringLiteral("audioInputDevice"));
    defaults.removeObject(QStringLiteral("audioOutputDevice"));

    const auto samples = decodeWithSox(clip);
    ASSERT_TRUE(samples) << "sox does not read the clip";
    // Each 33-byte GSM frame decodes to 160 samples, so the decoded length follows from the clip
    // size.
    ASSERT_EQ(samples->size(), size_t(clip.size() / 33 * 160));
    // The first quarter is skipped as settling time. In the rest, the power at 440 Hz must be more
    // than twenty times the power at 1000 Hz.
    const std::vector<int16_t> steady(samples->begin() + samples->size() / 4, samples->end());
    EXPECT_GT(tone::power(steady, 440.0, 8000), 20 * tone::power(steady, 1000.0, 8000));
}
