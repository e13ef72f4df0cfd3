#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class ActionResponder;
class QAction;
class QMenu;
class QWidget;

// Plays the responder chain for menu and toolbar actions. A triggered action (its object name is the
// action name) goes to the delegate of the active window when that delegate implements it, else to the
// application delegate; a chain in which nobody implements the action does nothing. The Edit menu's text
// commands (Copy, Paste, Delete...) go first to the window's first responder when that is a text view or
// field (TextCommands). Before a menu shows,
// and whenever a window posts "validateToolbarButtons", the router asks the same responder
// validateMenuItem and enables or disables the action; an action nobody implements is disabled. The
// window itself comes after its delegate in the chain: it answers performClose: by closing.
class ActionRouter : public QObject {
public:
    static constexpr char kPerformClose[] = "performClose:";

    static ActionRouter &sharedRouter();

    // The delegate of a window, kept on the window itself so a window that goes takes its entry with it.
    // The delegate must outlive the window or unset itself.
    static void setWindowDelegate(QWidget *window, ActionResponder *delegate);
    static ActionResponder *windowDelegate(const QWidget *window);

    void setApplicationDelegate(ActionResponder *delegate) { applicationDelegate_ = delegate; }
    ActionResponder *applicationDelegate() const { return applicationDelegate_; }

    // The responder of an action in a window's chain (the active window when window is null), or nullptr.
    ActionResponder *responderForAction(const QString &action, const QWidget *window = nullptr) const;
    // Sends the action down the chain; false when nobody implements it.
    bool sendAction(const QString &action, QObject *sender, const QWidget *window = nullptr);
    // Enables or disables the action by its responder's answer; answers the new state.
    bool validate(QAction *action, const QWidget *window = nullptr);

    // Routes the action's triggers and validates it with the toolbar buttons.
    void addAction(QAction *action);
    // Routes every action of the menu (and its submenus) and validates them before the menu shows.
    void addMenu(QMenu *menu);
    void validateActions();

private:
    ActionRouter();
    // The window the action goes to, when the window itself answers it.
    static QWidget *closingWindow(const QString &action, const QWidget *window);

    ActionResponder *applicationDelegate_ = nullptr;
    QList<QPointer<QAction>> actions_;
};
