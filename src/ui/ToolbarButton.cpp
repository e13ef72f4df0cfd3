/*
 * Styles a flat button as a link and routes its clicks by action name. awakeFromNib must run once
 * the button sits in its window: it sets font and colour, and a button without a target then
 * subscribes to validation notices and validates itself at once. Each enabled change swaps the
 * hand cursor on or off.
 */
#include "ui/ToolbarButton.h"

#include "platform/NotificationCenter.h"
#include "platform/windows/ActionResponder.h"
#include "platform/windows/ActionRouter.h"
#include "ui/ButtonSizing.h"
#include "ui/HandCursor.h"
#include "ui/MenuValidator.h"
#include "ui/ReadableColors.h"
#include "ui/SystemFonts.h"
#include "ui/UINotifications.h"

#include <QAction>
#include <QEvent>

ToolbarButton::ToolbarButton(QWidget *parent)
    : QPushButton(parent) {
    setFlat(true);
    // Like any toolbar item a click leaves the keyboard where it was: its command acts on the window's
    // first responder and what that view shows selected. Tab still reaches it.
    setFocusPolicy(Qt::TabFocus);
    connect(this, &QPushButton::clicked, this, &ToolbarButton::sendAction);
}

ToolbarButton::~ToolbarButton() {
    // Drops the subscription made in awakeFromNib, whose handler captures this.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void ToolbarButton::setAction(const QString &actionName, QObject *target) {
    actionName_ = actionName;
    target_ = target;
}

void ToolbarButton::awakeFromNib() {
    setupTitle();
    if (QWidget *w = window()) w->setMouseTracking(true);
    handcursor::cursor();
    if (!actionName_.isEmpty() && !target_) {
        NotificationCenter::defaultCenter().addObserver(
            this, QLatin1String(kValidateToolbarButtons), nullptr,
            [this](const Notification &) { validateToolbarButton(); });
        validateToolbarButton();
    }
    resetCursorRects();
}

void ToolbarButton::sendAction() {
    if (actionName_.isEmpty()) return;
    // A target that is not an ActionResponder gets nothing; a destroyed one reads null through
    // QPointer and falls back to the window's chain.
    if (auto *responder = dynamic_cast<ActionResponder *>(target_.data()))
        responder->performAction(actionName_, this);
    else if (!target_)
        ActionRouter::sharedRouter().sendAction(actionName_, this, window());
}

void ToolbarButton::validateToolbarButton() {
    // A throwaway action carrying the name as its object name, so the delegate judges it as it
    // would a menu item.
    QAction item(QString(), nullptr);
    item.setObjectName(actionName_);
    MenuValidator *delegate = MenuValidator::windowDelegate(window());
    setEnabled(delegate && delegate->validateMenuItem(item));
}

void ToolbarButton::setTextColor(const QColor &color) {
    textColor_ = color;
    setupTitle();
}

void ToolbarButton::setupTitle() {
    setFont(systemfonts::smallSystemFont());
    if (textColor_.isValid()) readablecolors::keepReadable(*this, QPalette::ButtonText, textColor_);
}

// Width from the title alone; the height stays a push button's.
QSize ToolbarButton::sizeHint() const {
    return {buttonsizing::titleWidth(*this), QPushButton::sizeHint().height()};
}

void ToolbarButton::changeEvent(QEvent *event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) resetCursorRects();
}

void ToolbarButton::resetCursorRects() {
    if (isEnabled())
        setCursor(handcursor::cursor());
    else
        unsetCursor();
}
