/*
 * Tests the general preferences pane, first through its static checks and conversions with no
 * window, then through panes built on the shared pane fixture. check() is fed one edited input at
 * a time to pin down the order and limits of its refusals. typedHomeDirectory, updateControls and
 * updateInterval are checked as pure mappings in both directions. The fixture tests build a pane
 * with makePane, which runs setupPreferenceData before any control is read, then validate and save
 * it and inspect the session, the stored defaults and the callbacks. The keyring test uses the
 * desktop Secret Service and skips itself when none is running.
 */
#include "setup/GeneralPrefsPanel.h"
#include "application/UpdateChecker.h"
#include "setup/PaneFixture.h"
#include "support/KeyChainWaits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

using Input = GeneralPrefsPanel::Input;

// The exact titles of the display-name and email refusals, which both the check table and the
// sheet test compare against.
const QString kDisplayNameTitle = QStringLiteral("Invalid display name");
const QString kEmailTitle = QStringLiteral("Invalid email address");

class GeneralPane : public PaneFixture {
protected:
    UpdateChecker updater{defaults};
    // What the "use current" button picks up; it stays empty unless a test sets it.
    std::optional<QVariantMap> directoryInUse;
    // Counts calls to the display-name callback. A save makes that call only when the name was
    // edited, which the tests see as 1 after a change and 0 without one.
    int displayNameChanges = 0;

    // The URL collaborator only appends its key to a fixed prefix, and there is no keychain unless
    // a test passes one. setupPreferenceData runs here, so every test reads controls already
    // filled from the current state.
    std::unique_ptr<GeneralPrefsPanel> makePane(std::optional<KeyChain> keyChain = std::nullopt) {
        auto pane = std::make_unique<GeneralPrefsPanel>(GeneralPrefsPanel::Collaborators{
            services(), updater, keyChain, [this] { return directoryInUse; },
            [](const QString &key) { return QStringLiteral("https://example.invalid/") + key; },
            [this] { ++displayNameChanges; }});
        pane->setupPreferenceData();
        return pane;
    }
    // Gives the session a full account. Its password is what the current-password field must
    // match, and its home directory's description is what the home field shows.
    void logInAsAlice() {
        logIn();
        session.setDisplayName(QStringLiteral("Alice"));
        session.setEmailAddress(QStringLiteral("alice@example.org"));
        session.setPassword(QStringLiteral("old-secret"));
        session.setHomeDirectory(
            QVariantMap{{"ip_address", "10.0.0.1"}, {"port", 2040}, {"description", "East"}});
    }
    static void type(GeneralPrefsPanel &pane, const char *field, const QString &text) {
        control<QLineEdit>(pane, field)->setText(text);
    }
};

// A baseline that passes every check: a short name, a five-character address (the shortest that
// passes) and everything else empty, so no password change is asked for.
Input valid() {
    return {QStringLiteral("Alice"),
            QStringLiteral("a@b.c"),
            QString(),
            QString(),
            QString(),
            QString(),
            QString()};
}

} // namespace

