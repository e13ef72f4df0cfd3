/*
 * Acts as the program's application delegate. It builds one menu bar and one dock menu whose items
 * carry action names, and hands those menus to the ActionRouter. Through respondsToAction,
 * validateMenuItem and performAction it answers the actions it claims and leaves the rest to the
 * windows. applicationDidFinishLaunching wires the call session, media, the later-start channel,
 * the link handler and two notifications, then opens the login or first-run window.
 * applicationWillTerminate tears all of this down once, in a fixed order. A timer drives automatic
 * away, and orvo JoinCommunityRoom links are joined only after the member confirms them.
 */
#include "application/AppController.h"

#include "application/CallSession.h"
#include "application/ChatRoomClient.h"
#include "application/ConfirmationSheet.h"
#include "application/CoreORVO.h"
#include "application/DirectoryClient.h"
#include "application/LANPresence.h"
#include "application/LoginWindowOpener.h"
#include "application/MainWindowOpener.h"
#include "application/MediaDevices.h"
#include "application/MemberWindowOpener.h"
#include "application/MyPlaceRooms.h"
#include "application/NetworkClients.h"
#include "application/SetupWindows.h"
#include "application/SingleInstance.h"
#include "application/WebServiceClient.h"
#include "foundation/CustomHighlight.h"
#include "foundation/URLEncoding.h"
#include "platform/HTTPClient.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/OutsideTexts.h"
#include "platform/ProcessSignals.h"
#include "platform/SystemInfo.h"
#include "platform/UserDefaults.h"
#include "platform/video/CodecLog.h"
#include "platform/windows/ActionRouter.h"
#include "platform/windows/TextCommands.h"
#include "platform/windows/WindowActivation.h"
#include "protocols/AboutBox.h"
#include "protocols/FirstTimeSetupAssistant.h"
#include "protocols/NetworkDiagnosticWindow.h"
#include "protocols/PreferencesWindow.h"
#include "protocols/ServiceAddresses.h"
#include "session/ChatRooms.h"
#include "session/LoginSession.h"
#include "session/OnlineState.h"
#include "session/SessionNotifications.h"
#include "ui/LinkHandler.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QUrl>
#include <QWidget>
#include <algorithm>

namespace {
namespace actions {
// Each name is stored as its item's objectName and compared by exact string equality in
// respondsToAction, validateMenuItem and perform, so the trailing colon is part of the name.
const QString showPreferencesWindow = QStringLiteral("showPreferencesWindow:");
const QString showInterests = QStringLiteral("showInterests:");
const QString showAboutWindow = QStringLiteral("showAboutWindow:");
const QString showNetworkDiagnosticWindow = QStringLiteral("showNetworkDiagnosticWindow:");
const QString showQMOptimizerWindow = QStringLiteral("showQMOptimizerWindow:");
const QString selectMainWindow = QStringLiteral("selectMainWindow:");
// Close, delete and the text commands take their names from the router's and the text commands'
// constants instead of spelling them out here.
const QString performClose = QLatin1String(ActionRouter::kPerformClose);
const QString logOut = QStringLiteral("logOut:");
const QString showCommunity = QStringLiteral("showCommunity:");
const QString showQuickMessages = QStringLiteral("showQuickMessages:");
const QString showVideoChat = QStringLiteral("showVideoChat:");
const QString showOnlineSupport = QStringLiteral("showOnlineSupport:");
const QString showHelpGuides = QStringLiteral("showHelpGuides:");
const QString showFrequentlyAskedQuestions = QStringLiteral("showFrequentlyAskedQuestions:");
const QString showProfilePhotoAlbum = QStringLiteral("showProfilePhotoAlbum:");
const QString showAccountInformation = QStringLiteral("showAccountInformation:");
const QString showCommunityConsole = QStringLiteral("showCommunityConsole:");
const QString toggleContinuousSpellChecking = QStringLiteral("toggleContinuousSpellChecking:");
const QString changeOnlineState = QStringLiteral("changeOnlineState:");
const QString sendVMail = QStringLiteral("sendVMail:");
const QString terminate = QStringLiteral("terminate:");
const QString remove = QLatin1String(textcommands::kDelete);
// The text commands, answered by a text view or field that is the window's first responder.
const QString undo = QLatin1String(textcommands::kUndo);
const QString redo = QLatin1String(textcommands::kRedo);
const QString cut = QLatin1String(textcommands::kCut);
const QString copy = QLatin1String(textcommands::kCopy);
const QString paste = QLatin1String(textcommands::kPaste);
const QString selectAll = QLatin1String(textcommands::kSelectAll);
const QString renamePalOrGroup = QStringLiteral("renamePalOrGroup:");
const QString toggleHideFromPal = QStringLiteral("toggleHideFromPal:");
const QString sendPrivateMessage = QStringLiteral("sendPrivateMessage:");
const QString viewAccountInfo = QStringLiteral("viewAccountInfo:");
const QString kickOut = QStringLiteral("kickOut:");
const QString rateNegative = QStringLiteral("rateNegative:");
const QString showChatRoom = QStringLiteral("showChatRoom:");
const QString showMyPlace = QStringLiteral("showMyPlace:");
// Answered by the chat room window while it is active.
const QString saveDocumentAs = QStringLiteral("saveDocumentAs:");
const QString customPrint = QStringLiteral("customPrint:");
const QString clearTranscript = QStringLiteral("clear:");
// Answered by the window that is active (the main window's pals and messages).
const QString sendQuickMessage = QStringLiteral("sendQuickMessage:");
const QString setupPals = QStringLiteral("setupPals:");
const QString detatchQuickMessages = QStringLiteral("detatchQuickMessages:");
const QString detatchVideoChat = QStringLiteral("detatchVideoChat:");
const QString detatchSelfView = QStringLiteral("detatchSelfView:");
const QString showFullProfile = QStringLiteral("showFullProfile:");
const QString sendVideoChatInvitation = QStringLiteral("sendVideoChatInvitation:");
const QString addPal = QStringLiteral("addPal:");
const QString refuseUser = QStringLiteral("refuseUser:");
const QString reply = QStringLiteral("reply:");
const QString play = QStringLiteral("play:");
const QString ratePositive = QStringLiteral("ratePositive:");
const QString blurImage = QStringLiteral("blurImage:");
const QString sharpenImage = QStringLiteral("sharpenImage:");
const QString startSpeaking = QStringLiteral("startSpeaking:");
const QString stopSpeaking = QStringLiteral("stopSpeaking:");
} // namespace actions

// The service pages the help and account items open.
const QMap<QString, QString> &webPageActions() {
    // Built on the first call and kept. The keys are action names and the values are the page
    // names perform() passes to CoreORVO::showWebPage. respondsToAction also reads this map, so
    // one new entry makes an item both claimed and handled.
    static const QMap<QString, QString> pages{
        {actions::showOnlineSupport, QStringLiteral("OnlineSupport")},
        {actions::showHelpGuides, QStringLiteral("CommunityGuide")},
        {actions::showFrequentlyAskedQuestions, QStringLiteral("FAQ")},
        {actions::showProfilePhotoAlbum, QStringLiteral("PhotoAlbum")},
        {actions::showAccountInformation, QStringLiteral("AccountInfo")},
        {actions::showCommunityConsole, QStringLiteral("MonitorHome")},
    };
    return pages;
}

// Indexed by online-state tag: addStateMenu gives item i the tag i and the image kStateImages[i],
// so this order must follow its four titles.
const QStringList kStateImages{QStringLiteral("Pal-Online"), QStringLiteral("Pal-Away"),
                               QStringLiteral("Pal-Invisible"), QStringLiteral("Pal-DoNotDisturb")};

// The window a later start brings forward: the main window in a session, else the program's window
// that has its menu bar (the login window), else any window it shows.
QWidget *programWindow() {
    // A visible main window wins. A main window that exists but is hidden falls through to the
    // scan of top-level windows below.
    if (const auto *main = MainWindowOpener::sharedInstance())
        if (QWidget *window = main->window(); window && window->isVisible()) return window;
    QWidget *any = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->windowType() != Qt::Window) continue;
        // Only plain Qt::Window widgets count. The first one holding a bar named by installMenuBar
        // is returned at once; otherwise the first visible window is the fallback, and null comes
        // back when nothing is shown.
        if (window->findChild<QMenuBar *>(AppController::kMenuBarName, Qt::FindDirectChildrenOnly))
            return window;
        if (!any) any = window;
    }
    return any;
}

