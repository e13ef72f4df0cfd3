#include "mainwindow/MainWindowOpenerAdapter.h"

#include "mainwindow/HeraldController.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/SetupPalsWindowController.h"
#include "mainwindow/VideoChatWindow.h"
#include "session/LoginSession.h"

MainWindowOpenerAdapter::MainWindowOpenerAdapter() {
    MainWindowOpener::setSharedInstance(this);
    PalScriptWindows::setSharedInstance(this);
    // Message events reach the desktop from the first fetch on.
    HeraldController::sharedInstance();
}

MainWindowOpenerAdapter::~MainWindowOpenerAdapter() {
    if (auto *session = LoginSession::sharedInstance();
        session && session->palEventReporter() == HeraldController::sharedInstance())
        session->setPalEventReporter(nullptr);
    HeraldController::dispose();
}

void MainWindowOpenerAdapter::showWindow() {
    // The session exists once the main window opens; its pals' events go to the desktop.
    if (auto *session = LoginSession::sharedInstance(); session && !session->palEventReporter())
        session->setPalEventReporter(HeraldController::sharedInstance());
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
    if (MainWindowController *main = MainWindowController::existingInstance()) main->disposeSetupPalsWindow();
}

void MainWindowOpenerAdapter::addRefuseUser(qint32 userID, const QString &name, QWidget *window) {
    MainWindowController::sharedInstance()->addRefuseUser(userID, name, window);
}

QWidget *MainWindowOpenerAdapter::setupPalsWindowForward() {
    SetupPalsWindowController *setupPals =
        MainWindowController::sharedInstance()->setupPalsWindowController();
    if (!setupPals) return window();
    setupPals->showWindow();
    return setupPals->window();
}
