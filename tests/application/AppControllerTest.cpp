/*
 * Drives AppController against recording fakes: each fake subsystem or window appends
 * "<area>.<call>" strings to fake.log, so tests compare the exact calls and their order. The
 * fixture marks first-time setup as done, then builds the CoreORVO facade and the controller on
 * the fakes' windows. TearDown takes them down in reverse and clears CoreORVO's shared state and
 * the access level. login() puts the session into Running under a member name and empties the log.
 * The file also tests SingleInstance hand-over and runs the built program under an X display.
 */
#include "application/AppController.h"
#include "support/EventWait.h"

#include "RecordingSubsystems.h"
#include "application/CoreORVO.h"
#include "application/SingleInstance.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/AboutBox.h"
#include "protocols/NetworkDiagnosticWindow.h"
#include "protocols/PreferencesWindow.h"
#include "session/LoginSession.h"
#include "session/SessionFacade.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QPalette>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>

namespace {

UserDefaults &defaults() {
    // The shared store outlives each test, so keys that tests change are reset in SetUp or per
    // case.
    return UserDefaults::standardUserDefaults();
}

// A window that logs as "<name>.<operation>".
template <class Window> struct Recording : Window {
    // Held by reference, so the log must outlive the window.
    fakes::Log &log;
    QString name;
    Recording(fakes::Log &l, const char *n)
        : log(l)
        , name(QString::fromLatin1(n)) {}
    // Logs instead of showing anything, so a test sees whether the controller opened this window.
    void showWindow() override { log.add(name + ".showWindow"); }
};

class AppControllerTest : public testing::Test {
protected:
    void SetUp() override {
        // Clears state a previous test left in the login session.
        session.reset();
        defaults().removeObject(AppController::kFirstTimeSetupKey);
        // True means setup is done, so launching goes to the login window. The first-run test
        // removes the key to get the assistant instead.
        defaults().setBool(true, AppController::kFirstTimeSetupKey);
        facade = std::make_unique<CoreORVO>(fake.windows());
        app = std::make_unique<AppController>(fake.windows());
    }
    void TearDown() override {
        // Reverse of construction, then CoreORVO::dispose clears its static state. The access
        // level is reset because the staff test raises it to 1.
        app.reset();
        facade.reset();
        CoreORVO::dispose();
        SessionFacade::setUserAccessLevel(0);
    }
    void login(const QString &name = QStringLiteral("tester")) {
        // The default name "tester" is the suffix of the per-member keys used below, such as
        // "autoAwayEnabled tester".
        session.setUserName(name);
        session.setLoginState(LoginSession::Running);
        // Cleared so expectations see only calls made after login.
        fake.log.calls.clear();
    }

    LoginSession session;
    fakes::Subsystems fake;
    std::unique_ptr<CoreORVO> facade;
    std::unique_ptr<AppController> app;
};

TEST_F(AppControllerTest, GlobalDefaultsAreRegisteredWithoutOverwritingStoredValues) {
    QTemporaryDir dir;
    // A store in a temporary file, so registration is checked on known contents. The preset
    // basePort of 3000 must survive registration, which only fills keys that are missing.
    UserDefaults store(dir.filePath("defaults.plist"));
    store.setInteger(3000, "basePort");
    AppController::registerGlobalDefaults(store);
    EXPECT_EQ(AppController::globalDefaults().size(), 14);
    EXPECT_EQ(store.integerForKey("basePort"), 3000);
    EXPECT_EQ(store.stringForKey("audioCodec"), "ISAC");
    EXPECT_TRUE(store.boolForKey("videoCaptureEnabled"));
    EXPECT_FALSE(store.boolForKey("firewall"));
    EXPECT_TRUE(store.boolForKey("highQualityVideo"));
    // The update checker reads the same store. 86400 s is one day between checks, and nothing is
    // checked at startup.
    UpdateChecker updater(store);
    EXPECT_FALSE(updater.checksAtStartup());
    EXPECT_EQ(updater.checkInterval(), 86400);
}

TEST_F(AppControllerTest, LaunchSetsUpInOrderAndShowsTheLoginWindow) {
    // Reset to the default handler first, so the later check proves that launching sets SIGPIPE to
    // ignored.
    std::signal(SIGPIPE, SIG_DFL);
    app->applicationDidFinishLaunching();
    EXPECT_EQ(AppController::sharedInstance(), app.get());
    // The camera and the audio controller come with the session.
    EXPECT_EQ(fake.log.calls, QStringList({"call.createCallSession", "call.startPeerDataServer",
                                           "media.createAlertSoundPlayer", "login.showWindow"}));
    EXPECT_FALSE(app->isIdleTimerRunning()) << "the idle check waits for a session";
    struct sigaction action {};
    sigaction(SIGPIPE, nullptr, &action);
    EXPECT_EQ(action.sa_handler, SIG_IGN);
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor::fromRgbF(0.26f, 0.55f, 0.9f));
}