// Each boundary is tested on both sides: 20 and 21 characters for the name, 4 and 101 for the
// address ("a@b." plus 97 characters), 40 and 41 for the comment, and 106 and 107 for the home
// directory. A wrong current password only matters when a new one is given.
TEST(GeneralPaneChecks, RunInOrderAndStopAtTheFirstFailure) {
    // 107 characters, one past the longest home directory the table accepts.
    const QString longHome = QString(107, QLatin1Char('h'));
    const struct {
        const char *what;
        std::function<void(Input &)> edit;
        QString title; // empty: passes
        const char *messageHas;
    } cases[] = {
        {"valid", [](Input &) {}, {}, ""},
        {"20-character name", [](Input &in) { in.displayName = QString(20, 'n'); }, {}, ""},
        {"21-character name", [](Input &in) { in.displayName = QString(21, 'n'); }, kDisplayNameTitle,
         "out of range"},
        {"empty name, bad address too",
         [](Input &in) {
             // The name is checked first, so with both fields wrong the refusal is about the name.
             in.displayName.clear();
             in.emailAddress = "x";
         },
         kDisplayNameTitle, "not entered a display name"},
        {"four-character address", [](Input &in) { in.emailAddress = "a@bc"; }, kEmailTitle, "5 and 100"},
        {"101-character address", [](Input &in) { in.emailAddress = "a@b." + QString(97, 'c'); }, kEmailTitle,
         "5 and 100"},
        {"no dot after @", [](Input &in) { in.emailAddress = "ab@cd"; }, kEmailTitle,
         "formatted incorrectly"},
        {"nothing before @", [](Input &in) { in.emailAddress = "@b.cd"; }, kEmailTitle,
         "formatted incorrectly"},
        {"nothing after @", [](Input &in) { in.emailAddress = "abcd@"; }, kEmailTitle,
         "formatted incorrectly"},
        {"two @", [](Input &in) { in.emailAddress = "a@b@c.d"; }, kEmailTitle, "formatted incorrectly"},
        {"40-character comment", [](Input &in) { in.directoryComment = QString(40, 'c'); }, {}, ""},
        {"41-character comment", [](Input &in) { in.directoryComment = QString(41, 'c'); },
         "Invalid directory comment", "40 characters or less"},
        {"106-character home", [](Input &in) { in.homeDirectory = QString(106, 'h'); }, {}, ""},
        {"107-character home", [longHome](Input &in) { in.homeDirectory = longHome; },
         "Invalid home directory", "100"},
        {"no new password, wrong current one", [](Input &in) { in.currentPassword = "wrong"; }, {}, ""},
        {"new password, wrong current one",
         [](Input &in) {
             // Case matters: "Old" is not the stored "old", so the change is refused.
             in.newPassword = in.confirmPassword = "new";
             in.currentPassword = "Old";
         },
         "Incorrect password", "incorrect"},
        {"new password, other confirmation",
         [](Input &in) {
             in.currentPassword = "old";
             in.newPassword = "new";
             // The confirmation is compared exactly, so "New" against "new" is refused.
             in.confirmPassword = "New";
         },
         "New passwords do not match", "confirmation"},
        {"new password confirmed",
         [](Input &in) {
             in.currentPassword = "old";
             in.newPassword = in.confirmPassword = "new";
         },
         {},
         ""},
    };
    // Every case starts from the baseline and is checked against the stored password "old", so
    // each row tests one edit on its own.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Input in = valid();
        c.edit(in);
        const auto refusal = GeneralPrefsPanel::check(in, QStringLiteral("old"));
        if (c.title.isEmpty()) {
            // The streamed title is only built when the expectation fails, that is when a refusal
            // exists, so the dereference is never reached for a passing case.
            EXPECT_FALSE(refusal) << refusal->title.toStdString();
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(refusal->title, c.title);
            EXPECT_TRUE(refusal->message.contains(QLatin1String(c.messageHas)))
                << refusal->message.toStdString();
        }
    }
}

TEST(GeneralPaneChecks, TypedHomeDirectoriesAndUpdateIntervals) {
    // Host and port become a map with a fixed description. The rejected texts show that exactly
    // one colon and a non-empty host are needed, and that ports 0 and 65536 are refused.
    const auto typed = GeneralPrefsPanel::typedHomeDirectory(QStringLiteral("10.0.0.5:2040"));
    ASSERT_TRUE(typed);
    EXPECT_EQ(*typed,
              (QVariantMap{{"ip_address", "10.0.0.5"}, {"port", 2040}, {"description", "Home Directory"}}));
    for (const char *text :
         {"10.0.0.5:2040:1", "10.0.0.5", "10.0.0.5:x", "10.0.0.5:0", "10.0.0.5:65536", ":2040", "East"})
        EXPECT_FALSE(GeneralPrefsPanel::typedHomeDirectory(QLatin1String(text))) << text;

    // With nothing stored, checking is on with item 0 and saves as a day (86400 s), while a stored
    // 0 turns checking off. A week and 30 days select items 1 and 2. An interval not on the list,
    // such as 3600, shows item 0 and so saves back as a day.
    const struct {
        std::optional<int> stored;
        bool on;
        int item;
        int saved;
    } intervals[] = {{std::nullopt, true, 0, 86400}, {0, false, 0, 0},       {2592000, true, 2, 2592000},
                     {604800, true, 1, 604800},      {3600, true, 0, 86400}, {86400, true, 0, 86400}};
    for (const auto &c : intervals) {
        SCOPED_TRACE(c.stored.value_or(-1));
        // Each row is checked both ways: the stored value to the controls, then the controls back
        // to the value a save writes.
        EXPECT_EQ(GeneralPrefsPanel::updateControls(c.stored), std::make_pair(c.on, c.item));
        EXPECT_EQ(GeneralPrefsPanel::updateInterval(c.on, c.item), c.saved);
    }
}

