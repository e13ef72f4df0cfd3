/*
 * Tests the login window controller and its name formatter against a local FakeWebServer that
 * refuses every authentication, using the desktop keyring where one runs. Each test clears the
 * login defaults, points the web host at the server, resets the once-per-run auto-login flag and
 * the session. It then builds a web-service client that reports to the controller's shared
 * progress object. open() returns the shared controller with its window shown. TearDown disposes
 * the controller, the client and the HTTP client in that order, then processes events for 10 ms.
 * Keyring tests use names derived from the process ID and remove their items afterwards.
 */
#include "application/LoginNameFormatter.h"
#include "application/LoginWindowController.h"
#include "platform/HTTPClient.h"
#include "platform/KeyChain.h"
#include "platform/UserDefaults.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/CreateAccountAssistant.h"
#include "session/LoginSession.h"
#include "support/FakeWebServer.h"
#include "support/KeyChainWaits.h"
#include "ui/ReadableColors.h"
#include "ui/ReadableTextKeeper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtDBus/QDBusConnection>
#include <QtDBus/QDBusConnectionInterface>
#include <gtest/gtest.h>
#include <optional>

namespace {
// The login keys cleared before each test, since the standard defaults keep values across tests.
const QStringList kKeys = {QStringLiteral("lastLoginID"), QStringLiteral("recentLogins"),
                           QStringLiteral("recentLoginIDs"), QStringLiteral("AutoLogin")};

bool secretServiceRunning() {
    // Checked first so no session bus connection is made when none is configured; then the secrets
    // service must be registered on that bus.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

QStringList recentNames() {
    // Names in stored order; an entry with no name gives an empty string.
    QStringList names;
    for (const QVariant &entry :
         UserDefaults::standardUserDefaults().arrayForKey(QStringLiteral("recentLogins")))
        names << entry.toMap().value(QStringLiteral("name")).toString();
    return names;
}

class LoginWindowTest : public ::testing::Test {
protected:
    // Qt's standard paths point at test locations for the whole suite.
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }
    void SetUp() override {
        for (const QString &key : kKeys)
            UserDefaults::standardUserDefaults().removeObject(key);
        // The server must listen before its host and port are read into the web host variable
        // below.
        ASSERT_TRUE(web.listen());
        // Every login attempt is refused, so the window comes back to its form.
        web.setResponder([](const FakeWebServer::Request &) {
            return FakeWebServer::Reply::keyValue("authenticateUser.asp", {"intReturnCode:101"});
        });
        qputenv("ORVO_WEB_HOST", web.hostAndPort().toUtf8());
        // The auto-login flag is static and outlives windows; it is cleared so every test behaves
        // as the run's first.
        LoginWindowController::setAutoLoginAttempted(false);
        session.reset();
        // Built anew each test after the session reset, and reset in TearDown before
        // HTTPClient::dispose because it holds the shared HTTP client.
        scripts.emplace(
            ASPScriptsController::Collaborators{.session = session,
                                                .http = *HTTPClient::sharedInstance(),
                                                .loginProgress = &LoginWindowController::progress()});
    }
    void TearDown() override {
        LoginWindowController::dispose();
        scripts.reset();
        HTTPClient::dispose();
        QTest::qWait(10);
        qunsetenv("ORVO_WEB_HOST");
    }
    LoginWindowController *open() {
        LoginWindowController *controller = LoginWindowController::sharedInstance();
        EXPECT_TRUE(controller->window());
        controller->showWindow();
        return controller;
    }
    // The password fill runs on a timer; under load a fixed wait can end before it fires.
    static void waitForPasswordFill(LoginWindowController *c) {
        // Waits up to 30 s for the pending fill to clear, failing the test otherwise.
        ASSERT_TRUE(QTest::qWaitFor([c] { return !c->isPasswordFillPending(); }, 30000));
    }
    // The window's first QMessageBox child, null when no sheet is up.
    static QMessageBox *sheet(LoginWindowController *c) { return c->window()->findChild<QMessageBox *>(); }
    static void type(LoginWindowController *c, const QString &name, const QString &password) {
        // Sets both fields directly rather than by key events.
        c->loginNameCombo()->setEditText(name);
        c->passwordField()->setText(password);
    }

    FakeWebServer web;
    LoginSession session;
    // The program's web-service client, as the login window finds it, reporting to the window's progress.
    std::optional<ASPScriptsController> scripts;
};
} // namespace