// A later start is a request from outside the program: the window manager is asked as a pager asks.
void bringForward(QWidget *window) {
    // Null when programWindow found no visible window; then nothing is raised.
    if (!window) return;
    windowactivation::bringForward(window);
    windowactivation::activate(window->winId());
}

LoginSession *runningSession() {
    auto *session = LoginSession::sharedInstance();
    // Null unless the shared session exists and is Running, so callers treat a session still
    // logging in, or one already ended, the same as no session.
    return (session && session->loginState() == LoginSession::Running) ? session : nullptr;
}

bool debugEnabled() {
    // Any non-zero integer turns debugging on. An unset or non-numeric variable reads as 0 and
    // leaves it off.
    return qEnvironmentVariableIntValue("ORVO_DEBUG") != 0;
}
} // namespace

// Stays null until applicationDidFinishLaunching, so sharedInstance() answers null while the
// controller is being constructed.
AppController *AppController::s_instance = nullptr;

AppController *AppController::sharedInstance() {
    return s_instance;
}

// Registered defaults, used wherever the user has stored no value. The update check interval is in
// seconds: 86400 is 24 hours.
QVariantMap AppController::globalDefaults() {
    return {
        {QStringLiteral("videoCaptureEnabled"), true},
        {QStringLiteral("videoCaptureDelay"), 4},
        {QStringLiteral("audioCodec"), QStringLiteral("ISAC")},
        {QStringLiteral("echoCancel"), 1},
        {QStringLiteral("inputVolume"), 50},
        {QStringLiteral("outputVolume"), 50},
        {QStringLiteral("firewall"), false},
        {QStringLiteral("basePort"), 2000},
        {QStringLiteral("AppleDockIconEnabled"), true},
        {QStringLiteral("useQuartzExtreme"), true},
        {UpdateChecker::kCheckAtStartupKey, false},
        {UpdateChecker::kCheckIntervalKey, 86400},
        {QStringLiteral("highQualityVideo"), true},
        {QStringLiteral("useRealTimeAudio"), true},
    };
}

void AppController::registerGlobalDefaults(UserDefaults &defaults) {
    defaults.registerDefaults(globalDefaults());
}

AppController::AppController(const OptionalWindows &windows, QObject *parent)
    : QObject(parent)
    , windows_(windows)
    , updater_(UserDefaults::standardUserDefaults())
    , idleSource_(&SystemInfo::idleSeconds) {
    // Creates the shared login session only when none exists, parented to this controller. An
    // existing session is left as it is.
    if (!LoginSession::sharedInstance()) new LoginSession(this);
    buildMenus();
    // The router receives the menus inside buildMenus; after that, this controller becomes the
    // router's application delegate for the actions it claims.
    ActionRouter::sharedRouter().setApplicationDelegate(this);
}

