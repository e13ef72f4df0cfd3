/*
 * Runs the snapshot controls of a window. The instant button takes the camera's current frame at
 * once. The delayed button starts a one-second QTimer that counts down on the overlay, freezes the
 * live picture at "Snap!" and then finishes. Both paths end in checkSendImage. awakeFromNib loads
 * the delay from the defaults under a key built from the member's name, and adjustSnapDelay writes
 * it back, so the control setters have to run before awakeFromNib.
 */
#include "media/windows/StillVideoController.h"

#include "media/SystemSoundController.h"
#include "media/windows/StillVideoView.h"
#include "media/windows/TextOverlayView.h"
#include "platform/UserDefaults.h"

#include <QAbstractButton>
#include <QSpinBox>

namespace {
const QString kSnapDelayKey = QStringLiteral("VideoSnapDelay_%1");
const QString kSnapshotSound = QStringLiteral("Snapshot");
constexpr int kTickMs = 1000;
} // namespace

StillVideoController::StillVideoController(QObject *parent)
    : StillVideoController(UserDefaults::standardUserDefaults(), parent) {}

StillVideoController::StillVideoController(UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , defaults_(defaults)
    , playSound_([](const QString &name) {
        // Without a shared sound controller the snapshot is silent.
        if (auto *sounds = SystemSoundController::sharedInstance()) sounds->playSoundNamed(name);
    }) {
    snapTimer_.setInterval(kTickMs);
    connect(&snapTimer_, &QTimer::timeout, this, &StillVideoController::snapTimer);
}

StillVideoController::~StillVideoController() {
    stopTimer();
}

void StillVideoController::setInstantButton(QAbstractButton *button) {
    instantButton_ = button;
    if (button) connect(button, &QAbstractButton::clicked, this, &StillVideoController::snapInstantImage);
}

void StillVideoController::setDelayedButton(QAbstractButton *button) {
    delayedButton_ = button;
    if (button) connect(button, &QAbstractButton::clicked, this, &StillVideoController::snapDelayedImage);
}

void StillVideoController::setTimerStepper(QSpinBox *stepper) {
    timerStepper_ = stepper;
    if (stepper) connect(stepper, &QSpinBox::valueChanged, this, &StillVideoController::adjustSnapDelay);
}

bool StillVideoController::hasCamera() const {
    const StillVideoView *view = imageView_;
    return view && view->camera();
}

QString StillVideoController::delayKey() const {
    return kSnapDelayKey.arg(userName_);
}

void StillVideoController::showDelay() {
    if (QAbstractButton *button = delayedButton_) button->setText(tr("In %1 Seconds").arg(snapTimerDelay_));
}

void StillVideoController::awakeFromNib(const QString &userName) {
    userName_ = userName;
    snapTimerDelay_ = kDefaultDelay;
    // A null name, or a name with nothing stored, keeps the default of 3 seconds.
    if (!userName_.isNull() && defaults_.objectForKey(delayKey()).isValid())
        snapTimerDelay_ = std::max(0, defaults_.integerForKey(delayKey())); // a countdown cannot be negative
    showDelay();
    StillVideoView *view = imageView_;
    if (hasCamera() && view) {
        view->refreshFrame();
        if (QSpinBox *stepper = timerStepper_) {
            // Blocking the stepper's signals keeps this setValue from reaching adjustSnapDelay,
            // which would write the value straight back to the defaults.
            const QSignalBlocker quiet(stepper);
            stepper->setValue(snapTimerDelay_);
        }
        return;
    }
    // Without a view or a camera every control is disabled. With a view but no camera,
    // setupFirstFrame finds no camera frame and paints the view black.
    setControlsEnabled(false);
    if (view) view->setupFirstFrame(Qt::black);
}

void StillVideoController::setControlsEnabled(bool enabled) {
    // Controls that have been destroyed read as null through their QPointer and are skipped.
    for (QWidget *control :
         {static_cast<QWidget *>(instantButton_.data()), static_cast<QWidget *>(delayedButton_.data()),
          static_cast<QWidget *>(timerStepper_.data())})
        if (control) control->setEnabled(enabled);
}

void StillVideoController::disableControls() {
    setControlsEnabled(false);
}

void StillVideoController::enableControls() {
    if (hasCamera()) setControlsEnabled(true);
}

void StillVideoController::snapInstantImage() {
    if (StillVideoView *view = imageView_) view->refreshFrame();
    checkSendImage();
}

void StillVideoController::snapDelayedImage() {
    snapTimer_.start();
    // The index starts one above the delay so that each number from the delay down to 1 gets its
    // own tick before "Snap!". With a delay of 3 the ticks show 3, 2, 1, then "Snap!", and the
    // fifth tick finishes. A delay of 0 goes straight to "Snap!" on the first tick.
    snapTimerIndex_ = snapTimerDelay_ + 1;
    setControlsEnabled(false);
    if (StillVideoView *view = imageView_) view->setIsLiveVideo(true);
    showOverlay(tr("Get Ready!"));
    if (delegate_) delegate_->startedDelayedCapture(this);
}

void StillVideoController::snapTimer() {
    if (snapTimerIndex_ == 0) {
        stopTimer();
        showOverlay(QString());
        // This re-enables the controls even without a camera, unlike enableControls.
        setControlsEnabled(true);
        checkSendImage();
        if (delegate_) delegate_->stoppedDelayedCapture(this);
    } else if (snapTimerIndex_ == 1) {
        showOverlay(tr("Snap!"));
        // Turning live video off here freezes the picture one tick before the capture finishes, so
        // the frame shown at "Snap!" is the one kept.
        if (StillVideoView *view = imageView_) view->setIsLiveVideo(false);
        if (playSound_) playSound_(kSnapshotSound);
    } else {
        showOverlay(QString::number(snapTimerIndex_ - 1));
    }
    // The last tick leaves the index at 0, where a cancel also leaves it.
    snapTimerIndex_ = std::max(0, snapTimerIndex_ - 1);
}

void StillVideoController::adjustSnapDelay() {
    const QSpinBox *stepper = timerStepper_;
    if (!stepper) return;
    snapTimerDelay_ = std::max(0, stepper->value());
    showDelay();
    // The delay is stored only for a named member.
    if (!userName_.isNull()) defaults_.setInteger(snapTimerDelay_, delayKey());
}

void StillVideoController::cancel() {
    // The delegate is not told stoppedDelayedCapture here.
    stopTimer();
    snapTimerIndex_ = 0;
    showOverlay(QString());
    setControlsEnabled(true);
}

void StillVideoController::showOverlay(const QString &text) {
    if (TextOverlayView *overlay = timerOverlayView_) overlay->setString(text);
}

void StillVideoController::checkSendImage() {
    if (QAbstractButton *box = sendImageButton_) {
        box->setEnabled(true);
        box->setChecked(true);
    }
}

void StillVideoController::stopTimer() {
    snapTimer_.stop();
}
