#pragma once

#include <QString>

class QAction;
class QObject;

// A receiver of menu and toolbar actions, named by the design's action names ("delete:"): a window's
// delegate, the application delegate, or a pane controller that its window's delegate asks.
class ActionResponder {
public:
    virtual ~ActionResponder() = default;

    // Whether this responder implements the action; the router passes an action on otherwise.
    virtual bool respondsToAction(const QString &action) const = 0;
    virtual void performAction(const QString &action, QObject *sender) = 0;
    // Whether the item's action is enabled now; the responder may also retitle the item.
    virtual bool validateMenuItem(QAction &item) {
        (void)item;
        return true;
    }
};
