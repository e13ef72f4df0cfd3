#pragma once

// The program as it runs, driven in this process: the live subsystems, the main window and the application
// delegate as main starts them, the web service and the presence server as fakes on 127.0.0.1, and the
// member typing into the login window.

#include "application/AppController.h"
#include "application/LiveSubsystems.h"
#include "application/LoginWindowController.h"
#include "mainwindow/HeraldController.h"
#include "mainwindow/MainWindowController.h"
#include "mainwindow/MainWindowOpenerAdapter.h"
#include "messages/windows/QuickMessageWindows.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "support/EventWait.h"
#include "support/FakePresenceServer.h"
#include "support/FakeWebServer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

class LiveProgramFixture : public testing::Test {
protected:
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }
    void SetUp() override {
        ASSERT_TRUE(web.listen());
        ASSERT_TRUE(presence.listen());
        qputenv("ORVO_WEB_HOST", web.hostAndPort().toUtf8());
        qputenv("ORVO_PRESENCE_HOST", "127.0.0.1");
        qputenv("ORVO_PRESENCE_PORT", QByteArray::number(presence.port()));
        // Members other tests announce on the local network stay out of this one's outline.
        qputenv("ORVO_LAN_SERVICE_TYPE", "_orvo-" + QByteArray::number(presence.port()) + "._tcp.");
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        AppController::registerGlobalDefaults(defaults);
        defaults.setBool(true, AppController::kFirstTimeSetupKey);
        defaults.setBool(false, QStringLiteral("AutoLogin"));
    }
    void TearDown() override {
        if (app) app->applicationWillTerminate(); // once only, however the test ended
        app.reset();
        messageWindows.reset();
        subsystems.reset();
        mainWindow.reset();
        for (const char *name :
             {"ORVO_WEB_HOST", "ORVO_PRESENCE_HOST", "ORVO_PRESENCE_PORT", "ORVO_LAN_SERVICE_TYPE"})
            qunsetenv(name);
    }

    // As the program starts them.
    void launch() {
        mainWindow.emplace();
        subsystems.emplace(
            OptionalWindows{.palWindows = &*mainWindow, .messageEvents = HeraldController::sharedInstance()});
        messageWindows.emplace();
        app.emplace();
        app->applicationDidFinishLaunching();
    }

    // The member logs in as alice from the login window (the service's reply names her). The name typed
    // is this process's own: logging in without saving the password clears the typed name's item in the
    // one test keyring, which must never be the one an end-to-end member saved for its program.
    LoginWindowController *logIn() {
        LoginWindowController *login = LoginWindowController::sharedInstance();
        EXPECT_TRUE(login->window());
        EXPECT_TRUE(QTest::qWaitForWindowExposed(login->window()));
        EXPECT_TRUE(QTest::qWaitFor([login] { return !login->isPasswordFillPending(); }, kEventWaitMs));
        QTest::keyClicks(login->loginNameCombo()->lineEdit(),
                         QStringLiteral("alice%1").arg(QCoreApplication::applicationPid()));
        QTest::keyClicks(login->passwordField(), QStringLiteral("secret"));
        QTest::mouseClick(login->loginButton(), Qt::LeftButton);
        return login;
    }

    // What the presence client sends to log alice (42, session "{AB-12}") in from 127.0.0.1.
    static QByteArray presenceLogin(int basePort = 2000) {
        return "LGN\r\nlngAccountID:42\r\nlngBasePort:" + QByteArray::number(basePort) +
               "\r\nintOnlineStatus:101\r\nstrFingerprint:" + LoginSession::fingerprintString().toUtf8() +
               "\r\nstrSessionID:%7bAB%2d12%7d\r\nintProtocolVer:2\r\nstrLocalIP:127%2e0%2e0%2e1";
    }

    bool mainWindowShown() {
        MainWindowController *main = MainWindowController::sharedInstance();
        const bool shown = QTest::qWaitFor(
            [main] {
                const QWidget *window = main->window();
                return window && window->isVisible();
            },
            kEventWaitMs);
        EXPECT_TRUE(shown) << web.failures().join(QLatin1Char('\n')).toStdString()
                           << presence.failures().join(QLatin1Char('\n')).toStdString();
        return shown;
    }

    FakeWebServer web;
    FakePresenceServer presence;
    std::optional<MainWindowOpenerAdapter> mainWindow;
    std::optional<LiveSubsystems> subsystems;
    std::optional<QuickMessageWindows> messageWindows;
    std::optional<AppController> app;
};
