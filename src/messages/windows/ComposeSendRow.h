#pragma once

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>

class QHBoxLayout;
class QWidget;

// The send row of a compose window: a spinner and a progress text while a message is on its way, then
// Cancel and Send. Send is enabled only while no message is on its way and no delayed snapshot is
// counting down. Main thread only.
class ComposeSendRow {
    Q_DECLARE_TR_FUNCTIONS(ComposeSendRow)
public:
    // Makes the widgets in parent; layout() places them, and setSending(false) readies them once the
    // window has its size.
    explicit ComposeSendRow(QWidget *parent);

    // The row, for the window's layout to take over.
    QHBoxLayout *layout() const { return layout_; }
    QAbstractButton *sendButton() const { return sendButton_; }
    QAbstractButton *cancelButton() const { return cancelButton_; }
    QLabel *progressTextField() const { return progressTextField_; }
    bool isSending() const { return sending_; }
    bool canSend() const;

    // Sending shows the spinner; the end of it hides the spinner and empties the progress text.
    void setSending(bool sending);
    void setCountingDown(bool countingDown);

private:
    void updateSendButton();

    QHBoxLayout *layout_ = nullptr;
    QPointer<QProgressBar> progressIndicator_;
    QPointer<QLabel> progressTextField_;
    QPointer<QAbstractButton> cancelButton_;
    QPointer<QAbstractButton> sendButton_;
    bool sending_ = false;
    bool countingDown_ = false;
};
