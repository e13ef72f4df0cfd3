#include "mainwindow/MainWindowOpenerAdapter.h"

#include "mainwindow/MainWindowController.h"
#include "session/SetupPalsOpener.h"
#include "mainwindow/VideoChatWindow.h"

MainWindowOpenerAdapter::MainWindowOpenerAdapter() {
    setSharedInstance(this);
}

MainWindowOpenerAdapter::~MainWindowOpenerAdapter() = default;

void MainWindowOpenerAdapter::showWindow() {
    MainWindowController::sharedInstance()->showWindow();
}

void MainWindowOpenerAdapter::closeWindow() {
    if (VideoChatWindow *window = MainWindowController::sharedInstance()->window()) window->closeWindow();
}

void MainWindowOpenerAdapter::showCommunity() {
    MainWindowController::sharedInstance()->showCommunity();
}

void MainWindowOpenerAdapter::showQuickMessages() {
    MainWindowController::sharedInstance()->showQuickMessages();
}

void MainWindowOpenerAdapter::showVideoChat() {
    MainWindowController::sharedInstance()->showVideoChat();
}

void MainWindowOpenerAdapter::confirmLogout() {
    MainWindowController::sharedInstance()->confirmLogout();
}

QWidget *MainWindowOpenerAdapter::window() const {
    return MainWindowController::sharedInstance()->window();
}

void MainWindowOpenerAdapter::dispose() {
    MainWindowController::dispose();
}

void MainWindowOpenerAdapter::disposeSetupPalsWindow() {
    if (auto *setupPals = SetupPalsOpener::sharedInstance()) setupPals->dispose();
}
