#pragma once

#include "media/VideoDigitizer.h"
#include "ui/DraggableImageView.h"

#include <QColor>
#include <QPointer>

// The picture of a snapshot taker: it follows the camera frame by frame while live, and otherwise keeps
// the last picture. Its owner reads the picture and whether a new one was taken since it last said so.
class StillVideoView : public DraggableImageView {
    Q_OBJECT
public:
    // Takes the shared digitizer's frames.
    explicit StillVideoView(QWidget *parent = nullptr);
    // Takes this camera's frames; none means no camera.
    StillVideoView(VideoDigitizer *camera, QWidget *parent);
    ~StillVideoView() override;

    VideoDigitizer *camera() const { return camera_; }
    // Takes this camera's frames from now on; none means no camera.
    void setCamera(VideoDigitizer *camera) { camera_ = camera; }
    bool isLiveVideo() const { return isLiveVideo_; }
    void setIsLiveVideo(bool live) { isLiveVideo_ = live; }
    bool hasChanged() const { return hasChanged_; }
    void setHasChanged(bool changed) { hasChanged_ = changed; }

    // A picture of the view's size in one colour; not a new picture.
    void setupBlankFrame(const QColor &color);
    // The current camera frame, not counted as new; a blank picture without one.
    void setupFirstFrame(const QColor &color);
    // The current camera frame as a new picture; nothing without a camera.
    void refreshFrame();
    // On every camera frame: taken as a new picture while live.
    void handleVideoFrame();

private:
    // The camera's current frame, or null.
    QImage cameraPicture() const;

    QPointer<VideoDigitizer> camera_;
    bool isLiveVideo_ = false;
    bool hasChanged_ = false;
};