TEST_F(AppControllerTest, FirstStartShowsTheFirstRunAssistant) {
    defaults().removeObject(AppController::kFirstTimeSetupKey);
    {
        // The assistant lives in this block, so the controller given a pointer to it is destroyed
        // inside the block too.
        fakes::FirstRun assistant(fake.log);
        OptionalWindows windows = fake.windows();
        windows.firstRun = &assistant;
        app = std::make_unique<AppController>(windows);
        app->applicationDidFinishLaunching();
        EXPECT_EQ(fake.log.only({"firstRun", "login"}), QStringList{"firstRun.showWindow"});
        app.reset();
    }
    fake.log.calls.clear();
    // Built with no first-run assistant in its windows while the key is still missing: the login
    // window opens instead.
    AppController second;
    second.applicationDidFinishLaunching();
    EXPECT_EQ(fake.log.only({"firstRun", "login"}), QStringList{"login.showWindow"})
        << "without an assistant in the build the member can still log in";
}

TEST_F(AppControllerTest, ShutdownTakesEverythingDownInOrder) {
    app->applicationDidFinishLaunching();
    login();
    // Opens the inbox, so the shutdown below is seen to close it.
    session.openQMDatabases();
    fake.log.calls.clear();
    app->applicationWillTerminate();
    EXPECT_EQ(
        fake.log.calls,
        QStringList({"web.dispose", "presence.dispose", "directory.dispose", "chat.dispose", "lan.dispose",
                     "call.disposePeerDataServer", "call.endCall", "members.disposeProfileWindows",
                     "members.disposeMessageWindows", "call.disposeCallPrompt",
                     "setup.disposePreferencesWindow", "setup.disposeAboutBox", "login.dispose",
                     "main.disposeSetupPalsWindow", "main.dispose", "call.disposeCallSession",
                     "media.disposeCamera", "media.disposeVoiceEngine", "media.disposeAlertSoundPlayer"}));
    // Shutdown also ends the session, closes the inbox, stops the idle check and clears the shared
    // instance.
    EXPECT_EQ(session.loginState(), LoginSession::NoSession);
    EXPECT_FALSE(session.inbox());
    EXPECT_FALSE(app->isIdleTimerRunning());
    EXPECT_EQ(AppController::sharedInstance(), nullptr);
    // A second call adds nothing to the 19 logged calls.
    app->applicationWillTerminate();
    EXPECT_EQ(fake.log.calls.size(), 19) << "runs once";
}

