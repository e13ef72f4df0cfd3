#pragma once

#include "platform/windows/ActionResponder.h"

class QWidget;

// The controller of a pane shown in a main-window tab (Community, Quick Messages, Video Chat). The main
// window asks it about the actions routed to the selected tab; it is not in the responder chain itself.
class PanelController : public ActionResponder {
public:
    // The pane's view, put into its tab.
    virtual QWidget *view() = 0;
    // Drops the content of the previous session; sent at the first show of each session.
    virtual void reset() = 0;
    // The window the pane now sits in.
    virtual void setWindow(QWidget *window) = 0;
    // The pane's tab became the selected one.
    virtual void setupForTabSelect() = 0;
    // The session ended (the main window closes for the logout).
    virtual void endSession() {}
    // Detachable panes: true when moved into a window of their own, false when back in the tab.
    virtual void setupSeparateWindow(bool separate) { (void)separate; }
};
