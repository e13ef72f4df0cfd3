// The whole road of a login as the program runs it: the application delegate launches with the live
// subsystems, the member types into the login window, the web service and the presence server (fakes on
// 127.0.0.1) accept the login, and the session ends in the main window with the pals of the reply. Also
// what the member is told when the login is refused or the session is ended from elsewhere, and what the
// login window offers before the windows it cannot open yet are built.

#include "LiveProgramFixture.h"
#include "support/EventWait.h"

#include "application/CoreORVO.h"
#include "messages/QMManager.h"
#include "messages/QuickMessage.h"
#include "platform/HTTPClient.h"
#include "platform/windows/ActionRouter.h"
#include "protocols/ASPScriptsController.h"
#include "videochat/InCallChatController.h"

#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTextDocument>
#include <QTimer>

namespace {

using Reply = FakeWebServer::Reply;

// Two groups, four pals; the presence server then reports Bob online, Carol away, Dave do not
// disturb and nothing for Erin.
const QList<QByteArray> kLoginReply = {
    "intReturnCode:0",
    "lngUserID:42",
    "uidSessionID:%7BAB-12%7D",
    "strLoginName:alice",
    "strDisplayName:Alice",
    "intPalGroupCount:2",
    "lngPalGroupID1:5",
    "strPalGroupName1:Friends",
    "lngPalGroupID2:6",
    "strPalGroupName2:Work",
    "intPalCount:4",
    "lngPalUserID1:100",
    "strPalDisplayName1:Bob",
    "lngParentPalGroupID1:5",
    "lngPalUserID2:101",
    "strPalDisplayName2:Carol",
    "lngParentPalGroupID2:5",
    "lngPalUserID3:102",
    "strPalDisplayName3:Dave",
    "lngParentPalGroupID3:6",
    "lngPalUserID4:103",
    "strPalDisplayName4:Erin",
    "lngParentPalGroupID4:6",
};

// Each shown row as "title" (a group) or "  name icon" (a pal), top to bottom.
QStringList shownRows(const MainWindowController &main) {
    QStringList rows;
    const DWKOutlineView *outline = main.palsListView();
    const PalsDataSource *pals = main.palsDataSource();
    for (int row = 0; row < outline->numberOfRows(); ++row) {
        const QModelIndex index = outline->itemAtRow(row);
        const PalsDataSource::Item item = pals->itemForIndex(index);
        const QString text = index.data().toString();
        rows << (PalsDataSource::isGroup(item)
                     ? text
                     : QStringLiteral("  %1 %2").arg(text, pals->willDisplayCell(item).imageName));
    }
    return rows;
}

// The message box on screen, if there is one.
QMessageBox *shownAlert() {
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(window); box && box->isVisible()) return box;
    return nullptr;
}

class LoginToMainWindowTest : public LiveProgramFixture {
protected:
    // The web service and the presence server accept the login of kLoginReply, under that login name.
    void acceptLogin(const QByteArray &loginName = "alice") {
        QList<QByteArray> reply = kLoginReply;
        reply.replace(reply.indexOf("strLoginName:alice"), "strLoginName:" + loginName);
        web.enqueue("/videochat9/authenticateUser.asp", Reply::keyValue("authenticateUser.asp", reply));
        // Once running, the session asks for the quick messages waiting for the member: none.
        web.enqueue("/videochat9/retrieveQMList.asp",
                    Reply::keyValue("retrieveQMList.asp", {"intReturnCode:0", "lngQMCount:0"}));
        presence.expect(presenceLogin(), {"LGN\r\nintReturnValue:0\r\nstrDTSSessionID:D-1"});
        presence.expect("CHK\r\nintCount:4\r\nlID1:100\r\nlID2:101\r\nlID3:102\r\nlID4:103",
                        {"CHK\r\nintReturnValue:0\r\nintUserCount:4\r\nlID1:100\r\niST1:101\r\nlID2:101\r\n"
                         "iST2:102\r\nlID3:102\r\niST3:104\r\nlID4:103"});
        presence.expect("GMT");
    }
};

} // namespace

