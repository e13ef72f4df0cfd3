#pragma once

#include "media/windows/StillVideoController.h"
#include "media/windows/StillVideoView.h"
#include "media/windows/TextOverlayView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QHBoxLayout;
class QWidget;
class VideoDigitizer;

// The picture row of a compose window: the 320 x 240 picture well with its countdown overlay and, beside
// it, the snapshot controls (Take Picture, Delayed Picture, the delay). Its snapshot taker fills the well
// from the camera, or shows the no-picture image when there is none, and reports when a delayed snapshot
// starts and stops counting down, so that the window can hold Send until the picture is taken.
// Main thread only.
class ComposePictureRow : public StillVideoControllerDelegate {
    Q_DECLARE_TR_FUNCTIONS(ComposePictureRow)
public:
    // Called with true when a countdown starts and with false when its picture is taken.
    using CountdownHandler = std::function<void(bool countingDown)>;

    // Makes the widgets in parent, the well showing camera (none: no camera); layout() places them.
    ComposePictureRow(QWidget *parent, VideoDigitizer *camera);
    ~ComposePictureRow() override;
    ComposePictureRow(const ComposePictureRow &) = delete;
    ComposePictureRow &operator=(const ComposePictureRow &) = delete;

    // The row, for the window's layout to take over.
    QHBoxLayout *layout() const { return layout_; }
    StillVideoView *imageView() const { return imageView_; }

    // Starts the snapshot taker with the member's delay (none: the default) once the window is built.
    void awake(const QString &member, CountdownHandler countdown);
    void disableControls();
    // Only with a camera.
    void enableControls();
    // Stops a countdown, as the window closes.
    void cancel();

    // StillVideoControllerDelegate
    void startedDelayedCapture(StillVideoController *controller) override;
    void stoppedDelayedCapture(StillVideoController *controller) override;

private:
    QHBoxLayout *layout_ = nullptr;
    QPointer<StillVideoView> imageView_;
    QPointer<QAbstractButton> instantButton_;
    QPointer<QAbstractButton> delayedButton_;
    QPointer<QSpinBox> timerStepper_;
    QPointer<TextOverlayView> timerOverlay_;
    std::unique_ptr<StillVideoController> controller_;
    CountdownHandler countdown_;
};