TEST(LoginNameFormatter, AcceptsUpToSixteenASCIILettersAndDigits) {
    const struct {
        const char *text;
        bool valid;
        bool beeps;
    } cases[] = {
        {"Alice2008", true, false},          {"", true, false},       {"abcdefghijklmnop", true, false},
        {"abcdefghijklmnopq", false, false}, {"al ice", false, true}, {"al.ice", false, true},
        {"al\xc3\xa9", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        bool beep = false;
        EXPECT_EQ(LoginNameFormatter::isPartialStringValid(QString::fromUtf8(c.text), &beep), c.valid);
        EXPECT_EQ(beep, c.beeps);
    }
    // A value that is not text formats as an empty string.
    EXPECT_EQ(LoginNameFormatter::stringForObjectValue(42), QString());
}

TEST_F(LoginWindowTest, TypingABadCharacterBeepsAndKeepsTheText) {
    LoginWindowController *c = open();
    QLineEdit *edit = c->loginNameCombo()->lineEdit();
    edit->setText(QStringLiteral("bob"));
    edit->setFocus();
    QSignalSpy beeps(c->formatter(), &LoginNameFormatter::beeped);
    QTest::keyClick(edit, Qt::Key_Period);
    QTest::keyClick(edit, Qt::Key_Space);
    EXPECT_EQ(edit->text(), QStringLiteral("bob"));
    EXPECT_EQ(beeps.count(), 2);
    edit->setText(QStringLiteral("abcdefghijklmnop"));
    // The seventeenth key is refused like the others but raises no beep.
    QTest::keyClick(edit, Qt::Key_Q);
    EXPECT_EQ(edit->text(), QStringLiteral("abcdefghijklmnop"));
    EXPECT_EQ(beeps.count(), 2) << "a seventeenth character is refused silently";
}

TEST_F(LoginWindowTest, BadNamesAndEmptyPasswordsStopAtASheet) {
    const struct {
        const char *name;
        const char *password;
        const char *title;
    } cases[] = {
        {"bob", "pw", "Invalid login name"},
        {"", "pw", "Invalid login name"},
        {"robert", "", "Invalid password"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh window and disposes it, so one sheet never hides the next.
        LoginWindowController *controller = open();
        type(controller, QString::fromLatin1(c.name), QString::fromLatin1(c.password));
        controller->login();
        QMessageBox *shown = sheet(controller);
        ASSERT_TRUE(shown);
        EXPECT_TRUE(shown->text().startsWith(QString::fromLatin1(c.title))) << shown->text().toStdString();
        // The sheet is window-modal, the form tab stays current and neither a request nor the last
        // login name is recorded.
        EXPECT_EQ(shown->windowModality(), Qt::WindowModal);
        EXPECT_EQ(controller->tabView()->currentIndex(), 0);
        EXPECT_TRUE(web.requests().isEmpty());
        EXPECT_FALSE(UserDefaults::standardUserDefaults().hasStoredValue(QStringLiteral("lastLoginID")));
        LoginWindowController::dispose();
        QTest::qWait(10);
    }
}

TEST_F(LoginWindowTest, NewAccountWaitsForTheAssistant) {
    struct Assistant final : CreateAccountAssistant {
        // Counts how often the controller asks the assistant to show itself; everything else is
        // left empty.
        int shown = 0;
        void showWindow() override { ++shown; }
        QWidget *window() const override { return nullptr; }
        void incrementStatus(const QString &) override {}
        void completeTask(bool) override {}
        QVariantList upgradePals() const override { return {}; }
        QVariantList upgradeRefuseList() const override { return {}; }
    };
    LoginWindowController *controller = open();
    QPushButton *button = controller->newAccountButton();
    ASSERT_TRUE(button);
    // With no assistant set the button starts disabled.
    EXPECT_FALSE(button->isEnabled()) << "no assistant in the program";
    controller->newAccount(); // asked all the same, the only window stays
    EXPECT_TRUE(controller->window()->isVisible());

    Assistant assistant;
    controller->setCreateAccountAssistant(&assistant);
    // Shown again so the button's state is worked out with the assistant now set.
    controller->showWindow();
    EXPECT_TRUE(button->isEnabled());
    button->click();
    EXPECT_EQ(assistant.shown, 1);
    EXPECT_FALSE(controller->window()->isVisible()) << "the assistant takes over";
}

// Logging in without saving the password clears the name's item in the one test keyring, so the name is
// none an end-to-end member keeps a password under.
TEST_F(LoginWindowTest, ALoginRemembersTheNameAndShowsProgressUntilCancelled) {
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    QVariantList older;
    // Eleven records dated one to eleven days back, plus a differently cased duplicate of the name
    // typed below, dated 30 days back.
    for (int i = 0; i < 11; ++i)
        older << QVariantMap{
            {QStringLiteral("name"), QStringLiteral("user%1").arg(i)},
            {QStringLiteral("lastAccessed"), QDateTime::currentDateTimeUtc().addDays(-i - 1)}};
    older << QVariantMap{{QStringLiteral("name"), QStringLiteral("WENDY")},
                         {QStringLiteral("lastAccessed"), QDateTime::currentDateTimeUtc().addDays(-30)}};
    defaults.setObject(older, QStringLiteral("recentLogins"));

    LoginWindowController *c = open();
    // Sorted by last access, so user0, one day old, comes first.
    EXPECT_EQ(c->loginNameCombo()->itemText(0), QStringLiteral("user0")) << "newest first";
    type(c, QStringLiteral("wendy"), QStringLiteral("secret"));
    c->savePasswordCheckbox()->setChecked(false);
    c->login();

    EXPECT_EQ(defaults.stringForKey(QStringLiteral("lastLoginID")), QStringLiteral("wendy"));
    const QStringList names = recentNames();
    // Twelve records plus the new login collapse to ten: the new name first and the older
    // duplicate replaced.
    EXPECT_EQ(names.size(), 10) << "trimmed to ten";
    EXPECT_EQ(names.first(), QStringLiteral("wendy"));
    EXPECT_FALSE(names.contains(QStringLiteral("WENDY"))) << "one record per name, spelled as typed";
    // The last tab shows progress while the session authenticates under the typed name.
    EXPECT_EQ(c->tabView()->currentIndex(), c->tabView()->count() - 1);
    EXPECT_EQ(session.userName(), QStringLiteral("wendy"));
    EXPECT_EQ(session.loginState(), LoginSession::Authenticating);

    c->incrementStatus(QStringLiteral("Starting Orvo VideoChat..."));
    // One status step advances the step to 1: image 1 hides and image 2 shows.
    EXPECT_EQ(c->progressStep(), 1);
    EXPECT_FALSE(c->statusImage(1)->isVisibleTo(c->window()));
    EXPECT_TRUE(c->statusImage(2)->isVisibleTo(c->window()));
    // The step under way in the palette's text colour, the others grey; each reads on what is behind it.
    const QPalette palette = c->window()->palette();
    EXPECT_EQ(c->statusText(2)->palette().color(QPalette::WindowText), palette.color(QPalette::WindowText));
    const QColor grey = c->statusText(1)->palette().color(QPalette::WindowText);
    EXPECT_EQ(grey.hsvSaturation(), 0);
    EXPECT_NE(grey, palette.color(QPalette::WindowText));
    // The grey must still meet the minimum contrast ratio against the background the keeper reads
    // for that label.
    EXPECT_GE(readablecolors::contrastRatio(grey, ReadableTextKeeper::of(*c->statusText(1)).background()),
              readablecolors::kMinimumContrast);

    // The service refuses: its sheet, then the form again with the session reset.
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->tabView()->currentIndex() == 0; }, 30000));
    EXPECT_EQ(session.loginState(), LoginSession::NoSession);
    EXPECT_EQ(recentNames().first(), QStringLiteral("wendy")) << "what was stored stays";
}

