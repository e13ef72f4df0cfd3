#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QSpinBox>
#include <QString>
#include <QTimer>
#include <functional>

class StillVideoView;
class TextOverlayView;
class UserDefaults;

class StillVideoController;

// Told when a delayed snapshot starts counting down and when it has taken its picture.
class StillVideoControllerDelegate {
public:
    virtual ~StillVideoControllerDelegate() = default;
    virtual void startedDelayedCapture(StillVideoController *) {}
    virtual void stoppedDelayedCapture(StillVideoController *) {}
};

// The snapshot buttons of a window: a picture at once, or after a countdown of the member's delay
// (kept per member), shown over the picture. The owner connects the controls, then calls
// awakeFromNib. Main thread only.
class StillVideoController : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultDelay = 3;

    explicit StillVideoController(QObject *parent = nullptr);
    // Keeps the delay in these defaults instead of the standard ones.
    explicit StillVideoController(UserDefaults &defaults, QObject *parent = nullptr);
    ~StillVideoController() override;

    // Outlets.
    void setImageView(StillVideoView *view) { imageView_ = view; }
    void setInstantButton(QAbstractButton *button);
    void setDelayedButton(QAbstractButton *button);
    void setTimerStepper(QSpinBox *stepper);
    void setTimerOverlayView(TextOverlayView *view) { timerOverlayView_ = view; }
    void setSendImageButton(QAbstractButton *button) { sendImageButton_ = button; }
    void setDelegate(StillVideoControllerDelegate *delegate) { delegate_ = delegate; }
    // Plays the "Snapshot" sound when the picture is taken.
    void setSoundPlayer(std::function<void(const QString &name)> player) { playSound_ = std::move(player); }

    // Reads the member's delay (a null name: none stored, 3 seconds) and shows the first picture.
    void awakeFromNib(const QString &userName);

    void snapInstantImage();
    void snapDelayedImage();
    void adjustSnapDelay();
    // The countdown's one-second tick.
    void snapTimer();
    void disableControls();
    // Only with a camera.
    void enableControls();
    // Stops a countdown; the picture's live state and the send-image box stay as they are.
    void cancel();

    int snapTimerDelay() const { return snapTimerDelay_; }
    int snapTimerIndex() const { return snapTimerIndex_; }
    bool isCountingDown() const { return snapTimer_.isActive(); }

private:
    bool hasCamera() const;
    void setControlsEnabled(bool enabled);
    void showDelay();
    QString delayKey() const;
    void stopTimer();
    void showOverlay(const QString &text);
    // The send-image box, enabled and checked: the picture goes with the message.
    void checkSendImage();

    UserDefaults &defaults_;
    QPointer<StillVideoView> imageView_;
    QPointer<QAbstractButton> instantButton_;
    QPointer<QAbstractButton> delayedButton_;
    QPointer<QSpinBox> timerStepper_;
    QPointer<TextOverlayView> timerOverlayView_;
    QPointer<QAbstractButton> sendImageButton_;
    StillVideoControllerDelegate *delegate_ = nullptr;
    std::function<void(const QString &)> playSound_;

    QString userName_;
    QTimer snapTimer_;
    int snapTimerDelay_ = kDefaultDelay;
    int snapTimerIndex_ = 0;
};