AppController::~AppController() {
    // Covers a controller destroyed without applicationWillTerminate. The delegate and the shared
    // pointer are cleared only while they still name this object.
    NotificationCenter::defaultCenter().removeObserver(this);
    if (ActionRouter::sharedRouter().applicationDelegate() == this)
        ActionRouter::sharedRouter().setApplicationDelegate(nullptr);
    if (s_instance == this) s_instance = nullptr;
}

// ---- launch and shutdown

void AppController::applicationDidFinishLaunching() {
    // Set first, so code reached during the rest of launch finds the controller through
    // sharedInstance().
    s_instance = this;
    customhighlight::setCustomHighlightColor(Color{0.26, 0.55, 0.9, 1.0});
    customhighlight::setCustomHighlightTextColor(Color{1.0, 1.0, 1.0, 1.0});
    // The result is dropped: the call only makes the shared client exist before the version is
    // logged and anything below uses it.
    HTTPClient::sharedInstance();
    const bool debug = debugEnabled();
    if (debug) {
        Log::line(QStringLiteral("Orvo VideoChat debugging enabled."));
        Log::line(HTTPClient::libraryVersion());
        if (auto *media = MediaDevices::sharedInstance()) Log::line(media->voiceEngineVersion());
    }
    ProcessSignals::ignoreBrokenPipe();
    if (auto *call = CallSession::sharedInstance()) {
        // The listener hands every link it accepts to the call session, so that comes first.
        call->createCallSession();
        call->startPeerDataServer();
    }
    // The camera and the audio controller wait for the session (CoreORVO::beginSession): the login
    // window needs neither, nor the codec libraries they load.
    CodecLog::setVerbose(debug);
    if (auto *media = MediaDevices::sharedInstance()) {
        media->registerCaptionHost();
        media->createAlertSoundPlayer();
    }
    // When a later-start channel is present, a link from another start goes through getUrl like
    // any other link, and an activation raises programWindow().
    if (instanceChannel_) {
        instanceChannel_->setURLHandler([this](const QString &url) { getUrl(url); });
        instanceChannel_->setActivationHandler([] { bringForward(programWindow()); });
    }
    // Program-scheme links are re-encoded in full and checked by getUrl. Every other link is
    // handed to CoreORVO::showUrl.
    LinkHandler::setHandler([this](const QUrl &url) {
        if (LinkHandler::isProgramScheme(url.scheme()))
            getUrl(url.toString(QUrl::FullyEncoded));
        else
            CoreORVO::showUrl(url);
    });
    NotificationCenter &center = NotificationCenter::defaultCenter();
    // Both observers are keyed to this object, which lets applicationWillTerminate and the
    // destructor remove them with one call.
    center.addObserver(this, QString::fromLatin1(kOnlineStateChangedNotification), nullptr,
                       [this](const Notification &) { setupOnlineState(); });
    center.addObserver(this, QString::fromLatin1(kPreferencesSavedNotification), nullptr,
                       [this](const Notification &) { updatePreferences(); });
    // Runs after buildMenus has stored the imageName properties. Items without one get no icon.
    setMenuImages();
    // Kept so restoreApplicationIcon can put this icon back at shutdown.
    applicationIcon_ = QApplication::windowIcon();
    // A true first-time setup flag sends the member straight to the login window; otherwise the
    // first-run assistant opens.
    if (UserDefaults::standardUserDefaults().boolForKey(kFirstTimeSetupKey))
        showLoginWindow();
    else
        showFirstTimeSetupWindow();
    // Created here but not started: startIdleCheck and stopIdleCheck run it only around a session.
    idleTimer_ = std::make_unique<QTimer>();
    idleTimer_->setInterval(kIdleCheckInterval);
    QObject::connect(idleTimer_.get(), &QTimer::timeout, this, &AppController::checkIdleState);
    Log::line(QStringLiteral("Launch complete"));
}

void AppController::applicationWillTerminate() {
    // Runs once. Any later call returns at once, so teardown never repeats on already disposed
    // objects.
    if (terminated_) return;
    terminated_ = true;
    // The timer goes first, so no automatic-away check can fire while the session is being torn
    // down.
    idleTimer_.reset();
    if (auto *session = LoginSession::sharedInstance()) {
        // NoSession is set before reset, so runningSession() answers null to anything still called
        // during the rest of teardown.
        session->setLoginState(LoginSession::NoSession);
        session->reset();
    }
    NetworkClients::dispose();
    auto *call = CallSession::sharedInstance();
    if (call) {
        // Stops the peer data server and ends the call. The call session itself lives on until the
        // windows below are gone.
        call->disposePeerDataServer();
        call->endCall();
    }
    if (auto *members = MemberWindowOpener::sharedInstance()) {
        members->disposeProfileWindows();
        members->disposeMessageWindows();
    }
    // The call prompt is disposed only after the member windows.
    if (call) call->disposeCallPrompt();
    if (auto *setup = windows_.setup) {
        setup->disposePreferencesWindow();
        setup->disposeAboutBox();
    }
    if (auto *login = LoginWindowOpener::sharedInstance()) login->dispose();
    if (auto *main = MainWindowOpener::sharedInstance()) {
        main->disposeSetupPalsWindow();
        main->dispose();
    }
    // The call session goes with the window that shows it, before the voice engine it opens channels on.
    if (call) call->disposeCallSession();
    // The launch icon comes back once the windows are gone.
    restoreApplicationIcon();
    // The message databases close only after every window has been disposed.
    if (auto *session = LoginSession::sharedInstance()) session->closeQMDatabases();
    auto *media = MediaDevices::sharedInstance();
    if (media) {
        // Camera and voice engine go after the call session, as the comment above requires.
        media->disposeCamera();
        media->disposeVoiceEngine();
    }
    // The HTTP client is disposed before the alert sound player.
    HTTPClient::dispose();
    if (media) media->disposeAlertSoundPlayer();
    // Empty handlers mean a link or an activation arriving after shutdown reaches no part of this
    // controller.
    LinkHandler::setHandler({});
    if (instanceChannel_) {
        instanceChannel_->setURLHandler({});
        instanceChannel_->setActivationHandler({});
    }
    NotificationCenter::defaultCenter().removeObserver(this);
    if (ActionRouter::sharedRouter().applicationDelegate() == this)
        ActionRouter::sharedRouter().setApplicationDelegate(nullptr);
    if (s_instance == this) s_instance = nullptr;
    Log::line(QStringLiteral("Shutdown complete"));
}

