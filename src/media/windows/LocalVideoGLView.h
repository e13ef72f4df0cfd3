#pragma once

#include "media/PictureScaler.h"
#include "media/PixelBufferPool.h"
#include "media/Surface.h"
#include "media/TextAttributes.h"
#include "media/VideoDigitizer.h"

#include <QImage>
#include <QMimeData>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <mutex>
#include <optional>

class DisplayLink;

// The self view. Every camera frame is copied into a buffer from a pool and left in a one-frame slot.
// While the view is shown, a frame taken on the view's own thread (the camera's frames come on the main
// thread) is drawn from the slot at once; one taken elsewhere, or while the view is out of sight, asks
// the view's display link, whose thread draws the newest frame at the next refresh once it runs. Either
// way the view draws (and paints) only when a new frame came and always the newest, with an optional
// message over it, and only while it is shown. Without frames, and once its camera is gone or does not
// start, it shows its no-camera picture. The member can drag the current camera picture out.
//
// Locks: renderLock guards the drawing surface, the current frame and the pictures; nextFrameLock the
// slot. renderLock is always taken first; filling the slot takes only nextFrameLock.
class LocalVideoGLView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kFrameWidth = 320;
    static constexpr int kFrameHeight = 240;

    // Shows the shared digitizer's frames.
    explicit LocalVideoGLView(QWidget *parent = nullptr);
    // Shows this camera's frames; none shows no camera.
    LocalVideoGLView(VideoDigitizer *camera, QWidget *parent);
    ~LocalVideoGLView() override;

    // The new camera frame (main thread, on kVideoFrameNotification).
    void handleVideoFrame();
    // Copies a frame into the slot: as many rows and row bytes as both it and the view's buffers hold.
    void takeFrame(const Surface &frame);

    bool isRendering() const { return isRendering_; }
    // Off: the link stops, the current frame goes and camera frames are ignored.
    void setIsRendering(bool rendering);
    // Centred over the video; no attributes: the system font in white.
    void setMessage(const QString &message, const std::optional<TextAttributes> &attributes = std::nullopt);
    // The picture shown when there is no frame; an unreadable file changes nothing.
    void setCameraNotFoundImage(const QString &path);
    // Stops the link and drops the drawing surface; the next time the view is shown makes them again.
    void cleanUp();

    // The newest frame from the slot, drawn (the display link's tick, or a frame taken on the view's own
    // thread). True when one was drawn.
    bool getFrameForTime();
    // Draws the current frame (or the no-camera picture) and the message into the surface.
    void drawRect();

    // What the view shows, and what it would hand to a drag: the camera's current frame at the view's
    // size (none without a camera; the caller owns it).
    QImage renderedImage();
    QMimeData *dragData() const;
    const PixelBufferPool &pixelBufferPool() const { return pool_; }
    bool isLinkRunning() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void prepareOpenGL();
    QImage makeSurface() const;
    QImage dragPicture() const;
    void flush();
    // Forgets the shown and the waiting frame; the no-camera picture shows.
    void dropFrames();

    QPointer<VideoDigitizer> camera_;
    PixelBufferPool pool_;
    bool isRendering_ = true;
    std::unique_ptr<DisplayLink> displayLink_;

    std::recursive_mutex renderLock_;
    QImage context_; // the drawing surface; null until the view is prepared
    std::shared_ptr<PixelBuffer> currentFrame_;
    QImage noCameraImage_;
    QImage messageImage_;
    QImage scaledMessage_; // the message at the surface's size, made when either changes
    PictureScaler scaler_;

    std::mutex nextFrameLock_;
    std::shared_ptr<PixelBuffer> nextFrame_;
};
