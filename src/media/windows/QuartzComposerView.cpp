#include "media/windows/QuartzComposerView.h"

#include "platform/DisplayLink.h"

#include <QGuiApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QThread>
#include <chrono>

namespace {
double nowInSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double refreshRate() {
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->refreshRate() : 60;
}
} // namespace

QuartzComposerView::QuartzComposerView(QWidget *parent)
    : QWidget(parent)
    , displayLink_(std::make_unique<DisplayLink>([this] { renderAtTime(); }, refreshRate())) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

QuartzComposerView::~QuartzComposerView() {
    clearGLContext();
}

bool QuartzComposerView::hasContext() const {
    return hasContext_;
}

bool QuartzComposerView::isLinkRunning() const {
    return displayLink_->isRunning();
}

// Opaque, as the view is: the window takes it as a plain copy instead of blending it over anything.
QImage QuartzComposerView::makeSurface() const {
    const qreal ratio = devicePixelRatioF();
    QImage surface(size() * ratio, QImage::Format_RGB32);
    surface.setDevicePixelRatio(ratio);
    surface.fill(Qt::black);
    return surface;
}

void QuartzComposerView::glContext() {
    if (hasContext_) return;
    {
        const std::lock_guard lock(rendererLock_);
        context_ = makeSurface();
        renderer_ = createComposition();
        hasContext_ = true;
        needsRender_ = true;
        initCompositionValues();
    }
    startTime_ = -1;
    startDisplayLink();
}

// No composition, nothing to animate: draws happen when the view is asked to draw.
void QuartzComposerView::startDisplayLink() {
    if (!renderer_ || isLinkRunning()) return;
    displayLink_->start();
    displayLink_->requestFrame(); // what changed while it was stopped
}

void QuartzComposerView::setNeedsRender() {
    {
        const std::lock_guard lock(rendererLock_);
        needsRender_ = true;
    }
    requestRender();
}

void QuartzComposerView::requestRender() {
    displayLink_->requestFrame();
}

void QuartzComposerView::renderAtTime(double) {
    const double now = nowInSeconds();
    {
        const std::lock_guard lock(rendererLock_);
        if (startTime_ < 0) startTime_ = now;
        const double time = now - startTime_;
        // The composition shows nothing but its inputs: unchanged inputs, unchanged picture.
        const bool changed = updateCompositionValues();
        if (!changed && !needsRender_) return;
        if (renderer_ && !context_.isNull()) renderer_->render(context_, time);
        needsRender_ = false;
    }
    // Show it: a render on the link's thread asks the main thread to draw the new picture.
    if (QThread::currentThread() != thread())
        // By name: the event queue owns everything the call carries across threads.
        QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

void QuartzComposerView::stopDisplayLink() {
    displayLink_->stop();
}

void QuartzComposerView::clearGLContext() {
    stopDisplayLink();
    const std::lock_guard lock(rendererLock_);
    renderer_.reset();
    context_ = QImage();
    hasContext_ = false;
}

QImage QuartzComposerView::renderedImage() {
    const std::lock_guard lock(rendererLock_);
    return context_.copy();
}

void QuartzComposerView::frameDidChange() {
    const std::lock_guard lock(rendererLock_);
    if (!hasContext_) return;
    context_ = makeSurface();
    needsRender_ = true;
    requestRender();
}

// A view out of sight renders nothing.
void QuartzComposerView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (hasContext_) startDisplayLink();
}

void QuartzComposerView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    stopDisplayLink();
}

void QuartzComposerView::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    frameDidChange();
}

void QuartzComposerView::paintEvent(QPaintEvent *) {
    glContext();
    if (!isLinkRunning()) renderAtTime();
    QPainter painter(this);
    const std::lock_guard lock(rendererLock_);
    if (context_.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(rect(), context_);
}