// ---- windows

void AppController::showLoginWindow() {
    if (auto *login = LoginWindowOpener::sharedInstance()) login->showWindow();
}

void AppController::showFirstTimeSetupWindow() {
    if (auto *assistant = windows_.firstRun)
        assistant->showWindow();
    else
        showLoginWindow(); // a build without the assistant still lets the member log in
}

void AppController::showMainWindow() {
    if (auto *main = MainWindowOpener::sharedInstance()) main->showWindow();
}

void AppController::restoreApplicationIcon() {
    QApplication::setWindowIcon(applicationIcon_);
}

// ---- menus

QIcon AppController::imageNamed(const QString &name) {
    // Tries PNG, then TIFF, in the resources, and the first that exists wins. For example,
    // "SendQM" gives ":/images/SendQM.png" if it is present, else ":/images/SendQM.tiff", else an
    // empty icon.
    for (const QString &pattern : {QStringLiteral(":/images/%1.png"), QStringLiteral(":/images/%1.tiff")}) {
        const QString path = pattern.arg(name);
        if (QFile::exists(path)) return QIcon(path);
    }
    return QIcon();
}

QAction *AppController::addItem(QMenu *menu, const QString &title, const QString &actionName, int tag,
                                const QString &image) {
    auto *item = menu->addAction(title);
    // The objectName is the action name that validateMenuItem and performAction read back. The tag
    // in data reaches perform() as an int.
    item->setObjectName(actionName);
    item->setData(tag);
    // Only the name is stored here. setMenuImages turns it into an icon after launch.
    if (!image.isEmpty()) item->setProperty("imageName", image);
    // Only the first item with a name is kept. The four state items in the bar and the four in the
    // dock share changeOnlineState, so the map holds the bar's Online item for it.
    if (!actions_.contains(actionName)) actions_.insert(actionName, item);
    return item;
}

QMenu *AppController::addStateMenu(QMenu *parent, QList<QAction *> &items) {
    // Called once for the bar and once for the dock, each filling its own list, and
    // setupOnlineState checks item i when the state equals i.
    QMenu *menu = parent->addMenu(tr("Online &State"));
    const QStringList titles{tr("&Online"), tr("&Away"), tr("&Invisible"), tr("&Do Not Disturb")};
    // Tags 0 to 3 follow the titles' order. For example, Away gets tag 1 and image Pal-Away.
    for (int state = 0; state < titles.size(); ++state) {
        QAction *item = addItem(menu, titles[state], actions::changeOnlineState, state, kStateImages[state]);
        item->setCheckable(true);
        items << item;
    }
    return menu;
}

