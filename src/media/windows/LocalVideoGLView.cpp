#include "media/windows/LocalVideoGLView.h"

#include "media/GWorldToNSImage.h"
#include "media/VideoDigitizer.h"
#include "platform/DisplayLink.h"
#include "platform/NotificationCenter.h"
#include "ui/DraggableImageView.h"

#include <QApplication>
#include <QDrag>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QThread>
#include <cstring>

namespace {
// 72 dots an inch: a point of text is a pixel of the 320 by 240 picture.
constexpr int kDotsPerMeter = 2835;
const QString kNoCameraImage = QStringLiteral(":/images/vc_black_video.png");
} // namespace

LocalVideoGLView::LocalVideoGLView(QWidget *parent)
    : LocalVideoGLView(VideoDigitizer::sharedDigitizer(), parent) {}

LocalVideoGLView::LocalVideoGLView(VideoDigitizer *camera, QWidget *parent)
    : QWidget(parent)
    , camera_(camera)
    , pool_(kFrameWidth, kFrameHeight, PixelBuffer::Format::ARGB32) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCameraNotFoundImage(kNoCameraImage);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(kVideoFrameNotification), nullptr,
                       [this](const Notification &) { handleVideoFrame(); });
    // A camera that is gone or will not start leaves no picture behind: the view shows no video.
    if (camera)
        center.addObserver(
            this, QLatin1String(kVideoDigitizerStatusNotification), camera, [this](const Notification &) {
                const VideoDigitizer *digitizer = camera_;
                if (digitizer && digitizer->cameraStatus() != VideoDigitizer::CameraStatus::Capturing)
                    dropFrames();
            });
}

LocalVideoGLView::~LocalVideoGLView() {
    NotificationCenter::defaultCenter().removeObserver(this);
    cleanUp();
}

bool LocalVideoGLView::isLinkRunning() const {
    return displayLink_ && displayLink_->isRunning();
}

// ---- frames in

void LocalVideoGLView::handleVideoFrame() {
    if (const VideoDigitizer *camera = camera_) takeFrame(camera->finalGWorld());
}

void LocalVideoGLView::takeFrame(const Surface &frame) {
    if (!isRendering_ || !frame.isValid()) return;
    std::shared_ptr<PixelBuffer> buffer = pool_.createPixelBuffer();
    if (!buffer) return; // skipped
    const int rows = std::min(frame.bounds.height(), buffer->height());
    const int rowBytes = std::min(frame.bounds.width() * 4, buffer->width() * 4);
    // What a smaller frame leaves uncovered is opaque black (alpha first, in the buffer's byte order).
    if (frame.bounds.height() < buffer->height() || frame.bounds.width() * 4 < buffer->width() * 4) {
        constexpr std::uint8_t kBlack[4] = {0xFF, 0, 0, 0};
        std::uint8_t *pixel = buffer->baseAddress();
        const std::size_t pixels = std::size_t(buffer->bytesPerRow()) / 4 * std::size_t(buffer->height());
        for (std::size_t i = 0; i < pixels; ++i, pixel += 4)
            std::memcpy(pixel, kBlack, sizeof kBlack);
    }
    for (int y = 0; y < rows; ++y)
        std::memcpy(buffer->baseAddress() + std::ptrdiff_t(y) * buffer->bytesPerRow(), frame.pixel(0, y),
                    std::size_t(rowBytes));
    std::shared_ptr<PixelBuffer> unshown;
    {
        const std::lock_guard lock(nextFrameLock_);
        unshown = std::move(nextFrame_);
        nextFrame_ = std::move(buffer);
    }
    // The camera's frames come on the view's own thread: drawn there at once, a frame wakes no other
    // thread. The link draws what comes from elsewhere, and nothing while it is stopped (out of sight).
    if (displayLink_ && displayLink_->isRunning() && QThread::currentThread() == thread())
        getFrameForTime();
    else if (displayLink_)
        displayLink_->requestFrame();
    // A frame that was never shown goes back to the pool here, outside the lock.
}

// ---- drawing

// Opaque: a picture is drawn over black by its premultiplied colour alone, and the window takes the
// surface as a plain copy, without blending it over anything.
QImage LocalVideoGLView::makeSurface() const {
    const qreal ratio = devicePixelRatioF();
    QImage surface(size() * ratio, QImage::Format_RGB32);
    surface.setDevicePixelRatio(ratio);
    return surface;
}

void LocalVideoGLView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    prepareOpenGL();
}

void LocalVideoGLView::prepareOpenGL() {
    {
        const std::lock_guard lock(renderLock_);
        if (context_.isNull()) context_ = makeSurface();
    }
    drawRect();
    if (!displayLink_) {
        const double rate = screen() ? screen()->refreshRate() : 60;
        displayLink_ = std::make_unique<DisplayLink>([this] { getFrameForTime(); }, rate);
    }
    if (!isRendering_) return;
    displayLink_->start();
    displayLink_->requestFrame(); // a frame that came while it was stopped
}

// Out of sight the view draws nothing; shown again it starts with the newest frame.
void LocalVideoGLView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    if (displayLink_) displayLink_->stop();
}