// The idle source reads a fake clock: idle time is the time since the last input.
TEST_F(AppControllerTest, AutoAwayFollowsIdleTime) {
    double now = 0, lastInput = 0;
    bool known = true;
    int asked = 0;
    // Counts each read. An unknown idle time is modelled by returning nullopt.
    app->setIdleSource([&]() -> std::optional<double> {
        ++asked;
        if (!known) return std::nullopt;
        return now - lastInput;
    });
    app->applicationDidFinishLaunching();
    app->checkIdleState();
    // Outside a session checkIdleState returns before reading idle time.
    EXPECT_EQ(asked, 0) << "outside a session the idle time is not read";

    login();
    // Per-member keys, suffixed with the logged-in name.
    const QString enabledKey = "autoAwayEnabled tester", delayKey = "autoAwayDelay tester";
    enum Step { Tick, Input, MenuAway, MenuOnline, Disable, Enable, Unknown };
    // Each step list and its states list have equal length, with one state checked after each
    // step. Tick sets the clock and runs checkIdleState, while Input moves both clock and last
    // input, so idle time drops to 0 without a check. In the first case, delay 30 means 1800 s:
    // the tick at 1799 stays Online (0), the tick at 1800 gives Away (1), input at 1802 leaves
    // Away until the next tick, and that tick reads idle 0 and returns to Online.
    const struct {
        int delay;
        QList<std::pair<Step, double>> steps; // step, then the clock for Tick
        QList<int> states;                    // own state after each step
    } cases[] = {
        // delay 30: away at exactly 1800 s, back on the tick after input
        {30, {{Tick, 1799}, {Tick, 1800}, {Input, 1802}, {Tick, 1802}}, {0, 1, 1, 0}},
        // an Away chosen from the menu stays
        {30, {{MenuAway, 0}, {Tick, 5000}, {Input, 5002}, {Tick, 5002}}, {1, 1, 1, 1}},
        // switching auto-away off after it set Away still returns to Online
        {30, {{Tick, 1800}, {Disable, 0}, {Input, 1801}, {Tick, 1802}}, {1, 1, 1, 0}},
        // a member's own change ends what auto-away began
        {30, {{Tick, 1800}, {MenuOnline, 0}, {MenuAway, 0}, {Input, 1803}, {Tick, 1804}}, {1, 0, 1, 1, 1}},
        // delays below one minute count as one minute
        {0, {{Tick, 59}, {Tick, 60}}, {0, 1}},
        {-5, {{Tick, 59}, {Tick, 60}}, {0, 1}},
        // unknown idle time counts as active
        {1, {{Unknown, 0}, {Tick, 5000}}, {0, 0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.delay);
        // Each case starts Online with auto-away on and the clock at 0. The check proves no
        // auto-away is left over from the previous case.
        CoreORVO::changeOnlineState(0);
        defaults().setBool(true, enabledKey);
        defaults().setInteger(c.delay, delayKey);
        known = true;
        now = lastInput = 0;
        app->checkIdleState();
        ASSERT_FALSE(app->isAutoAway());
        for (qsizetype i = 0; i < c.steps.size(); ++i) {
            // The clock value matters only for Tick and Input, and the other steps ignore it.
            const auto [step, clock] = c.steps[i];
            switch (step) {
            case Tick:
                now = clock;
                app->checkIdleState();
                break;
            case Input:
                now = lastInput = clock;
                break;
            case MenuAway:
                CoreORVO::changeOnlineState(1);
                break;
            case MenuOnline:
                CoreORVO::changeOnlineState(0);
                break;
            case Disable:
                defaults().setBool(false, enabledKey);
                break;
            case Enable:
                defaults().setBool(true, enabledKey);
                break;
            case Unknown:
                known = false;
                break;
            }
            EXPECT_EQ(session.onlineState(), c.states[i]) << "step " << i;
        }
    }
}

TEST_F(AppControllerTest, JoinCommunityRoomLinks) {
    // A room link that passes every rule.
    const QString good = "orvo://JoinCommunityRoom?address=10.0.0.5&port=2400&roomname=Cafe%20Corner";
    const struct {
        const char *what;
        QString url;
        bool asks;
    } ignored[] = {
        {"other scheme", "http://JoinCommunityRoom?address=10.0.0.5&port=2400&roomname=R", false},
        {"other host", "orvo://LeaveRoom?address=10.0.0.5&port=2400&roomname=R", false},
        {"no room name", "orvo://JoinCommunityRoom?address=10.0.0.5&port=2400", false},
        {"piece without =", "orvo://JoinCommunityRoom?address=10.0.0.5&port=2400&roomname", false},
        {"port 0", "orvo://JoinCommunityRoom?address=10.0.0.5&port=0&roomname=R", false},
        {"port too big", "orvo://JoinCommunityRoom?address=10.0.0.5&port=65536&roomname=R", false},
        {"port not a number", "orvo://JoinCommunityRoom?address=10.0.0.5&port=24x&roomname=R", false},
        {"host with blanks", "orvo://JoinCommunityRoom?address=a%20b&port=2400&roomname=R", false},
        {"host with a path", "orvo://JoinCommunityRoom?address=a/b&port=2400&roomname=R", false},
        {"room name not decodable", "orvo://JoinCommunityRoom?address=h&port=2400&roomname=%ZZ", false},
        {"names in any case", "orvo://joincommunityroom?ADDRESS=10.0.0.5&Port=2400&RoomName=R", true},
        {"later piece replaces",
         "orvo://JoinCommunityRoom?address=x&port=1&roomname=R&address=10.0.0.5&port=65535", true},
    };
    app->getUrl(good);
    EXPECT_TRUE(fake.log.calls.isEmpty()) << "before login the link is ignored";

    login();
    for (const auto &c : ignored) {
        SCOPED_TRACE(c.what);
        fake.log.calls.clear();
        app->getUrl(c.url);
        EXPECT_EQ(fake.log.calls.size(), c.asks ? 1 : 0);
        fake.questions.answer(false);
        // Declining the question connects nothing and changes no settings.
        EXPECT_EQ(fake.log.calls.size(), c.asks ? 1 : 0) << "declined: nothing connects";
    }
    // No link so far set a home directory, since each was ignored or declined.
    EXPECT_FALSE(session.homeDirectory());

    // While locked to the home directory, even a valid link asks nothing.
    session.setLockedToHomeDirectory(true);
    fake.log.calls.clear();
    app->getUrl(good);
    EXPECT_TRUE(fake.log.calls.isEmpty()) << "locked to the home directory";
    session.setLockedToHomeDirectory(false);

    app->getUrl(good);
    EXPECT_EQ(fake.log.calls, QStringList{"ask Join Community Room?"});
    EXPECT_TRUE(fake.questions.lastMessage.contains("Cafe Corner"));
    EXPECT_TRUE(fake.questions.lastMessage.contains("10.0.0.5"));
    fake.questions.answer(true);
    // mid(1) skips the question entry. Accepting with no home directory first saves the room as
    // home through the settings update, then connects to it.
    EXPECT_EQ(fake.log.calls.mid(1),
              QStringList({"web.updateUserSettings", "directory.connectToServer 10.0.0.5 2400 Cafe Corner"}));
    ASSERT_TRUE(session.homeDirectory());
    EXPECT_EQ(session.homeDirectory()->value("description"), "Cafe Corner");

    fake.log.calls.clear();
    app->getUrl("orvo://JoinCommunityRoom?address=other.example&port=2401&roomname=Lounge");
    fake.questions.answer(true);
    // With a home directory present, only the connection follows and no settings update is made.
    EXPECT_EQ(fake.log.calls.mid(1), QStringList{"directory.connectToServer other.example 2401 Lounge"})
        << "an existing home directory stays";
    EXPECT_EQ(session.homeDirectory()->value("description"), "Cafe Corner");

    fake.log.calls.clear();
    app->getUrl(good);
    // The session ends between the question and the answer, so the answer is dropped and only the
    // question is logged.
    session.setLoginState(LoginSession::NoSession);
    fake.questions.answer(true);
    EXPECT_EQ(fake.log.calls.size(), 1) << "the session ended while the question was open";
}

// Percent signs in the room name are the room's own: they do not reach into the question.
TEST_F(AppControllerTest, TheRoomLinkQuestionShowsTheRoomNameAsSent) {
    login();
    // %25 decodes to a percent sign. For example, "Evil%20%251" becomes "Evil %1", which must
    // appear literally rather than be filled in as a placeholder. The expected text inserts it
    // with one arg call, so its own %1 stays as written.
    const struct {
        const char *encoded;
        const char *shown;
    } cases[] = {
        {"Evil%20%251", "Evil %1"},
        {"%253%252", "%3%2"},
        {"100%25", "100%"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        app->getUrl(QStringLiteral("orvo://JoinCommunityRoom?address=10.0.0.5&port=2400&roomname=") +
                    QLatin1String(c.encoded));
        EXPECT_EQ(fake.questions.lastMessage,
                  QStringLiteral("Join the room \"%1\" on the directory server 10.0.0.5, port 2400?")
                      .arg(QString::fromLatin1(c.shown)));
        fake.questions.answer(false);
    }
}

TEST_F(AppControllerTest, MenuItemsFollowTheLoginState) {
    const struct {
        const char *action;
        bool noSession, running, withPresence;
    } cases[] = {
        {"changeOnlineState:", false, true, true},
        {"sendVMail:", false, true, true},
        {"logOut:", false, true, true},
        {"selectMainWindow:", false, true, true},
        {"showCommunity:", false, true, true},
        {"showQuickMessages:", false, true, true},
        {"showVideoChat:", false, true, true},
        {"showProfilePhotoAlbum:", false, false, true},
        {"showAccountInformation:", false, false, true},
        {"toggleContinuousSpellChecking:", false, true, true},
        {"showOnlineSupport:", true, true, true},
        {"sendQuickMessage:", true, true, true},
    };
    // Phase 0 has no session. Phase 1 is running without the session ID "S1", and phase 2 is
    // running with it. The photo album and account items need that ID.
    for (int phase = 0; phase < 3; ++phase) {
        session.setLoginState(phase == 0 ? LoginSession::NoSession : LoginSession::Running);
        session.setUserName("tester");
        session.setDtsSessionID(phase == 2 ? "S1" : "");
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << c.action << " phase " << phase);
            QAction *item = app->action(c.action);
            ASSERT_NE(item, nullptr);
            // The controller does not handle sendQuickMessage itself, yet its item stays enabled
            // in every phase.
            EXPECT_EQ(app->respondsToAction(c.action), QString(c.action) != "sendQuickMessage:");
            EXPECT_EQ(app->validateMenuItem(*item), phase == 0   ? c.noSession
                                                    : phase == 1 ? c.running
                                                                 : c.withPresence);
        }
    }
    QAction *spelling = app->action("toggleContinuousSpellChecking:");
    // Triggering toggles the per-member spelling default. Validating the item then sets its check
    // mark from that default.
    spelling->trigger(); // through the action router to the application delegate
    app->validateMenuItem(*spelling);
    EXPECT_TRUE(spelling->isChecked());
    EXPECT_TRUE(defaults().boolForKey("checkSpellingAsYouType tester"));
    session.setLoginState(LoginSession::NoSession);
    app->validateMenuItem(*spelling);
    EXPECT_FALSE(spelling->isChecked()) << "unchecked outside a session";
}