// Every title carries a mnemonic, so the whole bar is reachable from the keyboard (Alt and the letter).
void AppController::buildMenus() {
    // This bar has no parent window. installMenuBar puts its top-level actions into each window's
    // own bar.
    mainMenu_ = std::make_unique<QMenuBar>();
    QMenu *app = mainMenu_->addMenu(tr("&Orvo VideoChat"));
    addItem(app, tr("&About Orvo VideoChat"), actions::showAboutWindow);
    app->addSeparator();
    addItem(app, tr("&Preferences…"), actions::showPreferencesWindow)->setMenuRole(QAction::PreferencesRole);
    addItem(app, tr("&Interests…"), actions::showInterests);
    addItem(app, tr("&Network Diagnostic…"), actions::showNetworkDiagnosticWindow);
    addItem(app, tr("Optimize &Message Store…"), actions::showQMOptimizerWindow);
    app->addSeparator();
    addItem(app, tr("&Log Out"), actions::logOut);
    addItem(app, tr("&Quit Orvo VideoChat"), actions::terminate)->setShortcut(QKeySequence::Quit);

    QMenu *edit = mainMenu_->addMenu(tr("&Edit"));
    // The text items act on a text view or field that is the window's first responder; Delete on a list
    // goes on to the window as "delete:". Each item only names the desktop's key: the text views and the
    // lists take those keys themselves, and a shortcut here would take the key from them, acting on a
    // state validated earlier.
    const auto addTextItem = [&](const QString &title, const QString &action, QKeySequence::StandardKey key) {
        // The key appears only as text after a tab in the title, for example "&Copy\tCtrl+C" on a
        // desktop that shows Ctrl. No QAction shortcut is set.
        QAction *item = addItem(
            edit, title + QLatin1Char('\t') + QKeySequence(key).toString(QKeySequence::NativeText), action);
        textcommands::markAsTextCommand(*item);
    };
    addTextItem(tr("&Undo"), actions::undo, QKeySequence::Undo);
    addTextItem(tr("&Redo"), actions::redo, QKeySequence::Redo);
    edit->addSeparator();
    addTextItem(tr("Cu&t"), actions::cut, QKeySequence::Cut);
    addTextItem(tr("&Copy"), actions::copy, QKeySequence::Copy);
    addTextItem(tr("&Paste"), actions::paste, QKeySequence::Paste);
    addTextItem(tr("&Delete"), actions::remove, QKeySequence::Delete);
    addTextItem(tr("Select &All"), actions::selectAll, QKeySequence::SelectAll);
    edit->addSeparator();
    addItem(edit, tr("Check &Spelling While Typing"), actions::toggleContinuousSpellChecking)
        ->setCheckable(true);
    edit->addSeparator();
    addItem(edit, tr("Sa&ve Transcript As…"), actions::saveDocumentAs)->setShortcut(QKeySequence::SaveAs);
    addItem(edit, tr("Pri&nt Transcript…"), actions::customPrint)->setShortcut(QKeySequence::Print);
    addItem(edit, tr("C&lear Transcript"), actions::clearTranscript);
    edit->addSeparator();
    // The shown quick message read aloud; a disabled item's tool tip says why no voice speaks.
    addItem(edit, tr("Start Spea&king"), actions::startSpeaking);
    addItem(edit, tr("St&op Speaking"), actions::stopSpeaking);
    // QMenu hides tool tips by default. Without this, the disabled speaking items could not show
    // why no voice speaks.
    edit->setToolTipsVisible(true);

    QMenu *pals = mainMenu_->addMenu(tr("&Pals"));
    addItem(pals, tr("Send &Quick Message"), actions::sendQuickMessage, 0, QStringLiteral("SendQM"));
    addItem(pals, tr("&View Profile"), actions::showFullProfile, 0, QStringLiteral("ViewProfile"));
    addItem(pals, tr("&Invite to VideoChat"), actions::sendVideoChatInvitation, 0,
            QStringLiteral("VideoConference"));
    addItem(pals, tr("Send Video &Mail"), actions::sendVMail, 0, QStringLiteral("VMail"));
    pals->addSeparator();
    addItem(pals, tr("&Add Pal…"), actions::addPal, 0, QStringLiteral("AddPal"));
    addItem(pals, tr("&Refuse"), actions::refuseUser, 0, QStringLiteral("Refuse_PAL"));
    addItem(pals, tr("Set&up Pals…"), actions::setupPals);
    pals->addSeparator();
    addItem(pals, tr("Re&name Pal"), actions::renamePalOrGroup);
    addItem(pals, tr("&Hide from Pal"), actions::toggleHideFromPal);
    pals->addSeparator();
    // The chat room's participants.
    addItem(pals, tr("Send &Private Message"), actions::sendPrivateMessage);
    addItem(pals, tr("View Account In&fo"), actions::viewAccountInfo);
    addItem(pals, tr("&Kick Out"), actions::kickOut);
    pals->addSeparator();
    // The bar's state items go into stateItems_ for setupOnlineState.
    addStateMenu(pals, stateItems_);

    QMenu *messages = mainMenu_->addMenu(tr("&Messages"));
    addItem(messages, tr("&Reply"), actions::reply, 0, QStringLiteral("ReplyQM"));
    addItem(messages, tr("&Play Audio"), actions::play, 0, QStringLiteral("Play_Audio"));
    messages->addSeparator();
    addItem(messages, tr("Rate P&ositive"), actions::ratePositive, 0, QStringLiteral("positive_smile"));
    addItem(messages, tr("Rate &Negative"), actions::rateNegative, 0, QStringLiteral("negative_smile"));
    messages->addSeparator();
    addItem(messages, tr("&Blur"), actions::blurImage, 0, QStringLiteral("QM_Blur"));
    addItem(messages, tr("&Sharpen"), actions::sharpenImage, 0, QStringLiteral("QM_Sharpen"));

    // Kept so insertCommunityConsoleItem and removeCommunityConsoleItem can reach this menu later.
    windowMenu_ = mainMenu_->addMenu(tr("&Window"));
    addItem(windowMenu_, tr("&Main Window"), actions::selectMainWindow);
    windowMenu_->addSeparator();
    addItem(windowMenu_, tr("&Community"), actions::showCommunity);
    addItem(windowMenu_, tr("&Quick Messages"), actions::showQuickMessages);
    addItem(windowMenu_, tr("&VideoChat"), actions::showVideoChat);
    windowMenu_->addSeparator();
    addItem(windowMenu_, tr("Photo &Album"), actions::showProfilePhotoAlbum);
    addItem(windowMenu_, tr("Account &Information"), actions::showAccountInformation);
    windowMenu_->addSeparator();
    addItem(windowMenu_, tr("C&hat Room"), actions::showChatRoom);
    addItem(windowMenu_, tr("My&Place"), actions::showMyPlace);
    windowMenu_->addSeparator();
    addItem(windowMenu_, tr("&Detach Quick Messages"), actions::detatchQuickMessages);
    addItem(windowMenu_, tr("De&tach VideoChat"), actions::detatchVideoChat);
    addItem(windowMenu_, tr("Detach M&y Video"), actions::detatchSelfView);
    windowMenu_->addSeparator();
    // Last, so the items the session inserts by position keep their places.
    addItem(windowMenu_, tr("C&lose Window"), actions::performClose)->setShortcut(QKeySequence::Close);

    QMenu *help = mainMenu_->addMenu(tr("&Help"));
    addItem(help, tr("Online &Support"), actions::showOnlineSupport);
    addItem(help, tr("Help &Guides"), actions::showHelpGuides);
    addItem(help, tr("&Frequently Asked Questions"), actions::showFrequentlyAskedQuestions);

    // The dock menu holds a second state submenu, whose items go into dockStateItems_.
    dockMenu_ = std::make_unique<QMenu>();
    addStateMenu(dockMenu_.get(), dockStateItems_);

    // Triggers go down the responder chain, and every menu is validated as it opens.
    ActionRouter &router = ActionRouter::sharedRouter();
    // Each window's bar built by installMenuBar shows these same QMenu objects, so registering
    // them once here covers every window.
    for (QAction *top : mainMenu_->actions())
        if (top->menu()) router.addMenu(top->menu());
    router.addMenu(dockMenu_.get());
}

