/*
 * Shows camera frames for a snapshot. While live, each frame notification replaces the picture,
 * refreshFrame takes a frame on demand, and the setup calls show a first frame or a plain colour.
 * hasChanged_ records whether the picture came from a new capture: setup frames clear it and
 * captured frames set it.
 */
#include "media/windows/StillVideoView.h"

#include "media/GWorldToNSImage.h"
#include "media/VideoDigitizer.h"
#include "platform/NotificationCenter.h"

StillVideoView::StillVideoView(QWidget *parent)
    : StillVideoView(VideoDigitizer::sharedDigitizer(), parent) {}

StillVideoView::StillVideoView(VideoDigitizer *camera, QWidget *parent)
    : DraggableImageView(parent)
    , camera_(camera) {
    // A null sender means frames from any source are heard. The destructor removes the observer
    // before the lambda's captured this goes stale.
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(kVideoFrameNotification), nullptr,
                                                    [this](const Notification &) { handleVideoFrame(); });
}

StillVideoView::~StillVideoView() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

QImage StillVideoView::cameraPicture() const {
    const VideoDigitizer *camera = camera_;
    if (!camera) return {};
    return GWorldToNSImage(camera->finalGWorld(), camera->viewRect());
}

void StillVideoView::setupBlankFrame(const QColor &color) {
    // A view with no size yet still gets a 1 by 1 picture.
    QImage blank(size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    blank.fill(color);
    setImage(blank);
    hasChanged_ = false;
}

void StillVideoView::setupFirstFrame(const QColor &color) {
    const QImage picture = cameraPicture();
    if (picture.isNull()) {
        setupBlankFrame(color);
        return;
    }
    setImage(picture);
    hasChanged_ = false;
}

void StillVideoView::refreshFrame() {
    const QImage picture = cameraPicture();
    if (picture.isNull()) return; // the current picture stays, and so does hasChanged
    setImage(picture);
    hasChanged_ = true;
}

void StillVideoView::handleVideoFrame() {
    if (!isLiveVideo_) return;
    const QImage picture = cameraPicture();
    if (picture.isNull()) return;
    setImage(picture);
    hasChanged_ = true;
    // repaint draws at once instead of waiting for the event loop.
    repaint();
}
