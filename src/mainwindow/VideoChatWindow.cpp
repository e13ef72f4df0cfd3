/*
 * A top-level widget that batches repaints, hands first-responder changes to its record, persists
 * its geometry under a name and gates closing. disableUpdatesUntilFlush posts a zero-delay
 * flushWindow, so updates come back on the next event-loop turn. Moves and resizes save the frame.
 * closeEvent consults the owner's callback unless closeWindow has set the bypass flag.
 */
#include "mainwindow/VideoChatWindow.h"

#include "platform/UserDefaults.h"
#include "platform/windows/FirstResponder.h"

#include <QCloseEvent>
#include <QTimer>

VideoChatWindow::VideoChatWindow(QWidget *parent)
    : QWidget(parent, Qt::Window) {}

void VideoChatWindow::disableUpdatesUntilFlush() {
    // Only the first call of a batch disables updates and posts the flush; later calls only keep
    // the flag set.
    if (!needsEnableUpdate_) {
        setUpdatesEnabled(false);
        QTimer::singleShot(0, this, &VideoChatWindow::flushWindow);
    }
    needsEnableUpdate_ = true;
}

void VideoChatWindow::flushWindow() {
    // A manual flush clears the flag, so the timer's later call does nothing.
    if (needsEnableUpdate_) setUpdatesEnabled(true);
    needsEnableUpdate_ = false;
}

bool VideoChatWindow::makeFirstResponder(QWidget *widget) {
    return FirstResponder::of(this)->makeFirstResponder(widget);
}

void VideoChatWindow::setFrameAutosaveName(const QString &name) {
    frameAutosaveName_ = name;
    if (name.isEmpty()) return;
    const QByteArray frame = UserDefaults::standardUserDefaults().dataForKey(name);
    // Nothing stored under the name leaves the current geometry as it is.
    if (!frame.isEmpty()) restoreGeometry(frame);
}

void VideoChatWindow::saveFrame() {
    // A hidden window's geometry is not written, so hiding or moving it while hidden never
    // replaces the stored frame.
    if (frameAutosaveName_.isEmpty() || !isVisible()) return;
    UserDefaults::standardUserDefaults().setObject(saveGeometry(), frameAutosaveName_);
}

void VideoChatWindow::closeWindow() {
    closingWithoutAsking_ = true;
    close();
    // close() delivers the close event synchronously, so the flag is set exactly while closeEvent
    // runs.
    closingWithoutAsking_ = false;
}

void VideoChatWindow::closeEvent(QCloseEvent *event) {
    // A refusal ignores the event before saving, so willClose is not called and the frame is left
    // as stored.
    if (!closingWithoutAsking_ && shouldClose_ && !shouldClose_()) {
        event->ignore();
        return;
    }
    saveFrame();
    if (willClose_) willClose_();
    event->accept();
}

void VideoChatWindow::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    saveFrame();
}

void VideoChatWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    saveFrame();
}