QMenuBar *AppController::installMenuBar(QWidget *window) const {
    // Null without a window or before buildMenus. A window that already has its named bar gets
    // that bar back, so repeated calls add no second one.
    if (!window || !mainMenu_) return nullptr;
    if (auto *bar = window->findChild<QMenuBar *>(kMenuBarName, Qt::FindDirectChildrenOnly)) return bar;
    // Each window has a bar of its own over the one set of menus: an item acts in the window it was
    // chosen in (the active one), and the menus are validated for that window as they open.
    auto *bar = new QMenuBar(window);
    bar->setObjectName(kMenuBarName);
    // Adds the shared top-level menu actions, not copies, so a change to any item shows in every
    // window's bar at once.
    bar->addActions(mainMenu_->actions());
    if (auto *main = qobject_cast<QMainWindow *>(window))
        main->setMenuBar(bar);
    else if (QLayout *layout = window->layout())
        layout->setMenuBar(bar);
    else
        window->setContentsMargins(0, bar->sizeHint().height(), 0, 0);
    return bar;
}

void AppController::setMenuImages() {
    // The dock's own items all sit inside its state submenu, so both the dock menu and its
    // children are scanned, along with every submenu of the bar.
    const auto menus = mainMenu_->findChildren<QMenu *>() + QList<QMenu *>{dockMenu_.get()} +
                       dockMenu_->findChildren<QMenu *>();
    for (QMenu *menu : menus)
        for (QAction *item : menu->actions()) {
            const QString image = item->property("imageName").toString();
            if (!image.isEmpty()) item->setIcon(imageNamed(image));
        }
}

bool AppController::respondsToAction(const QString &action) const {
    // The names the controller answers itself, joined in the return line by the web page actions.
    // Names not listed here, such as the text and list commands, are left to the windows.
    static const QStringList own{actions::showPreferencesWindow,
                                 actions::showInterests,
                                 actions::showAboutWindow,
                                 actions::showNetworkDiagnosticWindow,
                                 actions::showQMOptimizerWindow,
                                 actions::selectMainWindow,
                                 actions::logOut,
                                 actions::showCommunity,
                                 actions::showQuickMessages,
                                 actions::showVideoChat,
                                 actions::toggleContinuousSpellChecking,
                                 actions::changeOnlineState,
                                 actions::sendVMail,
                                 actions::showChatRoom,
                                 actions::showMyPlace,
                                 actions::terminate};
    return own.contains(action) || webPageActions().contains(action);
}

bool AppController::validateMenuItem(QAction &item) {
    const QString name = item.objectName();
    LoginSession *session = runningSession();
    if (name == actions::toggleContinuousSpellChecking) {
        // Enabled only in a running session, and then checked if this member's spelling key is
        // true. The && order means userName() is read only when a session exists.
        const bool enabled = session != nullptr;
        item.setChecked(enabled &&
                        UserDefaults::standardUserDefaults().boolForKey(spellingKey(session->userName())));
        return enabled;
    }
    static const QStringList needSession{
        actions::changeOnlineState, actions::sendVMail,     actions::logOut,
        actions::selectMainWindow,  actions::showCommunity, actions::showQuickMessages,
        actions::showVideoChat};
    // These need a running session: logging out, changing state, video mail and the main window's
    // panes.
    if (needSession.contains(name)) return session != nullptr;
    // Disabled when no chat room window set was given.
    if (name == actions::showChatRoom) return session && windows_.chatRooms;
    if (name == actions::showMyPlace) return session && windows_.myPlaces;
    static const QStringList needPresence{actions::showProfilePhotoAlbum, actions::showAccountInformation,
                                          actions::showCommunityConsole};
    // Photo album, account information and the console need a running session whose dtsSessionID
    // is not empty.
    if (needPresence.contains(name)) return session && !session->dtsSessionID().isEmpty();
    // A window not built into the program leaves its item disabled; registering it enables the item.
    if (name == actions::showPreferencesWindow || name == actions::showInterests)
        return windows_.preferences != nullptr;
    if (name == actions::showAboutWindow) return windows_.about != nullptr;
    if (name == actions::showNetworkDiagnosticWindow) return windows_.networkDiagnostic != nullptr;
    if (name == actions::showQMOptimizerWindow) {
        const MemberWindowOpener *members = MemberWindowOpener::sharedInstance();
        return members && members->hasQMOptimizerWindow();
    }
    // Any name not listed, including the actions the windows answer, is left enabled here.
    return true;
}

void AppController::insertCommunityConsoleItem() {
    // There is at most one console item: a call while one exists does nothing.
    if (communityConsoleItem_) return;
    auto *item = new QAction(tr("Community C&onsole"), windowMenu_);
    item->setObjectName(actions::showCommunityConsole);
    // Registered with the router on its own, because this item is made after buildMenus registered
    // the menus.
    ActionRouter::sharedRouter().addAction(item);
    const QList<QAction *> items = windowMenu_->actions();
    // Index 6 of the Window menu is Photo Album, after Main Window, a separator, Community, Quick
    // Messages, VideoChat and a separator, so the console lands just before it. A menu with fewer
    // than 7 items gets it appended at the end.
    windowMenu_->insertAction(items.size() > 6 ? items[6] : nullptr, item);
    communityConsoleItem_ = item;
}

