#pragma once

#include "mainwindow/RatesController.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class LocalVideoGLView;
class QLabel;
class QPushButton;
class QWidget;
class VideoDigitizer;

// The self view in a window of its own: the camera picture with its frame rate and pause button. The
// window keeps the picture's 4:3 shape when the member resizes it (through the window manager's aspect
// rule on X11, by correcting the size after the resize elsewhere), and while it is minimised its icon
// follows the camera, at most three times a second. Its close button puts the self view back into the
// main window. Main thread only.
class SelfViewWindowController : public QObject {
    Q_OBJECT
public:
    struct Collaborators {
        VideoDigitizer *camera = nullptr; // none: no camera
        QString userName;                 // the login name: title (made fit to show) and saved frame
        std::function<void()> attach;     // the close button: back into the main window (required)
        RatesController::TickSource ticks = RatesController::systemTickCount;
        std::function<void(QWidget *)> installMenuBar =
            nullptr; // the program's menu bar; none: the window has none
    };
    static constexpr quint32 kIconTicks = 20; // the icon changes after more than this many 1/60 s

    explicit SelfViewWindowController(Collaborators collaborators);
    ~SelfViewWindowController() override;

    QWidget *window() const { return window_; }
    LocalVideoGLView *videoFrame() const { return videoFrame_; }
    QLabel *fpsTextField() const { return fpsTextField_; }
    QPushButton *pausePlayButton() const { return pausePlayButton_; }
    RatesController *ratesController() const { return ratesController_.get(); }

    void showWindow();
    // Hides the window unless it is closing already (the member's close button).
    void closeWindow();
    void pauseVideoToggle();
    // Each camera frame: the meter counts it; a minimised window's icon may follow it.
    void handleVideoFrame();
    // The size the window takes for a new width: the self view keeps 4:3, the rest its size.
    QSize sizeForWidth(int width) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildWindow();
    void showPauseState();
    void keepAspect(bool showing);
    void setAspectHintsSoon();

    Collaborators collaborators_;
    QWidget *window_ = nullptr;
    LocalVideoGLView *videoFrame_ = nullptr;
    QLabel *cameraIcon_ = nullptr;
    QLabel *fpsTextField_ = nullptr;
    QPushButton *pausePlayButton_ = nullptr;
    std::unique_ptr<RatesController> ratesController_;
    bool closing_ = false;
    bool correcting_ = false;
    bool hintsPending_ = false;
};
