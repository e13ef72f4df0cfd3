#pragma once

#include "application/MainWindowOpener.h"
#include "protocols/PalScriptWindows.h"

// Opens and closes the main window for the session facade and the application delegate. While one
// exists it is the registered MainWindowOpener, and the desktop notifier hears the session's pal and
// message events; the program makes it at start-up.
class MainWindowOpenerAdapter : public MainWindowOpener, public PalScriptWindows {
public:
    MainWindowOpenerAdapter();
    ~MainWindowOpenerAdapter() override;

    void showWindow() override;
    void closeWindow() override;
    void showCommunity() override;
    void showQuickMessages() override;
    void showVideoChat() override;
    void confirmLogout() override;
    QWidget *window() const override;
    void dispose() override;
    void disposeSetupPalsWindow() override;
    void addRefuseUser(qint32 userID, const QString &name, QWidget *window) override;
    QWidget *mainWindow() const override { return window(); }
    QWidget *setupPalsWindowForward() override;
};
