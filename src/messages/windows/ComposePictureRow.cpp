/*
 * Builds the compose window's picture row: a 320 by 240 still-camera view under a countdown
 * overlay, and a column with instant and delayed capture buttons and a 0 to 30 second timer. The
 * constructor only makes the widgets. awake must run before the controls work, since it creates
 * the StillVideoController, hands it each widget and makes this row its delegate. Until then the
 * disable, enable and cancel calls do nothing. The controller's starts and stops of a delayed
 * capture reach the countdown handler as true and false.
 */
#include "messages/windows/ComposePictureRow.h"

#include "media/windows/StillVideoView.h"
#include "media/windows/TextOverlayView.h"
#include "messages/windows/ComposeButton.h"
#include "messages/windows/MessageIcons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

ComposePictureRow::ComposePictureRow(QWidget *parent, VideoDigitizer *camera)
    : layout_(new QHBoxLayout) {
    auto *view = new StillVideoView(camera, parent);
    view->setObjectName(QStringLiteral("imageView"));
    // The same 320 by 240 as quickmessage::kPictureSize, the size message pictures are shown at.
    view->setFixedSize(320, 240);
    imageView_ = view;
    auto *overlay = new TextOverlayView(view);
    overlay->setObjectName(QStringLiteral("timerOverlay"));
    // Set once: the view's size is fixed, so the overlay keeps covering it.
    overlay->setGeometry(view->rect());
    timerOverlay_ = overlay;
    layout_->addWidget(view);

    auto *snapColumn = new QVBoxLayout;
    instantButton_ = composebutton::make(QStringLiteral("instantButton"), tr("Take Picture"), parent);
    delayedButton_ = composebutton::make(QStringLiteral("delayedButton"), tr("Delayed Picture"), parent);
    auto *stepper = new QSpinBox(parent);
    stepper->setObjectName(QStringLiteral("timerStepper"));
    stepper->setRange(0, 30);
    stepper->setSuffix(tr(" s"));
    timerStepper_ = stepper;
    snapColumn->addWidget(instantButton_);
    snapColumn->addWidget(delayedButton_);
    snapColumn->addWidget(stepper);
    snapColumn->addStretch();
    layout_->addLayout(snapColumn);
}

ComposePictureRow::~ComposePictureRow() = default;

void ComposePictureRow::awake(const QString &member, CountdownHandler countdown) {
    countdown_ = std::move(countdown);
    controller_ = std::make_unique<StillVideoController>();
    controller_->setImageView(imageView_);
    controller_->setInstantButton(instantButton_);
    controller_->setDelayedButton(delayedButton_);
    controller_->setTimerStepper(timerStepper_);
    controller_->setTimerOverlayView(timerOverlay_);
    controller_->setDelegate(this);
    controller_->awakeFromNib(member);
    // Without a camera the view shows the no-picture icon instead of staying blank.
    if (StillVideoView *view = imageView_.data(); view && !view->camera())
        view->setImage(messageicons::noPicture());
}

void ComposePictureRow::disableControls() {
    if (controller_) controller_->disableControls();
}

void ComposePictureRow::enableControls() {
    if (controller_) controller_->enableControls();
}

void ComposePictureRow::cancel() {
    if (controller_) controller_->cancel();
}

void ComposePictureRow::startedDelayedCapture(StillVideoController *) {
    if (countdown_) countdown_(true);
}

void ComposePictureRow::stoppedDelayedCapture(StillVideoController *) {
    if (countdown_) countdown_(false);
}