// Items of windows the program does not have are disabled, in and out of a session, until the window is
// handed over; then they open it.
TEST_F(AppControllerTest, WindowItemsWaitForTheirWindows) {
    // A copy the cases change. The controller reads windows only when built, so itemWith rebuilds
    // it after each change.
    OptionalWindows windows = fake.windows();
    struct Preferences final : Recording<PreferencesWindow> {
        using Recording::Recording;
        // Logs the panel name, so the Interests item is seen to open the Profile panel.
        void showPanelNamed(const QString &panel) override { log.add(name + ".showPanelNamed " + panel); }
    } preferences{fake.log, "preferences"};
    Recording<AboutBox> about{fake.log, "about"};
    Recording<NetworkDiagnosticWindow> diagnostic{fake.log, "diagnostic"};
    const struct {
        const char *action;
        std::function<void(bool)> registered;
        QStringList opens;
    } cases[] = {
        {"showPreferencesWindow:",
         [&](bool on) { windows.preferences = on ? &preferences : nullptr; },
         {"preferences.showWindow"}},
        {"showInterests:",
         [&](bool on) { windows.preferences = on ? &preferences : nullptr; },
         {"preferences.showWindow", "preferences.showPanelNamed Profile", "setup.selectProfileSubPanel 1"}},
        {"showAboutWindow:", [&](bool on) { windows.about = on ? &about : nullptr; }, {"about.showWindow"}},
        {"showNetworkDiagnosticWindow:",
         [&](bool on) { windows.networkDiagnostic = on ? &diagnostic : nullptr; },
         {"diagnostic.showWindow"}},
        {"showQMOptimizerWindow:",
         [&](bool on) { fake.members.optimizer = on; },
         {"members.showQMOptimizerWindow"}},
    };
    // The delegate as made with the windows of the moment, and its item for the action.
    auto itemWith = [&](bool on, const auto &c) {
        c.registered(on);
        app = std::make_unique<AppController>(windows);
        return app->action(c.action);
    };
    for (const auto &c : cases) {
        ASSERT_NE(app->action(c.action), nullptr) << c.action;
        for (const bool running : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << c.action << (running ? " in a session" : " outside a session"));
            session.setLoginState(running ? LoginSession::Running : LoginSession::NoSession);
            QAction *item = itemWith(false, c);
            fake.log.calls.clear();
            EXPECT_FALSE(app->validateMenuItem(*item));
            // Sent while disabled, the action finds no window and must log nothing.
            app->performAction(c.action, item); // sent all the same: nothing opens
            EXPECT_TRUE(fake.log.calls.isEmpty()) << fake.log.calls.join(", ").toStdString();

            item = itemWith(true, c);
            EXPECT_TRUE(app->validateMenuItem(*item));
            app->performAction(c.action, item);
            EXPECT_EQ(fake.log.calls, c.opens);
            // Takes the window back, so the next case and pass start without it.
            c.registered(false);
        }
    }
}

