#pragma once

#include "application/MainWindowOpener.h"
#include "mainwindow/MainWindowPanes.h"
#include "protocols/PalScriptWindows.h"

class MainWindowController;

// Opens and closes the main window for the session facade and the application delegate. While one
// exists it is the registered MainWindowOpener, and the desktop notifier hears the session's pal and
// message events; the program makes it at start-up, with the main window's panes this build has.
class MainWindowOpenerAdapter : public MainWindowOpener, public PalScriptWindows {
public:
    explicit MainWindowOpenerAdapter(const MainWindowPanes &panes = {});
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

private:
    MainWindowController *controller() const;

    const MainWindowPanes panes_;
};