TEST_F(LoginToMainWindowTest, ALoginEndsInTheMainWindowWithThePalsShown) {
    acceptLogin();
    launch();
    const QPointer<QWidget> loginWindow = logIn()->window();
    ASSERT_TRUE(mainWindowShown());
    MainWindowController *main = MainWindowController::sharedInstance();
    ASSERT_TRUE(presence.waitUntilDone()) << presence.failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(web.failures().isEmpty()) << web.failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(LoginSession::sharedInstance()->loginState(), LoginSession::Running);
    EXPECT_EQ(LoginSession::sharedInstance()->dtsSessionID(), QStringLiteral("D-1"));
    EXPECT_TRUE(QTest::qWaitFor([&loginWindow] { return loginWindow.isNull(); }, kEventWaitMs))
        << "the login window goes once the session has begun";

    // The groups open on first display; the pals sit in their groups by presence state.
    const QStringList expected = {
        QStringLiteral("Friends (2)"),
        QStringLiteral("  Bob Pal-Online"),
        QStringLiteral("  Carol Pal-Away"),
        QStringLiteral("Work (1)"),
        QStringLiteral("  Dave Pal-DoNotDisturb"),
        QStringLiteral("Offline (1)"),
        QStringLiteral("  Erin Pal-Offline"),
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownRows(*main) == expected; }, kEventWaitMs))
        << shownRows(*main).join(QLatin1Char('|')).toStdString();

    // The application's menus are in the window's menu bar, and they answer through the chain.
    const auto *menuBar = main->window()->findChild<QMenuBar *>();
    ASSERT_NE(menuBar, nullptr);
    EXPECT_EQ(menuBar->actions(), app->mainMenu()->actions()) << "the application's menus";
    EXPECT_TRUE(menuBar->isVisible());
    QStringList titles;
    for (const QAction *top : menuBar->actions())
        titles << top->text().remove(QLatin1Char('&'));
    EXPECT_EQ(titles, (QStringList{"Orvo VideoChat", "Edit", "Pals", "Messages", "Window", "Help"}));
    QAction *logOut = app->action(QStringLiteral("logOut:"));
    ASSERT_NE(logOut, nullptr);
    logOut->setEnabled(false);
    emit qobject_cast<QMenu *>(logOut->parent())->aboutToShow(); // validated as its menu opens
    EXPECT_TRUE(logOut->isEnabled()) << "a running session can log out";
    app->action(QStringLiteral("showQuickMessages:"))->trigger();
    EXPECT_EQ(main->panelsTabView()->currentIndex(), main->quickMessagesTabIndex());
    main->showCommunity();

    QString folder = qEnvironmentVariable("ORVO_SCREENSHOT_DIR");
    if (folder.isEmpty()) folder = QStringLiteral(ORVO_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("/MainWindowAfterLogin.png");
    QTest::qWait(50);
    EXPECT_TRUE(main->window()->grab().save(path));

    // Quit from the menu ends the program at once: no logout question from the main window holds it up,
    // and the shutdown takes the window down while its menu bar lives on with the application.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &*app, &AppController::applicationWillTerminate);
    const QPointer<QWidget> window = main->window();
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);
    QTimer::singleShot(0, &*app, [this] { app->action(QStringLiteral("terminate:"))->trigger(); });
    EXPECT_EQ(QApplication::exec(), 0) << "the program did not end";
    EXPECT_TRUE(window.isNull());
    EXPECT_FALSE(app->mainMenu()->actions().isEmpty()) << "the menus live on with the application";
}