TEST_F(AppControllerTest, StaffItemComesWithTheSessionAndGoesByReference) {
    app->applicationDidFinishLaunching();
    // The count before any session, used to show that ending the staff session removes only its
    // own item.
    const int before = app->windowMenu()->actions().size();
    CoreORVO::beginSession();
    EXPECT_EQ(app->communityConsoleItem(), nullptr) << "members without staff rights";
    EXPECT_TRUE(app->isIdleTimerRunning()) << "the idle check runs with the session";
    CoreORVO::endSession();
    EXPECT_FALSE(app->isIdleTimerRunning());

    // Access level 1 gives staff rights, so the next session adds the console item at position 6
    // of the window menu.
    SessionFacade::setUserAccessLevel(1);
    CoreORVO::beginSession();
    ASSERT_NE(app->communityConsoleItem(), nullptr);
    EXPECT_EQ(app->windowMenu()->actions().indexOf(app->communityConsoleItem()), 6);
    QAction *other = app->windowMenu()->addAction("Added by a window");
    // Ending the session removes that item by reference. An item added by a window after it stays,
    // so the menu ends one longer than before.
    CoreORVO::endSession();
    EXPECT_EQ(app->communityConsoleItem(), nullptr);
    EXPECT_EQ(app->windowMenu()->actions().size(), before + 1);
    EXPECT_TRUE(app->windowMenu()->actions().contains(other));
}