TEST_F(GeneralPane, OutsideASessionOnlyTheGlobalSettingsWork) {
    // With 0 stored, the updates box must come up unticked.
    defaults.setInteger(0, UpdateChecker::kCheckIntervalKey);
    auto pane = makePane();
    for (const char *name : {"displayNameField", "emailAddressField", "homeDirectoryField",
                             "newPasswordField", "awayDelayField"})
        EXPECT_FALSE(control<QLineEdit>(*pane, name)->isEnabled()) << name;
    EXPECT_FALSE(control<QCheckBox>(*pane, "updatesCheckbox")->isChecked());
    EXPECT_TRUE(control<QCheckBox>(*pane, "autoLoginCheckbox")->isEnabled());

    // The session begins while the window is open: the pane stays inert and writes no account data.
    logIn();
    EXPECT_TRUE(pane->validatePreferenceData());
    control<QCheckBox>(*pane, "autoLoginCheckbox")->setChecked(true);
    control<QCheckBox>(*pane, "updatesCheckbox")->setChecked(true);
    control<QComboBox>(*pane, "updateIntervalPopUp")->setCurrentIndex(1);
    pane->savePreferenceData();
    // The global keys are written, but the per-user away delay and the session's name are not,
    // because the pane was set up before the session began.
    EXPECT_EQ(stored(GeneralPrefsPanel::kAutoLoginKey), "<true/>");
    // Item 1 of the interval pop-up saves 604800 s, a week.
    EXPECT_EQ(stored(UpdateChecker::kCheckIntervalKey), "<integer>604800</integer>");
    EXPECT_EQ(stored(key(userkeys::autoAwayDelay)), "");
    EXPECT_TRUE(session.displayName().isEmpty());
    EXPECT_EQ(displayNameChanges, 0);
}

TEST_F(GeneralPane, FillsFromTheSessionAndSavesIntoIt) {
    logInAsAlice();
    // A stored list font size and row height make the pane tick large fonts; in the next test,
    // with neither stored, the box stays unticked.
    defaults.setDouble(13.0, key(userkeys::listViewFontSize));
    defaults.setDouble(20.0, key(userkeys::listViewRowHeight));
    auto pane = makePane();
    // The login name comes from logIn, the home field shows the directory's description, and the
    // away delay shows 30 with nothing stored.
    EXPECT_EQ(control<QLineEdit>(*pane, "loginNameField")->text(), "alice");
    EXPECT_EQ(control<QLineEdit>(*pane, "homeDirectoryField")->text(), "East");
    EXPECT_EQ(control<QLineEdit>(*pane, "awayDelayField")->text(), "30");
    EXPECT_TRUE(control<QCheckBox>(*pane, "largeFontsCheckbox")->isChecked());

    type(*pane, "displayNameField", QStringLiteral("Alicia"));
    // Typed as address:port and parsed as typedHomeDirectory does, so the saved directory has port
    // 2041.
    type(*pane, "homeDirectoryField", QStringLiteral("10.0.0.5:2041"));
    type(*pane, "awayDelayField", QStringLiteral("12"));
    control<QCheckBox>(*pane, "autoAwayCheckbox")->setChecked(true);
    control<QCheckBox>(*pane, "largeFontsCheckbox")->setChecked(false);
    ASSERT_TRUE(pane->validatePreferenceData());
    pane->savePreferenceData();

    EXPECT_EQ(session.displayName(), "Alicia");
    EXPECT_EQ(displayNameChanges, 1);
    EXPECT_EQ(session.homeDirectory()->value("port"), 2041);
    // The password fields stayed empty, so the session password is unchanged.
    EXPECT_EQ(session.password(), "old-secret");
    EXPECT_EQ(stored(key(userkeys::autoAwayEnabled)), "<true/>");
    EXPECT_EQ(stored(key(userkeys::autoAwayDelay)), "<integer>12</integer>");
    // Large fonts off: the list keys go, and their registered values come back.
    EXPECT_EQ(stored(key(userkeys::listViewFontSize)), "");
    EXPECT_EQ(stored(key(userkeys::listViewRowHeight)), "");
}

