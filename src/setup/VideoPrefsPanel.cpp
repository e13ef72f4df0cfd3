/*
 * Shows the camera's live picture and name, opens the camera's own settings, and stores whether
 * capture is enabled. loadView places a LocalVideoGLView bound to the camera in the holder. setup
 * fills in the source name, or, without a camera, a message in the self view and a disabled
 * Configure button. save reapplies a fixed capture size to the camera and stores the disable flag.
 * The capture flag is a global key, not a per-user one, and both setup and save ignore live.
 */
#include "setup/VideoPrefsPanel.h"

#include "media/VideoDigitizer.h"
#include "media/windows/LocalVideoGLView.h"
#include "platform/CaptureDevice.h"
#include "platform/UserDefaults.h"
#include "platform/windows/InterfaceForm.h"
#include "ui_VideoPrefsPanel.h"

#include <QVBoxLayout>

namespace {
// The capture the camera is set to on every save: 320 by 240, filling the frame.
constexpr int kSaveSize = 2;
constexpr int kSaveDisposition = VideoDigitizer::Fill;

// The camera's name; a camera not yet configured (before a session) tells its device's.
QString sourceName(const VideoDigitizer &camera) {
    // componentName is returned when it is set or when there is no device, in which case it may be
    // empty; only a camera with a device but no component name falls back to the device's name.
    if (!camera.componentName().isEmpty() || !camera.device()) return camera.componentName();
    return camera.device()->name();
}
} // namespace

VideoPrefsPanel::VideoPrefsPanel(Collaborators collaborators)
    : PreferencePane({QStringLiteral("VideoPrefsPanel"), tr("Video"), tr("Change video camera settings"),
                      QStringLiteral("PreferencesVideo")},
                     collaborators.services)
    , c_(std::move(collaborators))
    , ui_(std::make_unique<Ui::VideoPrefsPanel>()) {}

VideoPrefsPanel::~VideoPrefsPanel() = default;

// This text pairs with noCameraSourceName's through the same flag.
QString VideoPrefsPanel::noCameraMessage(bool captureEnabled) {
    return captureEnabled
               ? tr("There are currently no video devices\navailable. Please make sure your camera\n"
                    "is connected and turned on before\nlaunching Orvo VideoChat.\n\n"
                    "Only one application can use a device\nat a time.")
               : tr("Video capture is currently disabled.  To\nre-enable video, turn off the "
                    "\"Disable\"\ncheckbox below and restart the\napplication.");
}

QString VideoPrefsPanel::noCameraSourceName(bool captureEnabled) {
    return captureEnabled ? tr("No Video Source") : tr("Video Capture Disabled");
}

void VideoPrefsPanel::loadView(QWidget &view) {
    InterfaceForm::setUp(*ui_, &view);
    auto *layout = new QVBoxLayout(ui_->selfViewHolder);
    // Zero margins, so the self view sits flush in its holder.
    layout->setContentsMargins(0, 0, 0, 0);
    // Parented to the holder, so it is deleted with the pane's view; it may be built with a null
    // camera.
    selfView_ = new LocalVideoGLView(c_.camera, ui_->selfViewHolder);
    selfView_->setObjectName(QStringLiteral("selfView"));
    selfView_->setFixedSize(LocalVideoGLView::kFrameWidth, LocalVideoGLView::kFrameHeight);
    layout->addWidget(selfView_);
    // This system has no launch-on-camera preference to register with.
    ui_->autoLaunchCheckbox->hide();
    connect(ui_->configureButton, &QPushButton::clicked, this, &VideoPrefsPanel::configure);
}

void VideoPrefsPanel::setup(bool) {
    // Not passed through userKey: the setting is shared by every login.
    const bool captureEnabled = defaults().boolForKey(kVideoCaptureEnabledKey);
    if (c_.camera) {
        ui_->sourceField->setText(sourceName(*c_.camera));
    } else {
        ui_->sourceField->setText(noCameraSourceName(captureEnabled));
        selfView_->setMessage(noCameraMessage(captureEnabled));
        ui_->configureButton->setEnabled(false);
    }
    // The checkbox shows the opposite of the stored flag.
    ui_->disableCaptureCheckbox->setChecked(!captureEnabled);
}

void VideoPrefsPanel::configure() {
    VideoDigitizer *camera = c_.camera;
    if (!camera) return;
    camera->showSettingsWindow();
    camera->saveSettings();
    // The name is read again after the settings window, since the source shown may have changed
    // there.
    ui_->sourceField->setText(sourceName(*camera));
}

void VideoPrefsPanel::save(bool) {
    // Every save reapplies the fixed size and disposition, whether or not anything changed, and
    // only when there is a camera.
    if (c_.camera) c_.camera->configWithSize(kSaveSize, kSaveDisposition);
    // Read when the camera is made: the next launch.
    defaults().setBool(!ui_->disableCaptureCheckbox->isChecked(), kVideoCaptureEnabledKey);
}
