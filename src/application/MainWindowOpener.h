#pragma once

#include "foundation/ServiceSlot.h"

class QWidget;

// The main window as the application delegate and the session facade open and close it. Filled
// by the main window; main thread only.
class MainWindowOpener : public ServiceSlot<MainWindowOpener> {
public:
    virtual ~MainWindowOpener() = default;

    virtual void showWindow() = 0;
    virtual void closeWindow() = 0;
    // Select a pane of the main window.
    virtual void showCommunity() = 0;
    virtual void showQuickMessages() = 0;
    virtual void showVideoChat() = 0;
    // Asks the member to confirm the logout; the answer ends the session.
    virtual void confirmLogout() = 0;
    // The parent of the session facade's alert sheets; may be null.
    virtual QWidget *window() const = 0;
    virtual void dispose() = 0;
    // The Setup Pals window, which belongs to the main window's pals.
    virtual void disposeSetupPalsWindow() = 0;
};