// The web-service client outlasts the login windows; what it was handed follows whichever is open.
TEST_F(LoginWindowTest, TheLoginsProgressFollowsTheOpenWindowAndOutlastsIt) {
    LoginProgress &progress = LoginWindowController::progress();
    LoginWindowController *c = open();
    // The shared progress object reports whichever login window is open.
    EXPECT_EQ(progress.window(), c->window());
    c->tabView()->setCurrentIndex(c->tabView()->count() - 1);
    // Cancelling from the progress tab sends the window back to the form.
    progress.cancel();
    EXPECT_EQ(c->tabView()->currentIndex(), 0);

    session.setLoginState(LoginSession::Authenticating);
    // With its window gone, the progress object still takes status steps and a cancel still resets
    // the session.
    progress.disposeWindow();
    EXPECT_EQ(progress.window(), nullptr);
    progress.incrementStatus(QStringLiteral("Starting Orvo VideoChat...")); // nothing to show it in
    progress.cancel();
    EXPECT_EQ(session.loginState(), LoginSession::NoSession);
}

TEST_F(LoginWindowTest, TheSavedPasswordFollowsTheChosenName) {
    // Needs a real keyring, so it is skipped when no secrets service answers on the session bus.
    if (!secretServiceRunning()) GTEST_SKIP() << "no org.freedesktop.secrets on the session bus";
    auto keyChain = KeyChain::defaultKeyChain();
    ASSERT_TRUE(keyChain);
    // Names are built from the process ID so parallel runs don't share keyring items.
    const QString saved = QStringLiteral("saved%1").arg(QCoreApplication::applicationPid() % 100000);
    const QString other = QStringLiteral("other%1").arg(QCoreApplication::applicationPid() % 100000);
    // Cleared first, and the other name made the last login, so opening finds no password to fill.
    keychainwaits::remove(*keyChain, LoginWindowController::kKeyChainService, saved);
    UserDefaults::standardUserDefaults().setString(other, QStringLiteral("lastLoginID"));

    LoginWindowController *c = open();
    waitForPasswordFill(c);
    EXPECT_TRUE(c->passwordField()->text().isEmpty());
    EXPECT_FALSE(c->savePasswordCheckbox()->isChecked());

    type(c, saved, QStringLiteral("kept pw"));
    c->savePasswordCheckbox()->setChecked(true);
    c->login();
    // A login with the box checked stores the password under the typed name.
    EXPECT_EQ(keychainwaits::lookup(*keyChain, LoginWindowController::kKeyChainService, saved),
              QStringLiteral("kept pw"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return c->tabView()->currentIndex() == 0; }, 30000));

    c->loginNameCombo()->setEditText(other);
    // Switching to a name with no item empties the field and unchecks the box; switching back
    // fills both.
    c->changeAccount();
    waitForPasswordFill(c);
    EXPECT_TRUE(c->passwordField()->text().isEmpty());
    EXPECT_FALSE(c->savePasswordCheckbox()->isChecked());
    c->loginNameCombo()->setEditText(saved);
    c->changeAccount();
    waitForPasswordFill(c);
    EXPECT_EQ(c->passwordField()->text(), QStringLiteral("kept pw"));
    EXPECT_TRUE(c->savePasswordCheckbox()->isChecked());

    // A password typed while the keyring is still answering stays as typed.
    c->setupPasswordProc();
    c->passwordField()->clear();
    QTest::keyClicks(c->passwordField(), QStringLiteral("typed"));
    waitForPasswordFill(c);
    EXPECT_EQ(c->passwordField()->text(), QStringLiteral("typed"));

    // Unchecked, the next login removes the item.
    c->savePasswordCheckbox()->setChecked(false);
    // Unchecked, a login removes the name's stored item.
    c->login();
    EXPECT_EQ(keychainwaits::lookup(*keyChain, LoginWindowController::kKeyChainService, saved), QString());
}