TEST_F(AppControllerTest, StateCheckMarksAndSavedPreferences) {
    app->applicationDidFinishLaunching();
    login();
    CoreORVO::changeOnlineState(2);
    // Both the menu and the dock menu hold four state items, and only the one at the current
    // state, 2, is checked.
    for (const auto *items : {&app->onlineStateItems(), &app->dockOnlineStateItems()}) {
        ASSERT_EQ(items->size(), 4);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ((*items)[i]->isChecked(), i == 2);
    }
    fake.log.calls.clear();
    // During a session a saved-preferences notice pushes the settings to web, chat, LAN and
    // directory in this order, and outside a session it does nothing.
    NotificationCenter::defaultCenter().post(kPreferencesSavedNotification);
    EXPECT_EQ(fake.log.calls, QStringList({"web.updateUserSettings", "chat.setUserInfo",
                                           "lan.startOrStopBroadcasting", "directory.connect"}));
    session.setLoginState(LoginSession::NoSession);
    fake.log.calls.clear();
    NotificationCenter::defaultCenter().post(kPreferencesSavedNotification);
    EXPECT_TRUE(fake.log.calls.isEmpty());
}

TEST(SingleInstanceTest, LaterStartHandsItsLinksToTheRunningOne) {
    QTemporaryDir dir;
    const QString path = dir.filePath("instance.socket");
    SingleInstance later(path);
    // With nobody listening, handOver reports failure so the caller can go on to become the
    // running instance itself.
    EXPECT_FALSE(later.handOver({"orvo://x"})) << "nobody runs yet";

    QFile leftover(path);
    // A plain file where the socket goes, as an instance that died leaves it. listen must still
    // succeed over it.
    ASSERT_TRUE(leftover.open(QIODevice::WriteOnly)); // a socket left by an instance that died
    leftover.close();
    SingleInstance running(path);
    ASSERT_TRUE(running.listen());
    QStringList received;
    int activations = 0;
    running.setURLHandler([&](const QString &url) { received << url; });
    running.setActivationHandler([&] { ++activations; });

    // Longer than kMaxLineBytes with the scheme prefix, so this link is dropped while the others
    // arrive in order.
    const QString tooLong = "orvo://" + QString(SingleInstance::kMaxLineBytes, 'a');
    EXPECT_TRUE(
        later.handOver({"orvo://JoinCommunityRoom?address=h&port=1&roomname=R", tooLong, "orvo://second"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return received.size() == 2; }, kEventWaitMs));
    EXPECT_EQ(received,
              QStringList({"orvo://JoinCommunityRoom?address=h&port=1&roomname=R", "orvo://second"}));

    // An empty hand-over still succeeds and asks the running instance to come forward.
    EXPECT_TRUE(later.handOver({}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return activations == 1; }, kEventWaitMs))
        << "a start without links shows the running one";
}

