/*
 * Routes a detached pane's window actions. Video mail is handled here, whichever window is in
 * front; actions on the forwarded list go to the pane's controller, but only while it still takes
 * them; any other action is declined. The window's close button runs the attach callback, which
 * construction requires.
 */
#include "mainwindow/PaneWindowDelegate.h"

#include "application/CoreORVO.h"
#include "mainwindow/PanelController.h"

#include <QAction>
#include <stdexcept>

namespace {
// Video mail goes to nobody selected: whatever window the member is in, it opens a new composer.
const QString kSendVMail = QStringLiteral("sendVMail:");
} // namespace

PaneWindowDelegate::PaneWindowDelegate(PanelController &pane, QStringList forwardedActions,
                                       std::function<void()> attach)
    : pane_(pane)
    , forwarded_(std::move(forwardedActions))
    , attach_(std::move(attach)) {
    // An empty std::function would throw std::bad_function_call when windowShouldClose calls it,
    // so the missing callback is rejected here instead.
    if (!attach_) throw std::invalid_argument("PaneWindowDelegate needs its attach");
}

void PaneWindowDelegate::windowShouldClose() {
    attach_();
}

bool PaneWindowDelegate::respondsToAction(const QString &action) const {
    return action == kSendVMail || forwarded_.contains(action);
}

void PaneWindowDelegate::performAction(const QString &action, QObject *sender) {
    // A forwarded action the pane no longer takes is dropped silently rather than passed on.
    if (action == kSendVMail)
        CoreORVO::sendVMail();
    else if (forwarded_.contains(action) && pane_.respondsToAction(action))
        pane_.performAction(action, sender);
}

bool PaneWindowDelegate::validateMenuItem(QAction &item) {
    const QString action = item.objectName();
    if (action == kSendVMail) return true;
    return forwarded_.contains(action) && pane_.respondsToAction(action) && pane_.validateMenuItem(item);
}

// Toolbar buttons pass a const action, so a parentless temporary copy with the same object name
// and text is validated instead. Changes made to that copy do not reach the button.
bool PaneWindowDelegate::validateMenuItem(const QAction &item) {
    QAction copy(item.text(), nullptr);
    copy.setObjectName(item.objectName());
    return validateMenuItem(copy);
}