TEST_F(LoginWindowTest, AutoLoginHappensOncePerRun) {
    // Auto-login is on for the last login name; the password is stored only when a keyring runs.
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("AutoLogin"));
    const QString name = QStringLiteral("auto%1").arg(QCoreApplication::applicationPid() % 100000);
    UserDefaults::standardUserDefaults().setString(name, QStringLiteral("lastLoginID"));
    const bool keyring = secretServiceRunning();
    if (keyring)
        keychainwaits::set(*KeyChain::defaultKeyChain(), QStringLiteral("pw"),
                           LoginWindowController::kKeyChainService, name);

    LoginWindowController *c = open();
    // Opening marks auto-login pending and sets the static attempted flag at once.
    EXPECT_TRUE(c->isAutoLoginPending());
    EXPECT_TRUE(LoginWindowController::autoLoginAttempted());
    if (keyring) {
        // With a password on hand the window logs in by itself: one request to the authentication
        // script, then back to the form on refusal.
        ASSERT_TRUE(web.waitForRequests(1));
        EXPECT_EQ(web.requests()[0].path, "/videochat9/authenticateUser.asp");
        ASSERT_TRUE(QTest::qWaitFor([&] { return c->tabView()->currentIndex() == 0; }, 30000));
        keychainwaits::remove(*KeyChain::defaultKeyChain(), LoginWindowController::kKeyChainService, name);
    }

    // After a logout the fresh window does not log in by itself.
    LoginWindowController::dispose();
    QTest::qWait(10);
    c = open();
    // The static flag stays set, so a reopened window does not log in again; after 300 ms the
    // request count is unchanged.
    EXPECT_FALSE(c->isAutoLoginPending());
    QTest::qWait(300);
    EXPECT_EQ(web.requests().size(), keyring ? 1 : 0);
}