// The real program under X, on its own folders in home and its own desktop.
QProcessEnvironment programEnvironment(const QTemporaryDir &home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without this variable the program uses its default platform on the X display.
    env.remove("QT_QPA_PLATFORM");
    // Settings, data and cache go into the temporary home, so runs never read earlier state.
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        env.insert(name, home.filePath(name));
    QDir(home.path()).mkdir("rt");
    // Owner-only permissions, as Qt expects of a runtime directory. The instance socket is created
    // there.
    QFile::setPermissions(home.filePath("rt"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    env.insert("XDG_RUNTIME_DIR", home.filePath("rt"));
    return env;
}

// The real program under X: it starts to its login window, and a second start hands its link to
// the first and ends.
TEST(RealProgram, StartsToItsLoginWindowAndHandsLaterStartsOver) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    // The build puts the program's path into ORVO_BINARY_DIR.
    const QString binary = QStringLiteral(ORVO_BINARY_DIR "/orvo");
    if (!QFileInfo::exists(binary)) GTEST_SKIP() << "the orvo program is not built";
    QTemporaryDir home;
    const QProcessEnvironment env = programEnvironment(home);
    const QString folder = qEnvironmentVariableIsEmpty("ORVO_SCREENSHOT_DIR")
                               ? QStringLiteral(ORVO_BINARY_DIR "/screenshots")
                               : qEnvironmentVariable("ORVO_SCREENSHOT_DIR");
    const QString screenshot = folder + QStringLiteral("/orvo-login-window.png");
    QDir().mkpath(QFileInfo(screenshot).path());
    QFile::remove(screenshot);

    QProcess shot;
    QProcessEnvironment shotEnv = env;
    // With ORVO_SCREENSHOT_PATH set, the program writes its login window to this file and ends on
    // its own with status 0.
    shotEnv.insert("ORVO_SCREENSHOT_PATH", screenshot);
    shot.setProcessEnvironment(shotEnv);
    shot.start(binary, {});
    ASSERT_TRUE(shot.waitForFinished(60000)) << shot.readAllStandardError().toStdString();
    EXPECT_EQ(shot.exitCode(), 0);
    const QImage image(screenshot);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 300);
    EXPECT_GE(image.height(), 150);

    QProcess first;
    first.setProcessEnvironment(env);
    first.start(binary, {});
    ASSERT_TRUE(first.waitForStarted());
    // The socket appearing in the runtime directory shows the first instance is listening.
    const QString socket = home.filePath("rt/orvo-videochat.socket");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(socket); }, 30000));
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(binary, {"orvo://JoinCommunityRoom?address=10.0.0.5&port=2400&roomname=Cafe"});
    // The second start hands its link over and ends with 0, while the first keeps running.
    EXPECT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.terminate();
    first.waitForFinished(60000);
}

