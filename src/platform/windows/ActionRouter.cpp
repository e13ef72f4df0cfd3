/*
 * Routes named actions through one process-wide router. sendAction tries four receivers in order:
 * the window itself for performClose:, the first-responder text field for marked text commands,
 * the window's delegate, then the application delegate. validate asks the same chain in the same
 * order and sets the action's enabled state. Delegates are stored as a pointer property on each
 * top-level window. Registered actions are revalidated on every validateToolbarButtons
 * notification; menu items are also revalidated as their menu opens.
 */
#include "platform/windows/ActionRouter.h"

#include "platform/NotificationCenter.h"
#include "platform/windows/ActionResponder.h"
#include "platform/windows/TextCommands.h"
#include "platform/windows/WindowNotifications.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QVariant>
#include <QWidget>

namespace {
// Property name under which a window stores its delegate pointer, held as a quintptr.
constexpr char kDelegateProperty[] = "orvoActionResponder";

// The Edit menu's text commands go first to a text view or field that is the window's first responder.
QWidget *textTarget(const QString &action, const QObject *item, const QWidget *window) {
    // Only items marked as text commands are routed to a text field; an action of the same name on
    // an unmarked item goes down the normal chain.
    if (!textcommands::isTextCommandItem(item)) return nullptr;
    return textcommands::target(action, window ? window : QApplication::activeWindow());
}
} // namespace

ActionRouter &ActionRouter::sharedRouter() {
    static ActionRouter *router = new ActionRouter; // lives as long as the process
    return *router;
}

ActionRouter::ActionRouter() {
    // Each validateToolbarButtons notification revalidates every registered action except the text
    // commands.
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(kValidateToolbarButtons), nullptr,
                                                    [this](const Notification &) { validateActions(); });
}

void ActionRouter::setWindowDelegate(QWidget *window, ActionResponder *delegate) {
    if (!window) return;
    // A null delegate is stored as 0, which windowDelegate reads back as nullptr. The lookup reads
    // the widget's top-level window, so the delegate must be set on that window.
    window->setProperty(kDelegateProperty, QVariant::fromValue(reinterpret_cast<quintptr>(delegate)));
}

ActionResponder *ActionRouter::windowDelegate(const QWidget *window) {
    if (!window) return nullptr;
    // A window that never had a delegate set yields 0 here, which is nullptr.
    return reinterpret_cast<ActionResponder *>(
        window->window()->property(kDelegateProperty).value<quintptr>());
}

ActionResponder *ActionRouter::responderForAction(const QString &action, const QWidget *window) const {
    if (!window) window = QApplication::activeWindow();
    // The window delegate comes before the application delegate, so a window can override an
    // application-wide action.
    if (ActionResponder *delegate = windowDelegate(window); delegate && delegate->respondsToAction(action))
        return delegate;
    if (applicationDelegate_ && applicationDelegate_->respondsToAction(action)) return applicationDelegate_;
    return nullptr;
}

QWidget *ActionRouter::closingWindow(const QString &action, const QWidget *window) {
    // Only performClose: can be answered by the window itself.
    if (action != QLatin1String(kPerformClose)) return nullptr;
    const QWidget *target = window ? window->window() : QApplication::activeWindow();
    // A delegate that implements performClose: takes it, so this returns null and the action goes
    // down the chain to that delegate.
    if (ActionResponder *delegate = windowDelegate(target); delegate && delegate->respondsToAction(action))
        return nullptr;
    return const_cast<QWidget *>(target);
}

bool ActionRouter::sendAction(const QString &action, QObject *sender, const QWidget *window) {
    if (QWidget *closing = closingWindow(action, window)) {
        closing->close();
        return true;
    }
    if (QWidget *text = textTarget(action, sender, window)) {
        textcommands::perform(action, *text);
        return true;
    }
    ActionResponder *responder = responderForAction(action, window);
    if (!responder) return false;
    responder->performAction(action, sender);
    return true;
}

bool ActionRouter::validate(QAction *action, const QWidget *window) {
    if (!action) return false;
    // Starts as enabled when the window would close itself, for example performClose: in a window
    // whose delegate lacks it; no responder is asked then.
    bool enabled = closingWindow(action->objectName(), window) != nullptr;
    if (QWidget *text = textTarget(action->objectName(), action, window)) {
        enabled = textcommands::canPerform(action->objectName(), *text);
    } else if (!enabled) {
        ActionResponder *responder = responderForAction(action->objectName(), window);
        // When no responder implements the action, it is disabled.
        enabled = responder && responder->validateMenuItem(*action);
    }
    action->setEnabled(enabled);
    return enabled;
}

void ActionRouter::addAction(QAction *action) {
    // Duplicates are skipped so that triggered is connected once and one trigger sends the action
    // once.
    if (!action || actions_.contains(action)) return;
    actions_.append(action);
    // No window is passed, so the action goes to the window that is active when it is triggered.
    connect(action, &QAction::triggered, this, [this, action] { sendAction(action->objectName(), action); });
}

void ActionRouter::addMenu(QMenu *menu) {
    if (!menu) return;
    for (QAction *action : menu->actions()) {
        if (QMenu *submenu = action->menu()) {
            addMenu(submenu);
        } else if (!action->isSeparator() && !action->objectName().isEmpty()) {
            addAction(action);
        }
    }
    // Validates only this menu's own items; each submenu validates its items through its own
    // connection as it opens.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        for (QAction *action : menu->actions())
            if (!action->menu() && !action->isSeparator() && !action->objectName().isEmpty())
                validate(action);
    });
}

void ActionRouter::validateActions() {
    // A QPointer to a deleted action reads as null, so deleted actions are dropped here before the
    // loop.
    actions_.removeAll(nullptr);
    // The text commands have no shortcut and no button: their menu validates them as it opens, so a
    // selection change never asks the clipboard.
    for (const QPointer<QAction> &action : std::as_const(actions_))
        if (!textcommands::isTextCommandItem(action)) validate(action);
}
