/*
 * Checks VideoPrefsPanel with no camera and with a FakeCamera behind VideoDigitizer. It covers the
 * source text, the Configure button, the disable-capture checkbox that stores
 * kVideoCaptureEnabledKey inverted, the self view's no-camera picture, and a restart of capture at
 * 320x240 on each save. BeepingPresenter counts what the digitizer asks of its settings presenter,
 * so Configure can be checked without a dialog.
 */
#include "setup/VideoPrefsPanel.h"
#include "media/CameraSettingsPresenter.h"
#include "media/FakeCamera.h"
#include "media/VideoDigitizer.h"
#include "media/windows/LocalVideoGLView.h"
#include "setup/PaneFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

struct BeepingPresenter : CameraSettingsPresenter {
    int beeps = 0;
    int runs = 0;
    void runSettingsDialog(CaptureDevice &) override { ++runs; }
    void beep() override { ++beeps; }
};

class VideoPane : public PaneFixture {
protected:
    // The capture switch is written straight to defaults without key(), so it is set back to on
    // after each test to keep it from leaking into later tests.
    void TearDown() override { defaults.setBool(true, VideoPrefsPanel::kVideoCaptureEnabledKey); }
    std::unique_ptr<VideoPrefsPanel> makePane(VideoDigitizer *camera) {
        // A null camera means no capture device at all.
        auto pane = std::make_unique<VideoPrefsPanel>(VideoPrefsPanel::Collaborators{services(), camera});
        pane->setupPreferenceData();
        return pane;
    }
};

} // namespace

TEST_F(VideoPane, WithoutACameraSaysWhyAndCaptureIsSwitchedForTheNextLaunch) {
    for (const bool captureOn : {true, false}) {
        defaults.setBool(captureOn, VideoPrefsPanel::kVideoCaptureEnabledKey);
        auto pane = makePane(nullptr);
        // With capture on but no camera the field says there is no source; with capture off it
        // says capture is disabled.
        EXPECT_EQ(control<QLineEdit>(*pane, "sourceField")->text(),
                  captureOn ? "No Video Source" : "Video Capture Disabled");
        EXPECT_FALSE(control<QPushButton>(*pane, "configureButton")->isEnabled());
        auto *disable = control<QCheckBox>(*pane, "disableCaptureCheckbox");
        // The checkbox shows the inverse of the stored enabled flag.
        EXPECT_EQ(disable->isChecked(), !captureOn);
        EXPECT_TRUE(disable->isEnabled()) << "a global setting, also outside a session";
        EXPECT_TRUE(control<QCheckBox>(*pane, "autoLaunchCheckbox")->isHidden());
        // The self view says it in white over its dark no-camera picture.
        pane->paneView()->show();
        int white = 0;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                // Counts pixels whose lightness (0 to 255) is above 150. More than 200 of them is
                // taken to mean the white text has been drawn, and the check is polled for up to
                // 30 s.
                const QImage shown = pane->selfView()->grab().toImage();
                white = 0;
                for (int y = 0; y < shown.height(); ++y)
                    for (int x = 0; x < shown.width(); ++x)
                        if (shown.pixelColor(x, y).lightness() > 150) ++white;
                return white > 200;
            },
            30000))
            << white << " white pixels";

        // Checked means disabled, so setting it to captureOn and saving stores the opposite:
        // captureOn true gives <false/>.
        disable->setChecked(captureOn);
        pane->savePreferenceData();
        EXPECT_EQ(stored(VideoPrefsPanel::kVideoCaptureEnabledKey), captureOn ? "<false/>" : "<true/>");
    }
}

TEST_F(VideoPane, ShowsTheCameraConfiguresItAndRestartsCaptureOnSave) {
    defaults.setBool(true, VideoPrefsPanel::kVideoCaptureEnabledKey);
    auto counters = std::make_shared<FakeCamera::Counters>();
    // VideoDigitizer calls the factory to open the device; counters is shared so the test can read
    // starts and sizes while the camera owns the device.
    auto camera = VideoDigitizer::create(
        [counters]() -> std::unique_ptr<CaptureDevice> {
            return std::make_unique<FakeCamera>(QSize(640, 480), counters);
        },
        defaults);
    ASSERT_TRUE(camera);
    BeepingPresenter presenter;
    camera->setSettingsPresenter(&presenter);
    auto pane = makePane(camera.get());
    EXPECT_EQ(control<QLineEdit>(*pane, "sourceField")->text(), "Fake Camera");

    // A camera without settings: Configure beeps.
    control<QPushButton>(*pane, "configureButton")->click();
    EXPECT_EQ(presenter.beeps, 1);
    EXPECT_EQ(presenter.runs, 0);

    // The save restarts capture at 320x240 even though the device offers 640x480, and the view
    // rectangle follows that size.
    pane->savePreferenceData();
    EXPECT_EQ(counters->starts, 1);
    EXPECT_EQ(counters->lastStartSize, QSize(320, 240));
    EXPECT_EQ(camera->viewRect().width(), 320);
    pane->savePreferenceData();
    // The second save shows that each save restarts capture, not only the first.
    EXPECT_EQ(counters->starts, 2) << "every save restarts capture";
    // presenter is destroyed before camera, so it is detached here to leave the camera no pointer
    // to a dead presenter.
    camera->setSettingsPresenter(nullptr);
}