void AppController::removeCommunityConsoleItem() {
    // By reference: whatever else the menu holds by now, only the staff item goes.
    if (!communityConsoleItem_) return;
    windowMenu_->removeAction(communityConsoleItem_);
    // Deleting the action nulls communityConsoleItem_ through its guarded pointer, so a later
    // insert builds a fresh item.
    delete communityConsoleItem_.data();
}

void AppController::performAction(const QString &action, QObject *sender) {
    // A menu item that was enabled when its menu opened may no longer be valid.
    auto *item = qobject_cast<QAction *>(sender);
    // The item is checked again against the current session. Senders that are not actions skip the
    // check and pass tag 0.
    if (item && !validateMenuItem(*item)) return;
    perform(action, item ? item->data().toInt() : 0);
}

// Handles the names respondsToAction claims. An unknown name falls through every branch and does
// nothing.
void AppController::perform(const QString &name, int tag) {
    if (name == actions::showPreferencesWindow) {
        if (auto *prefs = windows_.preferences) prefs->showWindow();
    } else if (name == actions::showInterests) {
        if (auto *prefs = windows_.preferences) {
            prefs->showWindow();
            prefs->showPanelNamed(QStringLiteral("Profile"));
        }
        // Also selects profile sub-panel 1 through windows_.setup, whether or not a preferences
        // window is present.
        if (auto *setup = windows_.setup) setup->selectProfileSubPanel(1);
    } else if (name == actions::showAboutWindow) {
        if (auto *about = windows_.about) about->showWindow();
    } else if (name == actions::showNetworkDiagnosticWindow) {
        if (auto *diagnostic = windows_.networkDiagnostic) diagnostic->showWindow();
    } else if (name == actions::showQMOptimizerWindow) {
        if (auto *members = MemberWindowOpener::sharedInstance()) members->showQMOptimizerWindow();
    } else if (name == actions::selectMainWindow) {
        // The session is checked again here, because perform() can be reached without validation.
        if (runningSession()) showMainWindow();
    } else if (name == actions::logOut) {
        // Logging out goes through the main window's confirmation, not straight to the session.
        if (runningSession())
            if (auto *main = MainWindowOpener::sharedInstance()) main->confirmLogout();
    } else if (name == actions::showCommunity || name == actions::showQuickMessages ||
               name == actions::showVideoChat) {
        auto *main = MainWindowOpener::sharedInstance();
        if (!main) return;
        if (name == actions::showCommunity)
            main->showCommunity();
        else if (name == actions::showQuickMessages)
            main->showQuickMessages();
        else
            main->showVideoChat();
    } else if (name == actions::showChatRoom) {
        if (auto *rooms = windows_.chatRooms; rooms && runningSession()) rooms->showChatRoom();
    } else if (name == actions::showMyPlace) {
        if (auto *places = windows_.myPlaces; places && runningSession()) places->showMyPlace();
    } else if (webPageActions().contains(name)) {
        CoreORVO::showWebPage(webPageActions().value(name));
    } else if (name == actions::toggleContinuousSpellChecking) {
        toggleContinuousSpellChecking();
    } else if (name == actions::changeOnlineState) {
        // The tag is the item's index from addStateMenu. Values outside Online through
        // DoNotDisturb are dropped.
        if (tag >= onlinestate::Online && tag <= onlinestate::DoNotDisturb) CoreORVO::changeOnlineState(tag);
    } else if (name == actions::sendVMail) {
        CoreORVO::sendVMail();
    } else if (name == actions::terminate) {
        // Not quit(): that asks every window to close first, and the main window's close asks to log out.
        QCoreApplication::exit(0);
    }
}

void AppController::toggleContinuousSpellChecking() {
    const LoginSession *session = runningSession();
    // The key is built from the user name, so without one there is nothing to flip.
    if (!session || session->userName().isEmpty()) return;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString key = spellingKey(session->userName());
    defaults.setBool(!defaults.boolForKey(key), key);
    // The flag is stored per member, then the notification is posted so other parts can pick up
    // the new setting.
    NotificationCenter::defaultCenter().post(kUpdateSpellingCheckerPreferenceNotification);
}

// ---- observers

void AppController::setupOnlineState() {
    const auto *session = LoginSession::sharedInstance();
    // Without a session, the state menus show Online.
    const int state = session ? session->onlineState() : onlinestate::Online;
    // A state the member chose ends what the idle check started.
    if (state != onlinestate::Away) isAutoAway_ = false;
    // Both the bar's and the dock's lists are updated, checking only the item whose index equals
    // the state. A state matching no index leaves all four unchecked.
    for (const QList<QAction *> *items : {&stateItems_, &dockStateItems_})
        for (qsizetype i = 0; i < items->size(); ++i)
            (*items)[i]->setChecked(i == state);
}

void AppController::updatePreferences() {
    // Preferences are pushed on only in a running session: to the web service, the chat room
    // client, LAN presence and the directory.
    if (!runningSession()) return;
    if (auto *web = WebServiceClient::sharedInstance()) web->updateUserSettings();
    if (auto *chat = ChatRoomClient::sharedInstance()) chat->setUserInfo();
    if (auto *lan = LANPresence::sharedInstance()) lan->startOrStopBroadcasting();
    CoreORVO::refreshDirectory();
}

// ---- automatic away

void AppController::setIdleSource(IdleSource source) {
    // An empty function falls back to the system's idle time, so idleSource_ is never empty.
    idleSource_ = source ? std::move(source) : IdleSource(&SystemInfo::idleSeconds);
}