TEST_F(LoginToMainWindowTest, ARefusedLoginSaysSoOnTheLoginWindow) {
    web.enqueue("/videochat9/authenticateUser.asp",
                Reply::keyValue("authenticateUser.asp", {"intReturnCode:102"}));
    launch();
    LoginWindowController *login = logIn();

    QMessageBox *alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&alert] { return (alert = shownAlert()) != nullptr; }, kEventWaitMs))
        << web.failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(alert->text(),
              QStringLiteral("Account authentication error\n\nThe server failed to authenticate this "
                             "account.  Please verify that the name and password are correct."));
    EXPECT_EQ(alert->parentWidget(), login->window());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(login->window()->isVisible());
    EXPECT_EQ(login->tabView()->currentIndex(), 0) << "back to the form";
    EXPECT_EQ(LoginSession::sharedInstance()->loginState(), LoginSession::NoSession);
}

TEST_F(LoginToMainWindowTest, AForcedLogOffShowsItsMessageOverTheLoginWindow) {
    acceptLogin();
    launch();
    logIn();
    ASSERT_TRUE(mainWindowShown());
    ASSERT_TRUE(presence.waitUntilDone()) << presence.failures().join(QLatin1Char('\n')).toStdString();
    QWidget *main = MainWindowController::sharedInstance()->window();

    presence.send("FLF");
    QMessageBox *alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&alert] { return (alert = shownAlert()) != nullptr; }, kEventWaitMs));
    EXPECT_EQ(alert->text(),
              QStringLiteral("You have been logged off\n\nYou have been logged off the Orvo VideoChat "
                             "system.  Your account has been logged in from somewhere else."));
    QWidget *loginWindow = LoginWindowController::sharedInstance()->window();
    EXPECT_TRUE(loginWindow->isVisible());
    EXPECT_EQ(alert->parentWidget(), loginWindow);
    EXPECT_EQ(alert->windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(main->isVisible());
    EXPECT_EQ(LoginSession::sharedInstance()->loginState(), LoginSession::NoSession);
}

