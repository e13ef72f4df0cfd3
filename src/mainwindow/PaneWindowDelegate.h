#pragma once

#include "platform/windows/ActionResponder.h"
#include "ui/MenuValidator.h"

#include <QStringList>
#include <functional>

class PanelController;

// The delegate of a detached pane's own window: the menu actions the pane takes travel to the pane's
// controller, validated by it (disabled when it does not take them), video mail opens a composer as from
// the main window, and the window's close button puts the pane back into the main window. Other actions
// go on down the responder chain.
class PaneWindowDelegate : public ActionResponder, public MenuValidator {
public:
    // attach: puts the pane back (required).
    PaneWindowDelegate(PanelController &pane, QStringList forwardedActions, std::function<void()> attach);

    // The close button: the pane goes back, which also hides this window.
    void windowShouldClose();

    const QStringList &forwardedActions() const { return forwarded_; }

    // ActionResponder
    bool respondsToAction(const QString &action) const override;
    void performAction(const QString &action, QObject *sender) override;
    bool validateMenuItem(QAction &item) override;
    // MenuValidator (toolbar buttons)
    bool validateMenuItem(const QAction &item) override;

private:
    PanelController &pane_;
    QStringList forwarded_;
    std::function<void()> attach_;
};