bool LocalVideoGLView::getFrameForTime() {
    {
        const std::lock_guard lock(nextFrameLock_);
        if (!nextFrame_) return false;
    }
    {
        const std::lock_guard render(renderLock_);
        std::shared_ptr<PixelBuffer> shown = std::move(currentFrame_);
        {
            const std::lock_guard lock(nextFrameLock_);
            currentFrame_ = std::move(nextFrame_);
        }
        drawRect();
        shown.reset();
    }
    return true;
}

void LocalVideoGLView::drawRect() {
    {
        const std::lock_guard lock(renderLock_);
        if (context_.isNull()) return;
        // The picture fills the surface; only without one is there anything to clear.
        const bool drawn = currentFrame_ ? scaler_.draw(*currentFrame_, context_, context_.rect())
                                         : scaler_.draw(noCameraImage_, context_, context_.rect());
        if (!drawn) context_.fill(Qt::black);
        if (!messageImage_.isNull()) {
            if (scaledMessage_.size() != context_.size()) {
                scaledMessage_ = QImage(context_.size(), QImage::Format_ARGB32_Premultiplied);
                scaledMessage_.setDevicePixelRatio(context_.devicePixelRatio());
                scaledMessage_.fill(Qt::transparent);
                scaler_.draw(messageImage_, scaledMessage_, scaledMessage_.rect());
            }
            // Unscaled, over a surface of its own format: a plain blend on this thread.
            QPainter painter(&context_);
            painter.drawImage(QPoint(0, 0), scaledMessage_);
        }
    }
    flush();
}

void LocalVideoGLView::flush() {
    if (QThread::currentThread() == thread())
        update();
    else
        // By name: the event queue owns everything the call carries across threads.
        QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

void LocalVideoGLView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const std::lock_guard lock(renderLock_);
    if (context_.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(rect(), context_);
}

void LocalVideoGLView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    {
        const std::lock_guard lock(renderLock_);
        if (context_.isNull()) return;
        context_ = makeSurface();
    }
    drawRect();
}

QImage LocalVideoGLView::renderedImage() {
    const std::lock_guard lock(renderLock_);
    return context_.copy();
}

// ---- settings

void LocalVideoGLView::setIsRendering(bool rendering) {
    isRendering_ = rendering;
    if (rendering) {
        if (displayLink_ && isVisible()) displayLink_->start();
        return;
    }
    if (displayLink_) displayLink_->stop();
    dropFrames();
}

void LocalVideoGLView::dropFrames() {
    {
        const std::lock_guard render(renderLock_);
        currentFrame_.reset();
        const std::lock_guard lock(nextFrameLock_);
        nextFrame_.reset();
    }
    drawRect();
}

void LocalVideoGLView::setMessage(const QString &message, const std::optional<TextAttributes> &attributes) {
    QImage picture;
    if (!message.isNull()) {
        TextAttributes drawn = attributes.value_or(
            TextAttributes{QFontDatabase::systemFont(QFontDatabase::GeneralFont), Qt::white});
        picture = QImage(kFrameWidth, kFrameHeight, QImage::Format_ARGB32_Premultiplied);
        picture.setDotsPerMeterX(kDotsPerMeter);
        picture.setDotsPerMeterY(kDotsPerMeter);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setFont(drawn.font);
        painter.setPen(drawn.color);
        painter.drawText(QRect(0, 0, kFrameWidth, kFrameHeight), Qt::AlignCenter | Qt::TextWordWrap, message);
    }
    {
        const std::lock_guard lock(renderLock_);
        messageImage_ = picture;
        scaledMessage_ = QImage();
    }
    drawRect();
}

void LocalVideoGLView::setCameraNotFoundImage(const QString &path) {
    if (path.isEmpty()) return;
    QImageReader reader(path);
    reader.setAllocationLimit(64);
    const QImage read = reader.read();
    if (read.isNull()) return;
    // Over black once here, as the opaque surface shows it.
    QImage picture(read.size(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    QPainter(&picture).drawImage(QPoint(0, 0), read);
    {
        const std::lock_guard lock(renderLock_);
        noCameraImage_ = picture;
    }
    drawRect();
}

void LocalVideoGLView::cleanUp() {
    if (displayLink_) displayLink_->stop();
    displayLink_.reset();
    const std::lock_guard lock(renderLock_);
    context_ = QImage();
}

// ---- dragging the camera picture out

QImage LocalVideoGLView::dragPicture() const {
    const VideoDigitizer *camera = camera_;
    if (!camera) return {};
    const QImage picture = GWorldToNSImage(camera->finalGWorld(), camera->viewRect());
    if (picture.isNull()) return {};
    return picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QMimeData *LocalVideoGLView::dragData() const {
    const QImage picture = dragPicture();
    return picture.isNull() ? nullptr : DraggableImageView::dragDataFor(picture);
}

void LocalVideoGLView::mousePressEvent(QMouseEvent *event) {
    event->accept();
}

void LocalVideoGLView::mouseMoveEvent(QMouseEvent *event) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QImage picture = dragPicture();
    if (picture.isNull()) return;
    auto *drag = new QDrag(this);
    drag->setMimeData(DraggableImageView::dragDataFor(picture));
    drag->setPixmap(QPixmap::fromImage(picture));
    drag->exec(Qt::CopyAction);
}
