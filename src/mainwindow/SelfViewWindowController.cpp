#include "mainwindow/SelfViewWindowController.h"

#include "foundation/OrvoUtils.h"
#include "mainwindow/PalsDataSource.h"
#include "media/GWorldToNSImage.h"
#include "media/VideoDigitizer.h"
#include "media/windows/LocalVideoGLView.h"
#include "platform/NotificationCenter.h"
#include "platform/windows/WindowActivation.h"
#include "platform/windows/WindowManagerHints.h"
#include "ui/FrameAutosave.h"
#include "ui/PlainLabel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <stdexcept>

namespace {
const QString kFrameAutosaveName = QStringLiteral("SelfViewWindow %1");
const QSize kPictureShape(4, 3);
// A shade under 4:3 for the window manager: one that divides in single precision then rounds the height
// down to the same whole number as sizeForWidth does, instead of one less.
const QSize kHintShape(40000, 30001);

// When the window's icon last followed the camera, in ticks; one for the whole program.
quint32 &lastIconTicks() {
    static quint32 ticks = 0;
    return ticks;
}
} // namespace

SelfViewWindowController::SelfViewWindowController(Collaborators collaborators)
    : collaborators_(std::move(collaborators)) {
    if (!collaborators_.attach) throw std::invalid_argument("SelfViewWindowController needs its attach");
    buildWindow();
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(kVideoFrameNotification), nullptr,
                                                    [this](const Notification &) { handleVideoFrame(); });
}

SelfViewWindowController::~SelfViewWindowController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    if (ratesController_) ratesController_->shutdownTimers();
    ratesController_.reset();
    delete window_;
}

void SelfViewWindowController::buildWindow() {
    auto *window = new QWidget(nullptr, Qt::Window);
    window_ = window;
    window->setObjectName(QStringLiteral("selfViewWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto *column = new QVBoxLayout(window);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);
    auto *frame = new LocalVideoGLView(collaborators_.camera, window);
    frame->setObjectName(QStringLiteral("videoFrame"));
    frame->setMinimumSize(160, 120);
    frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    videoFrame_ = frame;
    column->addWidget(frame, 1);
    auto *row = new QHBoxLayout;
    cameraIcon_ = new PlainLabel(window);
    cameraIcon_->setObjectName(QStringLiteral("cameraIcon"));
    fpsTextField_ = new PlainLabel(window);
    fpsTextField_->setObjectName(QStringLiteral("fpsTextField"));
    fpsTextField_->setTextFormat(Qt::PlainText);
    pausePlayButton_ = new QPushButton(tr("Pause"), window);
    pausePlayButton_->setObjectName(QStringLiteral("pausePlayButton"));
    pausePlayButton_->setCheckable(true);
    pausePlayButton_->setEnabled(false);
    row->addWidget(cameraIcon_);
    row->addWidget(fpsTextField_, 1);
    row->addWidget(pausePlayButton_);
    column->addLayout(row);
    if (collaborators_.installMenuBar) collaborators_.installMenuBar(window);
    window->resize(332, 290);
    connect(pausePlayButton_, &QPushButton::clicked, this, [this] { pauseVideoToggle(); });

    frameautosave::setFrameAutosaveName(window, kFrameAutosaveName.arg(collaborators_.userName));
    if (collaborators_.camera) {
        cameraIcon_->setPixmap(PalsDataSource::imageNamed(QStringLiteral("Green_LED")));
        pausePlayButton_->setEnabled(true);
        ratesController_ = std::make_unique<RatesController>(nullptr, collaborators_.ticks);
        ratesController_->setLabel(tr(" fps"));
        ratesController_->setTextField(fpsTextField_);
    }
    window->installEventFilter(this);
}

void SelfViewWindowController::showWindow() {
    QWidget *window = window_;
    if (!window->isVisible()) {
        // The login name as the service brought it back, made fit to show.
        window->setWindowTitle(
            orvoutils::cleanUpOutsideText(collaborators_.userName, orvoutils::OutsideText::OneLine));
        if (collaborators_.camera) showPauseState();
    }
    windowactivation::bringForward(window);
}

void SelfViewWindowController::closeWindow() {
    if (!closing_ && window_) window_->hide();
}

void SelfViewWindowController::showPauseState() {
    const bool paused = collaborators_.camera && collaborators_.camera->isPaused();
    pausePlayButton_->setChecked(paused);
    if (!ratesController_) return;
    if (paused) {
        ratesController_->setTextField(nullptr);
        fpsTextField_->setText(tr("Paused"));
    } else {
        ratesController_->setTextField(fpsTextField_);
    }
}

void SelfViewWindowController::pauseVideoToggle() {
    if (collaborators_.camera) collaborators_.camera->setIsPaused(pausePlayButton_->isChecked());
    showPauseState();
}

void SelfViewWindowController::handleVideoFrame() {
    const quint32 now = collaborators_.ticks();
    if (now - lastIconTicks() > kIconTicks && window_ && window_->isMinimized() && collaborators_.camera) {
        const QImage picture =
            GWorldToNSImage(collaborators_.camera->finalGWorld(), collaborators_.camera->viewRect());
        if (!picture.isNull()) {
            window_->setWindowIcon(QIcon(QPixmap::fromImage(picture)));
            lastIconTicks() = now;
        }
    }
    if (ratesController_) ratesController_->increment(1);
}

QSize SelfViewWindowController::sizeForWidth(int width) const {
    const QSize chrome = window_->size() - videoFrame_->size();
    const int pictureWidth = width - chrome.width();
    return {width, chrome.height() + pictureWidth * kPictureShape.height() / kPictureShape.width()};
}

// The window takes the shape's height for its width when it shows; from then on the window manager keeps
// the shape while the member drags an edge. Where none can, each resize is corrected once it is done.
void SelfViewWindowController::keepAspect(bool showing) {
    QWidget *window = window_;
    if (!window || !window->isVisible() || correcting_) return;
    if (auto *layout = window->layout()) layout->activate();
    const bool managed = windowmanagerhints::canSetAspectRatio();
    const QSize wanted = sizeForWidth(window->width());
    if ((showing || !managed) && wanted != window->size()) {
        correcting_ = true;
        window->resize(wanted);
        correcting_ = false;
    }
    setAspectHintsSoon();
}

// The toolkit rewrites the hints, dropping the shape, whenever it sets the window's size or place, shows it
// or changes its least size (a frame rate that takes one more digit): they are set again once that is over.
void SelfViewWindowController::setAspectHintsSoon() {
    if (hintsPending_ || !windowmanagerhints::canSetAspectRatio()) return;
    hintsPending_ = true;
    QTimer::singleShot(0, this, [this] {
        hintsPending_ = false;
        if (window_ && window_->isVisible())
            windowmanagerhints::setAspectRatio(window_, window_->size() - videoFrame_->size(), kHintShape);
    });
}

bool SelfViewWindowController::eventFilter(QObject *watched, QEvent *event) {
    if (watched != window_) return false;
    switch (event->type()) {
    case QEvent::Close:
        // The self view goes back into the main window, which lets go of this controller once the
        // close is over.
        closing_ = true;
        collaborators_.attach();
        closing_ = false;
        break;
    case QEvent::Show:
        keepAspect(true);
        break;
    case QEvent::Resize:
        keepAspect(false);
        break;
    case QEvent::Move:
    case QEvent::LayoutRequest:
        setAspectHintsSoon();
        break;
    default:
        break;
    }
    return false;
}