TEST_F(GeneralPane, UseCurrentPicksTheDirectoryInUse) {
    logInAsAlice();
    directoryInUse = QVariantMap{{"ip_address", "10.0.0.9"}, {"port", 2050}, {"description", "West"}};
    auto pane = makePane();
    EXPECT_FALSE(control<QCheckBox>(*pane, "largeFontsCheckbox")->isChecked());
    // The button copies the directory in use: the field shows its description, and a save stores
    // the whole map.
    control<QPushButton>(*pane, "useCurrentButton")->click();
    EXPECT_EQ(control<QLineEdit>(*pane, "homeDirectoryField")->text(), "West");
    pane->savePreferenceData();
    EXPECT_EQ(session.homeDirectory(), directoryInUse);
    // The name was not edited, so the callback is not called.
    EXPECT_EQ(displayNameChanges, 0);
}

TEST_F(GeneralPane, ARefusalShowsItsSheetOverTheWindow) {
    logInAsAlice();
    auto pane = makePane();
    pane->paneView()->show();
    type(*pane, "displayNameField", QString());
    EXPECT_FALSE(pane->validatePreferenceData());
    // The refusal appears as a QMessageBox child of the pane's view, with the title as its text
    // and the reason as informative text.
    QMessageBox *sheet = pane->paneView()->findChild<QMessageBox *>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->text(), kDisplayNameTitle);
    EXPECT_TRUE(sheet->informativeText().contains("between 1 and 20"));
}

namespace {
bool keyringRunning() {
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    // interface() can be null when there is no session bus, which counts as no keyring.
    return bus && bus->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}
} // namespace

TEST_F(GeneralPane, ANewPasswordReplacesTheKeyringItemAndCreatesNone) {
    if (!keyringRunning()) GTEST_SKIP() << "no keyring on the session bus";
    const auto keyChain = KeyChain::defaultKeyChain();
    ASSERT_TRUE(keyChain);
    const QString service = GeneralPrefsPanel::kKeyChainService;
    // Two rounds: one with an existing item for the account and one with none.
    for (const bool hadItem : {true, false}) {
        SCOPED_TRACE(hadItem ? "an item" : "no item");
        logInAsAlice();
        // Each round uses its own account, so neither round sees the other's item.
        session.setUserName(hadItem ? QStringLiteral("pane-alice") : QStringLiteral("pane-nobody"));
        // Clears any item left from an earlier run, so the round starts from the state it names.
        ASSERT_EQ(keychainwaits::remove(*keyChain, service, session.userName()), true);
        if (hadItem) {
            // secret-tool reads the secret from standard input, and closing the write channel ends
            // that input so the tool can store the item and exit.
            QProcess tool;
            tool.start(QStringLiteral("secret-tool"),
                       {"store", "--label=other", "service", service, "account", session.userName()});
            tool.write("old-secret");
            tool.closeWriteChannel();
            ASSERT_TRUE(tool.waitForFinished(60000) && tool.exitCode() == 0);
        }
        auto pane = makePane(keyChain);
        type(*pane, "currentPasswordField", QStringLiteral("old-secret"));
        type(*pane, "newPasswordField", QStringLiteral("new-secret"));
        type(*pane, "confirmPasswordField", QStringLiteral("new-secret"));
        ASSERT_TRUE(pane->validatePreferenceData());
        pane->savePreferenceData();
        EXPECT_EQ(session.password(), "new-secret");
        pane.reset(); // the window lets its panes go at once
        // The pane asks the keyring what it holds, and stores only when it holds a password.
        if (hadItem) {
            // The keyring is updated asynchronously, so the lookup is retried for up to 30 s.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return keychainwaits::lookup(*keyChain, service, session.userName()) == "new-secret"; },
                30000));
        } else {
            // The second lookup is asked after the pane had its answer, so after any store it made.
            EXPECT_EQ(keychainwaits::lookup(*keyChain, service, session.userName()), QString());
            EXPECT_EQ(keychainwaits::lookup(*keyChain, service, session.userName()), QString());
        }
    }
}
