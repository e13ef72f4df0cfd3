/*
 * Builds the send row's widgets and derives Send's enabled state from two flags, sending_ and
 * countingDown_. setSending and setCountingDown can therefore arrive in any order: each stores its
 * own flag and calls updateSendButton, which recomputes the state from both.
 */
#include "messages/windows/ComposeSendRow.h"

#include "messages/windows/ComposeButton.h"
#include "ui/PlainLabel.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

ComposeSendRow::ComposeSendRow(QWidget *parent)
    : layout_(new QHBoxLayout) {
    auto *spinner = new QProgressBar(parent);
    spinner->setObjectName(QStringLiteral("progressIndicator"));
    // A range of 0 to 0 makes the bar an indeterminate busy indicator instead of a percentage.
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(60);
    progressIndicator_ = spinner;
    auto *label = new PlainLabel(parent);
    label->setObjectName(QStringLiteral("progressTextField"));
    progressTextField_ = label;
    cancelButton_ = composebutton::make(QStringLiteral("cancelButton"), tr("Cancel"), parent);
    sendButton_ = composebutton::make(QStringLiteral("sendButton"), tr("Send"), parent);
    layout_->addWidget(spinner);
    // Stretch factor 1 gives the label all the spare width, which pushes Cancel and Send to the
    // right edge.
    layout_->addWidget(label, 1);
    layout_->addWidget(cancelButton_);
    layout_->addWidget(sendButton_);
}

bool ComposeSendRow::canSend() const {
    // Reads the button's state instead of the flags, so the answer is false once the button is
    // gone.
    const QAbstractButton *send = sendButton_.data();
    return send && send->isEnabled();
}

void ComposeSendRow::setSending(bool sending) {
    sending_ = sending;
    if (QProgressBar *spinner = progressIndicator_) spinner->setVisible(sending);
    if (!sending && progressTextField_) progressTextField_->clear();
    updateSendButton();
}

void ComposeSendRow::setCountingDown(bool countingDown) {
    countingDown_ = countingDown;
    updateSendButton();
}

void ComposeSendRow::updateSendButton() {
    if (sendButton_) sendButton_->setEnabled(!sending_ && !countingDown_);
}
