// The whole road of a login as the program runs it: the application delegate launches with the live
// subsystems, the member types into the login window, the web service and the presence server (fakes on
// 127.0.0.1) accept the login, and the session ends in the main window with the pals of the reply.

#include "mainwindow/MainWindowController.h"
#include "mainwindow/MainWindowOpenerAdapter.h"
#include "platform/HTTPClient.h"
#include "platform/UserDefaults.h"
#include "session/AppController.h"
#include "session/LiveSubsystems.h"
#include "session/LoginSession.h"
#include "session/LoginWindowController.h"
#include "support/FakePresenceServer.h"
#include "support/FakeWebServer.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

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

QByteArray presenceLogin() {
    return "LGN\r\nlngAccountID:42\r\nlngBasePort:2000\r\nintOnlineStatus:101\r\nstrFingerprint:" +
           LoginSession::fingerprintString().toUtf8() +
           "\r\nstrSessionID:%7bAB%2d12%7d\r\nintProtocolVer:2\r\nstrLocalIP:127%2e0%2e0%2e1";
}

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

class LoginToMainWindowTest : public testing::Test {
protected:
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }
    void SetUp() override {
        ASSERT_TRUE(web.listen());
        ASSERT_TRUE(presence.listen());
        qputenv("ORVO_WEB_HOST", web.hostAndPort().toUtf8());
        qputenv("ORVO_PRESENCE_HOST", "127.0.0.1");
        qputenv("ORVO_PRESENCE_PORT", QByteArray::number(presence.port()));
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        AppController::registerGlobalDefaults(defaults);
        defaults.setBool(true, AppController::kFirstTimeSetupKey);
        defaults.setBool(false, QStringLiteral("AutoLogin"));
    }
    void TearDown() override {
        for (const char *name : {"ORVO_WEB_HOST", "ORVO_PRESENCE_HOST", "ORVO_PRESENCE_PORT"})
            qunsetenv(name);
    }

    FakeWebServer web;
    FakePresenceServer presence;
};

} // namespace

TEST_F(LoginToMainWindowTest, ALoginEndsInTheMainWindowWithThePalsShown) {
    web.enqueue("/videochat9/authenticateUser.asp", Reply::keyValue("authenticateUser.asp", kLoginReply));
    presence.expect(presenceLogin(), {"LGN\r\nintReturnValue:0\r\nstrDTSSessionID:D-1"});
    presence.expect("CHK\r\nintCount:4\r\nlID1:100\r\nlID2:101\r\nlID3:102\r\nlID4:103",
                    {"CHK\r\nintReturnValue:0\r\nintUserCount:4\r\nlID1:100\r\niST1:101\r\nlID2:101\r\n"
                     "iST2:102\r\nlID3:102\r\niST3:104\r\nlID4:103"});
    presence.expect("GMT");

    // As the program starts them.
    LiveSubsystems subsystems;
    MainWindowOpenerAdapter mainWindow;
    AppController app;
    app.applicationDidFinishLaunching();

    LoginWindowController *login = LoginWindowController::sharedInstance();
    ASSERT_TRUE(login->window());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(login->window()));
    ASSERT_TRUE(QTest::qWaitFor([login] { return !login->isPasswordFillPending(); }, 5000));
    QTest::keyClicks(login->loginNameCombo()->lineEdit(), QStringLiteral("alice"));
    QTest::keyClicks(login->passwordField(), QStringLiteral("secret"));
    const QPointer<QWidget> loginWindow = login->window();
    QTest::mouseClick(login->loginButton(), Qt::LeftButton);

    MainWindowController *main = MainWindowController::sharedInstance();
    ASSERT_TRUE(QTest::qWaitFor([main] { return main->window() && main->window()->isVisible(); }, 10000))
        << web.failures().join(QLatin1Char('\n')).toStdString()
        << presence.failures().join(QLatin1Char('\n')).toStdString();
    ASSERT_TRUE(presence.waitUntilDone()) << presence.failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(web.failures().isEmpty());
    EXPECT_EQ(LoginSession::sharedInstance()->loginState(), LoginSession::Running);
    EXPECT_EQ(LoginSession::sharedInstance()->dtsSessionID(), QStringLiteral("D-1"));
    EXPECT_TRUE(QTest::qWaitFor([&loginWindow] { return loginWindow.isNull(); }))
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
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownRows(*main) == expected; }, 2000))
        << shownRows(*main).join(QLatin1Char('|')).toStdString();

    // The application's menus are in the window's menu bar, and they answer through the chain.
    const auto *menuBar = main->window()->findChild<QMenuBar *>();
    ASSERT_NE(menuBar, nullptr);
    EXPECT_EQ(menuBar, app.mainMenu());
    EXPECT_TRUE(menuBar->isVisible());
    QStringList titles;
    for (const QAction *top : menuBar->actions())
        titles << top->text();
    EXPECT_EQ(titles, (QStringList{"Orvo VideoChat", "Edit", "Pals", "Messages", "Window", "Help"}));
    QAction *logOut = app.action(QStringLiteral("logOut:"));
    ASSERT_NE(logOut, nullptr);
    logOut->setEnabled(false);
    emit qobject_cast<QMenu *>(logOut->parent())->aboutToShow(); // validated as its menu opens
    EXPECT_TRUE(logOut->isEnabled()) << "a running session can log out";
    app.action(QStringLiteral("showQuickMessages:"))->trigger();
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
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, &app, &AppController::applicationWillTerminate);
    const QPointer<QWidget> window = main->window();
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    watchdog.start(5000);
    QTimer::singleShot(0, &app, [&app] { app.action(QStringLiteral("terminate:"))->trigger(); });
    EXPECT_EQ(QApplication::exec(), 0) << "the program did not end";
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(app.mainMenu()->parent(), nullptr);
}
