#pragma once

#include "application/MainWindowOpener.h"

// Opens and closes the main window for the session facade and the application delegate. While one
// exists it is the registered MainWindowOpener; the program makes it at start-up.
class MainWindowOpenerAdapter : public MainWindowOpener {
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
};