// Idle time only matters to a running session, so outside one the program does not wake up for it.
void AppController::startIdleCheck() {
    // Has no effect before launch creates the timer or after terminate has reset it.
    if (idleTimer_) idleTimer_->start();
}

void AppController::stopIdleCheck() {
    if (idleTimer_) idleTimer_->stop();
    // With the flag cleared, a member made Away automatically stays Away: a restarted check will
    // not bring them back.
    isAutoAway_ = false;
}

void AppController::checkIdleState() {
    // Outside a session the idle time is not even asked for.
    const LoginSession *session = runningSession();
    if (!session) return;
    // A source that gives no value counts as zero idle time, which can end an automatic away but
    // never start one.
    const double idle = idleSource_().value_or(0.0);
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const bool enabled = defaults.boolForKey(session->userDefaultsKey(userkeys::autoAwayEnabled));
    // A delay below one minute counts as one minute, so an idle second never counts as away.
    const int minutes =
        std::max(1, defaults.integerForKey(session->userDefaultsKey(userkeys::autoAwayDelay)));
    const double threshold = minutes * 60.0;
    const int state = session->onlineState();
    // With a 5-minute delay the threshold is 300 s. Idle at 300 s while Online, with auto-away
    // enabled, sets Away and marks it automatic. Once idle drops under 300 s, Online returns only
    // if this check set Away, even if auto-away was turned off meanwhile.
    if (state == onlinestate::Online && idle >= threshold && enabled) {
        isAutoAway_ = true;
        CoreORVO::changeOnlineState(onlinestate::Away);
    } else if (state == onlinestate::Away && idle < threshold && isAutoAway_) {
        isAutoAway_ = false;
        CoreORVO::changeOnlineState(onlinestate::Online);
    }
}

// ---- the program's own links

void AppController::getUrl(const QString &urlText) {
    LoginSession *session = runningSession();
    if (!session) return;
    // Parsed strictly. Only scheme orvo and host JoinCommunityRoom, compared without regard to
    // case, go on.
    const QUrl url(urlText, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("orvo"), Qt::CaseInsensitive) != 0 ||
        url.host().compare(QLatin1String("JoinCommunityRoom"), Qt::CaseInsensitive) != 0)
        return;
    std::optional<QString> address, port, roomName;
    // The query is split by hand on & and on each piece's first =. Pieces without = are skipped,
    // names match without regard to case, and a repeated name keeps its last value. Only roomname
    // is percent-decoded; address and port stay as encoded.
    for (const QString &piece : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        const qsizetype eq = piece.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        const QString name = piece.left(eq);
        const QString value = piece.mid(eq + 1);
        if (name.compare(QLatin1String("address"), Qt::CaseInsensitive) == 0)
            address = value;
        else if (name.compare(QLatin1String("port"), Qt::CaseInsensitive) == 0)
            port = value;
        else if (name.compare(QLatin1String("roomname"), Qt::CaseInsensitive) == 0)
            roomName = urlencoding::urlDecode(value);
    }
    // The room's name shows in the question and then as the room's; a link can come from anywhere.
    if (roomName)
        roomName =
            outsidetexts::fromOutside(*roomName, orvoutils::OutsideText::OneLine, QStringLiteral("[App]"));
    // All three are required. A missing one ends here, before any question is asked.
    if (!address || !port || !roomName) return;
    // A member held to the home directory may not be moved elsewhere by a link.
    if (session->lockedToHomeDirectory()) return;
    bool ok = false;
    const uint portNumber = port->toUInt(&ok);
    // The port must be a whole number from 1 to 65535, so "0", "65536" or "20a" stop here. So does
    // an address ServiceAddresses::isValidHost rejects.
    if (!ok || portNumber < 1 || portNumber > 65535 || !ServiceAddresses::isValidHost(*address, false))
        return;
    // Built as a directory server entry with ip_address, port and description, the map
    // joinCommunityRoom stores and connects to.
    const QVariantMap server{{QStringLiteral("ip_address"), *address},
                             {QStringLiteral("port"), int(portNumber)},
                             {QStringLiteral("description"), *roomName}};
    // A link can come from anywhere: the member says whether to go there.
    auto *main = MainWindowOpener::sharedInstance();
    // The confirmation answers later, and the controller may be gone by then. The guard then reads
    // null and the answer is dropped.
    QPointer<AppController> guard(this);
    // Placed on the main window when one exists, otherwise standing on its own.
    ConfirmationSheet::present(main ? main->window() : nullptr, tr("Join Community Room?"),
                               tr("Join the room \"%1\" on the directory server %2, port %3?")
                                   .arg(*roomName, *address, QString::number(portNumber)),
                               tr("Join"), tr("Cancel"), [guard, server](bool accepted) {
                                   if (guard && accepted) guard->joinCommunityRoom(server);
                               });
}

void AppController::joinCommunityRoom(const QVariantMap &server) {
    LoginSession *session = runningSession();
    // The home-directory lock is checked again too, since it may have changed while the question
    // was open.
    if (!session || session->lockedToHomeDirectory()) return; // the session may have ended meanwhile
    // A member with no home directory gets this server as home, saved through updateUserSettings.
    // An existing home is kept.
    if (!session->homeDirectory()) {
        session->setHomeDirectory(server);
        if (auto *web = WebServiceClient::sharedInstance()) web->updateUserSettings();
    }
    // The directory client connects to the room's server whether or not the home directory
    // changed.
    if (auto *directory = DirectoryClient::sharedInstance()) directory->connectToServer(server);
}
