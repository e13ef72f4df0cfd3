#include "app/TestDriver.h"
#include "application/AppController.h"
#include "application/LiveSubsystems.h"
#include "application/SingleInstance.h"
#include "community/windows/ChatRoomAccess.h"
#include "community/windows/ChatRoomWindowController.h"
#include "community/windows/MyPlaceController.h"
#include "community/windows/ProfileWindows.h"
#include "mainwindow/HeraldController.h"
#include "mainwindow/MainWindowOpenerAdapter.h"
#include "messages/windows/QuickMessageWindows.h"
#include "platform/Log.h"
#include "platform/ProcessSignals.h"
#include "platform/QtSpeechSynthesizer.h"
#include "platform/TCPSocket.h"
#include "platform/UserDefaults.h"
#include "platform/windows/FirstResponder.h"
#include "platform/windows/KeyboardFocusStyle.h"
#include "protocols/ServiceAddresses.h"
#include "setup/CreateAccountWindowController.h"
#include "setup/FirstTimeSetupWindowController.h"
#include "setup/NetworkDiagnosticWindowController.h"
#include "setup/OrvoAboutWindowController.h"
#include "setup/PreferencesWindowOpener.h"
#include "ui/ApplicationIcon.h"
#include "ui/WindowPlacement.h"
#include "videochat/NetDiagnosticPortTestHandler.h"
#include "videochat/windows/InCallChatViewFactory.h"
#include "videochat/windows/VideoChatInvitationController.h"

#include <QApplication>
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <memory>

namespace {

// Links of the program's own scheme given on the command line (the desktop entry passes one).
QStringList urlArguments(const QStringList &arguments) {
    QStringList urls;
    for (qsizetype i = 1; i < arguments.size(); ++i)
        if (arguments[i].startsWith(QLatin1String("orvo:"), Qt::CaseInsensitive)) urls << arguments[i];
    return urls;
}

QWidget *firstExposedWindow() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->windowHandle() && widget->windowHandle()->isExposed())
            return widget;
    return nullptr;
}

// ORVO_SCREENSHOT_PATH: once the first window is on screen, save a picture of it there and quit.
void scheduleScreenshot(const QString &path) {
    auto *poll = new QTimer(qApp);
    poll->setInterval(50);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, path] {
        QWidget *window = firstExposedWindow();
        if (!window) return;
        poll->deleteLater();
        // Let it paint once more after it became exposed.
        QTimer::singleShot(300, qApp, [window, path] {
            const bool saved = window->grab().save(path, "PNG");
            QCoreApplication::exit(saved ? 0 : 1);
        });
    });
    poll->start();
}

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvo VideoChat"));
    QApplication::setApplicationVersion(QStringLiteral(ORVO_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("orvo"));
    // Every window, the task switcher and the unread badge show the program's own icon.
    QApplication::setWindowIcon(applicationicon::icon());
    TestDriver::applyAppearance();
    // Before any widget is made, which takes its focus policy from the style as it is made: a click on
    // a button or pop-up leaves the keyboard, and what the commands act on, where the member was.
    KeyboardFocusStyle::install();
    // Every window keeps the view its commands act on.
    FirstResponder::followEveryWindow();
    // Every window opens where the member can see it.
    const WindowPlacement placement;
    // Before any object that might read them.
    AppController::registerGlobalDefaults(UserDefaults::standardUserDefaults());

    const QStringList urls = urlArguments(QApplication::arguments());
    SingleInstance instance;
    if (instance.handOver(urls)) return 0; // the running instance takes them
    instance.listen();
    // The only copy now: what a copy killed while writing its settings left can go.
    UserDefaults::standardUserDefaults().removeLeftoverWrites();
    const ProcessSignals termination([] { QCoreApplication::exit(0); });

    // Every connection and listener of this copy uses its own address when one is configured.
    TCPSocket::setLocalBindAddress(ServiceAddresses::localAddress());
    // The windows this build has that the subsystems and the delegate are handed.
    ChatRoomWindowController chatRoom;
    // The web service's room answers go to the room that asked: this window or the Community tab's chat.
    ChatRoomAccess chatRooms(chatRoom);
    MyPlaceController myPlace({.keyChain = KeyChain::defaultKeyChain()});
    // The application delegate is made below, once it can be handed these windows; the preferences window
    // opens only after it runs.
    AppController *delegate = nullptr;
    const auto installMenuBar = [&delegate](QWidget *window) {
        if (!delegate) qFatal("The program's menu bar is asked for before the application delegate exists");
        delegate->installMenuBar(window);
    };
    // The peer-link listener hands the connectivity test's probes to it.
    NetDiagnosticPortTestHandler portTests;
    NetworkDiagnosticWindowController networkDiagnostic(NetworkDiagnosticWindowController::liveCollaborators(
        UserDefaults::standardUserDefaults(), installMenuBar));
    PreferencesWindowOpener preferences(
        {UserDefaults::standardUserDefaults(), installMenuBar, &networkDiagnostic});
    OrvoAboutWindowController about(OrvoAboutWindowController::liveCollaborators(installMenuBar));
    FirstTimeSetupWindowController firstRun(FirstTimeSetupWindowController::liveCollaborators(
        UserDefaults::standardUserDefaults(), installMenuBar));
    CreateAccountWindowController createAccount(CreateAccountWindowController::liveCollaborators(
        UserDefaults::standardUserDefaults(), installMenuBar));
    CreateAccountAssistant::setSharedInstance(&createAccount);
    // The main window's opener, the call prompt and the desktop notices go before the subsystems, whose
    // clients are made with them.
    InCallChatViewFactory callChatViews;
    // Speaks quick messages; the speech service is reached with the first message spoken.
    QtSpeechSynthesizer speech;
    MainWindowOpenerAdapter mainWindow(MainWindowPanes{.inCallChat = &callChatViews, .speech = &speech});
    VideoChatInvitationController callPrompt;
    const OptionalWindows windows{.preferences = &preferences,
                                  .about = &about,
                                  .networkDiagnostic = &networkDiagnostic,
                                  .firstRun = &firstRun,
                                  .createAccount = &createAccount,
                                  .setup = &preferences,
                                  .chatRooms = &chatRooms,
                                  .myPlaces = &myPlace,
                                  .callPrompt = &callPrompt,
                                  .palWindows = &mainWindow,
                                  .messageEvents = HeraldController::sharedInstance()};
    LiveSubsystems subsystems(windows);
    ProfileWindows profileWindows([&myPlace](qint64 myPlaceID) { myPlace.gotoMyPlace(myPlaceID); });
    QuickMessageWindows messageWindows(&profileWindows);
    AppController controller(windows);
    controller.setInstanceChannel(&instance);
    delegate = &controller;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &controller,
                     &AppController::applicationWillTerminate);
    QTimer::singleShot(0, &controller, [&controller, urls] {
        controller.applicationDidFinishLaunching();
        for (const QString &url : urls)
            controller.getUrl(url);
    });

    // End-to-end tests drive the program through this socket; without the variable there is none.
    const std::unique_ptr<TestDriver> testDriver = TestDriver::fromEnvironment();

    const QString screenshotPath = qEnvironmentVariable("ORVO_SCREENSHOT_PATH");
    if (!screenshotPath.isEmpty()) scheduleScreenshot(screenshotPath);
    if (qEnvironmentVariableIsSet("ORVO_QUIT_AFTER_START")) QTimer::singleShot(0, &app, &QApplication::quit);
    return app.exec();
}