// A member whose inbox file was damaged (one bit of its bucket count) finds every message in the inbox,
// and is told on the main window what was kept and where the damaged file lies.
TEST_F(LoginToMainWindowTest, ADamagedInboxIsRepairedAndTheMemberToldOnTheMainWindow) {
    const QString login = QStringLiteral("damaged%1").arg(QCoreApplication::applicationPid());
    ASSERT_TRUE(QDir(QMManager::userFolder(login)).removeRecursively());
    {
        QMManager inbox(42, login, QStringLiteral("Inbox"));
        for (int i = 0; i < 3; ++i) {
            QVariantMap message{{qmkeys::subject, QStringLiteral("kept %1").arg(i)}};
            ASSERT_TRUE(inbox.addMessage(message, false));
        }
    }
    const QString headers = QMManager::quickMessagesFolder(login) + QStringLiteral("/Inbox Headers v3.qmdb");
    {
        QFile file(headers);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(32));
        const qint32 buckets = 8191 ^ 0x2000;
        file.write(reinterpret_cast<const char *>(&buckets), sizeof buckets);
    }

    acceptLogin(login.toUtf8());
    launch();
    logIn();
    ASSERT_TRUE(mainWindowShown());
    ASSERT_TRUE(presence.waitUntilDone()) << presence.failures().join(QLatin1Char('\n')).toStdString();
    QMessageBox *alert = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&alert] { return (alert = shownAlert()) != nullptr; }, kEventWaitMs));
    EXPECT_EQ(alert->parentWidget(), MainWindowController::sharedInstance()->window());
    EXPECT_EQ(alert->textFormat(), Qt::PlainText);
    const QStringList aside = QDir(QMManager::quickMessagesFolder(login))
                                  .entryList({QStringLiteral("Inbox Headers v3.qmdb.broken-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // The path is too long for a line: the box breaks it with places that show nothing.
    EXPECT_EQ(alert->text().remove(QChar(0x200B)),
              QStringLiteral("Your Inbox was damaged\n\nA damaged file was repaired: 3 messages were "
                             "kept. The damaged file is kept unchanged at:\n%1/%2")
                  .arg(QMManager::quickMessagesFolder(login), aside.first()));
    EXPECT_EQ(LoginSession::sharedInstance()->inbox()->messages().size(), 3);
    alert->close();
    QTest::qWait(100);
    EXPECT_EQ(shownAlert(), nullptr) << "told once";
}

// Logging out takes the other members' words along: the call's transcript in the Video Chat pane of the
// main window that stays for the next member (the view's entry goes with it, InCallChatViewTest).
TEST_F(LoginToMainWindowTest, LoggingOutEmptiesTheCallsTranscript) {
    acceptLogin();
    launch();
    logIn();
    ASSERT_TRUE(mainWindowShown());
    ASSERT_TRUE(presence.waitUntilDone()) << presence.failures().join(QLatin1Char('\n')).toStdString();
    InCallChatController *chat = InCallChatController::sharedInstance();
    ASSERT_NE(chat, nullptr);
    chat->processChatMessage(QStringLiteral("something only alice may read"), QStringLiteral("Bob"), false,
                             nullptr);
    ASSERT_TRUE(chat->transcript()->toPlainText().contains(QStringLiteral("only alice")));

    CoreORVO::endSession();
    EXPECT_TRUE(chat->transcript()->isEmpty()) << chat->transcript()->toPlainText().toStdString();
}

// A session that ended leaves the program ready for the next: the login window finds a web-service client
// for the next session and the member gets in again.
TEST_F(LoginToMainWindowTest, AfterASessionEndsTheMemberLogsInAgain) {
    acceptLogin();
    launch();
    logIn();
    ASSERT_TRUE(mainWindowShown());
    ASSERT_TRUE(presence.waitUntilDone()) << presence.failures().join(QLatin1Char('\n')).toStdString();

    CoreORVO::endSession();
    ASSERT_NE(ASPScriptsController::sharedInstance(), nullptr);
    LoginWindowController *login = LoginWindowController::sharedInstance();
    ASSERT_TRUE(
        QTest::qWaitFor([login] { return login->window() && login->window()->isVisible(); }, kEventWaitMs));
    const QWidget *main = MainWindowController::sharedInstance()->window();
    EXPECT_TRUE(main && !main->isVisible());
    acceptLogin();
    login->loginNameCombo()->lineEdit()->clear();
    login->passwordField()->clear();
    logIn();
    ASSERT_TRUE(mainWindowShown());
    ASSERT_TRUE(presence.waitUntilDone()) << presence.failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(LoginSession::sharedInstance()->loginState(), LoginSession::Running);
}

// Windows the program does not have yet: their items stay disabled, and sent all the same they neither
// end the program nor take its only window away.
TEST_F(LoginToMainWindowTest, ItemsOfWindowsNotBuiltAreDisabledAndNothingQuits) {
    launch();
    LoginWindowController *login = LoginWindowController::sharedInstance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(login->window()));
    EXPECT_FALSE(login->newAccountButton()->isEnabled());
    const QStringList items = {
        "showPreferencesWindow:", "showInterests:", "showAboutWindow:", "showNetworkDiagnosticWindow:"};
    emit qobject_cast<QMenu *>(app->action(items[0])->parent())->aboutToShow(); // validated as the menu opens
    for (const QString &name : items)
        EXPECT_FALSE(app->action(name)->isEnabled()) << name.toStdString();

    QTimer::singleShot(0, &*app, [this, login, items] {
        ActionRouter &router = ActionRouter::sharedRouter();
        login->newAccountButton()->click();
        router.sendAction(QStringLiteral("newAccount:"), login->newAccountButton(), login->window());
        for (const QString &name : items)
            router.sendAction(name, app->action(name), login->window());
        // Let whatever those posted run before the loop is ended here.
        QTimer::singleShot(0, &*app, [] { QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(42); }); });
    });
    EXPECT_EQ(QApplication::exec(), 42) << "the program ended";
    EXPECT_TRUE(login->window()->isVisible());
    EXPECT_EQ(shownAlert(), nullptr);
}
