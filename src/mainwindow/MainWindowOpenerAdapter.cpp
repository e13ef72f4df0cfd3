/*
 * Adapts the main window controller to the MainWindowOpener and PalScriptWindows interfaces,
 * registering itself as the shared instance of both when constructed. Construction also starts the
 * HeraldController, and showing the window makes it the session's pal event reporter when the
 * session has none. Most calls are forwarded to the controller, which is created with the
 * adapter's panes on first use. Teardown and disposal of the Setup Pals window act only on a
 * controller that already exists.
 */
#include "mainwindow/MainWindowOpenerAdapter.h"

#include "mainwindow/HeraldController.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/SetupPalsWindowController.h"
#include "mainwindow/VideoChatWindow.h"
#include "session/LoginSession.h"

MainWindowOpenerAdapter::MainWindowOpenerAdapter(const MainWindowPanes &panes)
    : panes_(panes) {
    MainWindowOpener::setSharedInstance(this);
    PalScriptWindows::setSharedInstance(this);
    // Message events reach the desktop from the first fetch on.
    HeraldController::sharedInstance();
}

MainWindowOpenerAdapter::~MainWindowOpenerAdapter() {
    // The reporter is cleared only while it is still the HeraldController, so one set elsewhere
    // stays; the Herald is disposed either way.
    if (auto *session = LoginSession::sharedInstance();
        session && session->palEventReporter() == HeraldController::sharedInstance())
        session->setPalEventReporter(nullptr);
    HeraldController::dispose();
}

// The first call makes the controller with these panes; later calls return the one already made.
MainWindowController *MainWindowOpenerAdapter::controller() const {
    return MainWindowController::instanceWithPanes(panes_);
}

void MainWindowOpenerAdapter::showWindow() {
    // The session exists once the main window opens; its pals' events go to the desktop.
    if (auto *session = LoginSession::sharedInstance(); session && !session->palEventReporter())
        session->setPalEventReporter(HeraldController::sharedInstance());
    controller()->showWindow();
}

void MainWindowOpenerAdapter::closeWindow() {
    if (VideoChatWindow *window = controller()->window()) window->closeWindow();
}

void MainWindowOpenerAdapter::showCommunity() {
    controller()->showCommunity();
}

void MainWindowOpenerAdapter::showQuickMessages() {
    controller()->showQuickMessages();
}

void MainWindowOpenerAdapter::showVideoChat() {
    controller()->showVideoChat();
}

void MainWindowOpenerAdapter::confirmLogout() {
    controller()->confirmLogout();
}

QWidget *MainWindowOpenerAdapter::window() const {
    return controller()->window();
}

void MainWindowOpenerAdapter::dispose() {
    MainWindowController::dispose();
}

void MainWindowOpenerAdapter::disposeSetupPalsWindow() {
    if (MainWindowController *main = MainWindowController::existingInstance()) main->disposeSetupPalsWindow();
}

void MainWindowOpenerAdapter::addRefuseUser(qint32 userID, const QString &name, QWidget *window) {
    controller()->addRefuseUser(userID, name, window);
}

QWidget *MainWindowOpenerAdapter::setupPalsWindowForward() {
    SetupPalsWindowController *setupPals =
        MainWindowController::sharedInstance()->setupPalsWindowController();
    // With no Setup Pals controller, the main window is returned instead.
    if (!setupPals) return window();
    setupPals->showWindow();
    return setupPals->window();
}