// A desktop session that ends, kill and Ctrl-C end the real program in order, as Quit does.
TEST(RealProgram, EndsInOrderOnTerminationSignals) {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        GTEST_SKIP() << "needs an X display (scripts/test starts Xvfb)";
    const QString binary = QStringLiteral(ORVO_BINARY_DIR "/orvo");
    if (!QFileInfo::exists(binary)) GTEST_SKIP() << "the orvo program is not built";
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        // A fresh home for each signal, so a socket left by one run cannot affect the next.
        QTemporaryDir home;
        QProcessEnvironment env = programEnvironment(home);
        // Sends the program's log to standard error, where the launch and shutdown markers are
        // read.
        env.insert("ORVO_LOG_STDERR", "1");
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(binary, {});
        ASSERT_TRUE(program.waitForStarted());
        QByteArray log;
        // Launching ends inside the event loop, so the signal arrives while it runs.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                log += program.readAllStandardError();
                return log.contains("Launch complete");
            },
            30000))
            << log.toStdString();
        // Launching loads none of the libraries the login window does not need: the codec libraries
        // open with the session, the HTTP library with the first request, the MIME and icon-file
        // libraries with the first attachment or icon file; and interface files load no designer plug-in
        // (the Qt Quick widget's brings Qt Quick and QML).
        QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
        ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        for (const char *library : {"libavcodec", "libcurl", "libgmime", "libicns", "libQt6Quick"})
            EXPECT_FALSE(mapped.contains(library)) << library << " is opened at launch";
        ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), signal), 0);
        ASSERT_TRUE(program.waitForFinished(60000)) << "still running after the signal";
        log += program.readAllStandardError();
        // A signal ends the program through its normal shutdown: exit code 0, "Shutdown complete"
        // logged and the instance socket removed.
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(log.contains("Shutdown complete")) << log.toStdString();
        EXPECT_FALSE(QFileInfo::exists(home.filePath("rt/orvo-videochat.socket")))
            << "the instance channel closes on the way out";
    }
}

} // namespace