// A keyring that never answers (a fresh process on a bus that stays silent) leaves the window usable:
// the member types the password and logs in.
TEST_F(LoginWindowTest, ASilentKeyringNeverHoldsUpTheWindow) {
    // The threadsafe style runs the child as a fresh process, so its session bus address and
    // keyring state are its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            QTemporaryDir dir;
            QLocalServer silent;
            const bool listening = dir.isValid() && silent.listen(dir.filePath(QStringLiteral("bus")));
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + QFile::encodeName(silent.fullServerName()));
            UserDefaults::standardUserDefaults().setString(QStringLiteral("alice"),
                                                           QStringLiteral("lastLoginID"));
            LoginWindowController *c = open();
            QTest::qWait(300); // past the fill's timer: the keyring has been asked
            const bool asking = c->isPasswordFillPending();
            QElapsedTimer clock;
            clock.start();
            QTest::keyClicks(c->passwordField(), QStringLiteral("typed"));
            c->savePasswordCheckbox()->setChecked(true);
            c->login();
            // A wait on the keyring would hold the window for the bus's 25 s time-out; a busy machine
            // takes a few seconds at most.
            const bool quick = clock.elapsed() < 10000;
            const bool sent = web.waitForRequests(1);
            std::exit(listening && asking && quick && sent ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(LoginWindowTest, Screenshot) {
    // One recent login, also the last, so the window opens with that name filled in.
    QVariantList recent{QVariantMap{{QStringLiteral("name"), QStringLiteral("alice")},
                                    {QStringLiteral("lastAccessed"), QDateTime::currentDateTimeUtc()}}};
    UserDefaults::standardUserDefaults().setObject(recent, QStringLiteral("recentLogins"));
    UserDefaults::standardUserDefaults().setString(QStringLiteral("alice"), QStringLiteral("lastLoginID"));
    LoginWindowController *c = open();
    waitForPasswordFill(c);
    QString dir = qEnvironmentVariable("ORVO_SCREENSHOT_DIR");
    // Saved under the build directory unless ORVO_SCREENSHOT_DIR names another place.
    if (dir.isEmpty()) dir = QStringLiteral(ORVO_BINARY_DIR) + QStringLiteral("/screenshots");
    ASSERT_TRUE(QDir().mkpath(dir));
    const QImage shot = c->window()->grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/LoginWindow.png")));
}
