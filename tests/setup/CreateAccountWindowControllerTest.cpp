/*
 * Tests the account-creation assistant on two layers. The pure checks for field limits, home
 * directory choice, the recent login list and old preference indices run as plain tables. The
 * wizard controller is then driven panel by panel against fake server callbacks. The fixture's
 * callbacks record each name check and each account creation and move the LoginSession into the
 * state the controller waits on. completeTask then answers as the server would. Widgets are found
 * by object name, and alert sheets are closed by hand.
 */
#include "setup/CreateAccountWindowController.h"

#include "media/FakeCamera.h"
#include "media/VideoDigitizer.h"
#include "media/windows/StillVideoView.h"
#include "platform/PreviousVersionPreferences.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"
#include "setup/CreateAccountChecks.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QWizard>
#include <gtest/gtest.h>

namespace {

using Checks = CreateAccountChecks;

// Builds count copies of c, for probing lengths just at and just past a limit.
QString repeat(char c, int count) {
    return QString(count, QLatin1Char(c));
}

// The title of the first check a login panel fails, or "" when it passes.
QString loginProblem(const QString &name, const QString &password, const QString &confirmation,
                     const QString &email) {
    const auto problem = Checks::checkLogin({name, password, confirmation, email});
    // Title and message are joined, so the email cases can match on a prefix reaching into the
    // message and tell a bad form from a bad length.
    return problem ? problem->title + QStringLiteral(": ") + problem->message : QString();
}

} // namespace

TEST(CreateAccountChecks, TheLoginPanelChecksInOrderAtItsBoundaries) {
    const QString ok = QStringLiteral("pass1");
    const QString mail = QStringLiteral("a@b.org");
    // An empty title means the panel passes; otherwise the problem seen must start with it. Names
    // pass at 4 and 16 characters but fail at 3 and 17. Ninety-three a's plus "@b.org" make 99
    // characters and pass, while 95 make 101 and fail.
    const struct {
        QString name, password, confirmation, email;
        const char *title;
    } cases[] = {
        {"abc", ok, ok, mail, "Invalid login name"},
        {"abcd", ok, ok, mail, ""},
        {repeat('a', 16), ok, ok, mail, ""},
        {repeat('a', 17), ok, ok, mail, "Invalid login name"},
        // The mismatch is reported before the range.
        {"abcd", "abc", "abd", mail, "Passwords do not match"},
        {"abcd", "abc", "abc", mail, "Invalid password"},
        {"abcd", repeat('p', 20), repeat('p', 20), mail, ""},
        {"abcd", repeat('p', 21), repeat('p', 21), mail, "Invalid password"},
        // The form is checked before the range.
        {"abcd", ok, ok, "a@b", "Invalid email address: The email address you have entered is formatted"},
        {"abcd", ok, ok, "@b.org", "Invalid email address: The email address you have entered is formatted"},
        {"abcd", ok, ok, "a@b@c.org",
         "Invalid email address: The email address you have entered is formatted"},
        {"abcd", ok, ok, "a@.", "Invalid email address: The email address you have entered is out of "},
        {"abcd", ok, ok, repeat('a', 93) + "@b.org", ""},
        {"abcd", ok, ok, repeat('a', 95) + "@b.org",
         "Invalid email address: The email address you have entered is out of "},
    };
    for (const auto &c : cases) {
        const QString seen = loginProblem(c.name, c.password, c.confirmation, c.email);
        const QLatin1String expected(c.title);
        // Matching by prefix keeps the long messages out of the table.
        EXPECT_TRUE(expected.isEmpty() ? seen.isEmpty() : seen.startsWith(expected))
            << c.name.toStdString() << " / " << c.email.toStdString() << ": " << seen.toStdString();
    }
}

TEST(CreateAccountChecks, ListingAndProfileLimits) {
    EXPECT_EQ(Checks::checkListing({"", "", ""})->title, "Invalid display name");
    EXPECT_EQ(Checks::checkListing({repeat('d', 21), "", ""})->title, "Invalid display name");
    // An empty name is called empty, a long one out of range.
    EXPECT_TRUE(
        Checks::checkListing({"", "", ""})->message.startsWith("You have not entered a display name."));
    EXPECT_TRUE(Checks::checkListing({repeat('d', 21), "", ""})->message.contains("out of range"));
    // A display name of 20, a location of 75 and a comment of 40 characters pass together. One
    // more character in any field fails with that field's title.
    EXPECT_FALSE(Checks::checkListing({repeat('d', 20), repeat('l', 75), repeat('c', 40)}));
    EXPECT_EQ(Checks::checkListing({"Dee", repeat('l', 76), ""})->title, "Invalid location");
    EXPECT_EQ(Checks::checkListing({"Dee", "", repeat('c', 41)})->title, "Invalid directory comment");
    EXPECT_FALSE(Checks::checkProfile(repeat('h', 1024), repeat('c', 2000)));
    EXPECT_EQ(Checks::checkProfile(repeat('h', 1025), "")->title, "Invalid hyperlink");
    EXPECT_EQ(Checks::checkProfile("", repeat('c', 2001))->title, "Invalid profile comment");
}

TEST(CreateAccountChecks, HomeDirectoriesRecentNamesAndOldCodes) {
    const QString a = QStringLiteral("a.example"), b = QStringLiteral("b.example");
    const struct {
        int tag;
        QString host;
        int port;
    } homes[] = {{0, a, 2010}, {1, a, 2012}, {2, a, 2040}, {3, a, 2036},
                 {4, b, 2012}, {5, a, 2024}, {9, a, 2010}};
    for (const auto &h : homes) {
        const auto home = Checks::homeDirectory(h.tag, a, b);
        EXPECT_EQ(home.host, h.host) << h.tag;
        EXPECT_EQ(home.port, h.port) << h.tag;
    }
    // Hosts given with a port (a stand-in's one directory server): every choice on it is at that port; an
    // IPv6 address's own colons are no port.
    const QString standIn = QStringLiteral("127.0.0.1:4567"), v6 = QStringLiteral("[::1]");
    // When the first host carries its own port, every tag on that host gets that port, and the
    // host comes back without it.
    for (const int tag : {0, 1, 2, 3, 5, 9}) {
        EXPECT_EQ(Checks::homeDirectory(tag, standIn, b).host, "127.0.0.1") << tag;
        EXPECT_EQ(Checks::homeDirectory(tag, standIn, b).port, 4567) << tag;
    }
    // For a bracketed IPv6 host, a port after the closing bracket is split off. A bare "[::1]"
    // keeps tag 4's usual 2012.
    EXPECT_EQ(Checks::homeDirectory(4, a, QStringLiteral("[::1]:4568")).host, v6);
    EXPECT_EQ(Checks::homeDirectory(4, a, QStringLiteral("[::1]:4568")).port, 4568);
    EXPECT_EQ(Checks::homeDirectory(4, a, v6).host, v6);
    EXPECT_EQ(Checks::homeDirectory(4, a, v6).port, 2012);
    QStringList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("name%1").arg(i);
    // Ten names plus a new one drop the oldest, name0, and append the new name last, so the list
    // stays at ten.
    const QStringList recent = Checks::recentLoginIDs(ten, QStringLiteral("newest"));
    EXPECT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first(), "name1");
    EXPECT_EQ(recent.last(), "newest");
    EXPECT_EQ(Checks::recentLoginIDs({}, QStringLiteral("one")), QStringList{"one"});

    // Index mapping traced: 184 becomes 1, 185 becomes 184, 1 becomes 0 and 2 stays 2. Gender 0
    // becomes 1, 1 becomes 2, and 2 has no counterpart.
    EXPECT_EQ(Checks::upgradedCountryIndex(184), 1);
    EXPECT_EQ(Checks::upgradedCountryIndex(185), 184);
    EXPECT_EQ(Checks::upgradedCountryIndex(1), 0);
    EXPECT_EQ(Checks::upgradedCountryIndex(2), 2);
    EXPECT_EQ(Checks::upgradedGenderIndex(0), 1);
    EXPECT_EQ(Checks::upgradedGenderIndex(1), 2);
    EXPECT_EQ(Checks::upgradedGenderIndex(2), std::nullopt);
}

namespace {

class CreateAccountTest : public ::testing::Test {
protected:
    // Only the login-ID keys are cleared, since finishing writes them and the first wizard test
    // checks them.
    void SetUp() override {
        defaults.removeObject(QStringLiteral("recentLoginIDs"));
        defaults.removeObject(QStringLiteral("lastLoginID"));
    }
    CreateAccountWindowController::Collaborators collaborators() {
        // The name-check and creation callbacks record their argument and set the session state
        // the controller then waits on. The login-window callback only counts its calls.
        return {defaults,
                nullptr,
                [this] { return &session; },
                [this](const QString &name) {
                    checked << name;
                    session.setLoginState(LoginSession::CheckingName);
                },
                [this](const CreateAccountWindowController::NewUser &user) {
                    created << user;
                    session.setLoginState(LoginSession::CreatingAccount);
                },
                [this] { ++loginShown; },
                nullptr,
                dir.filePath("old.plist"),
                startCamera,
                QStringLiteral("first.example"),
                QStringLiteral("second.example")};
    }
    // Searches the whole wizard by object name and records a failure naming the field when nothing
    // matches.
    template <typename T> T *field(const char *name) {
        auto *widget = controller().wizard()->findChild<T *>(QLatin1String(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void fillLoginPanel(const QString &name) {
        field<QLineEdit>("loginNameTextField")->setText(name);
        field<QLineEdit>("passwordTextField")->setText("secret1");
        field<QLineEdit>("confirmPasswordTextField")->setText("secret1");
        field<QLineEdit>("emailAddressTextField")->setText("new@example.org");
    }
    // Closes the alert sheet a failed check opened and answers its title.
    QString takeSheet() {
        QString title;
        for (QMessageBox *box : controller().wizard()->findChildren<QMessageBox *>())
            if (box->isVisible()) {
                title = box->text();
                // done(0) closes each visible box. With several visible, the last one's text is
                // returned.
                box->done(0);
            }
        return title;
    }
    bool statusShown() {
        const QDialog *sheet = controller().statusPanel();
        return sheet && sheet->isVisible();
    }
    // Built on first use, so a test can set fixture state such as startCamera or the old
    // preferences file before the controller exists.
    CreateAccountWindowController &controller() {
        if (!controller_) controller_ = std::make_unique<CreateAccountWindowController>(collaborators());
        return *controller_;
    }
    // From the login panel to the photo panel, the name check answered yes.
    void walkToPhoto() {
        fillLoginPanel("newbie");
        controller().next();
        // Answering the name check moves on to the home directory panel.
        controller().completeTask(true);
        controller().next(); // home directory
        field<QLineEdit>("displayNameTextField")->setText("New Bie");
        controller().next(); // listing
        controller().next(); // profile details
        controller().next(); // interests
        ASSERT_EQ(controller().currentPanel(), CreateAccountWindowController::PhotoPanel);
    }

    QTemporaryDir dir;
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    LoginSession session;
    QStringList checked;
    QList<CreateAccountWindowController::NewUser> created;
    int loginShown = 0;
    // Stays empty except in the camera test, which installs a starter.
    std::function<std::shared_ptr<VideoDigitizer>()> startCamera;
    std::unique_ptr<CreateAccountWindowController> controller_;
};

} // namespace

TEST_F(CreateAccountTest, ThePanelsGoFromTheNameCheckToTheAccountAndFinish) {
    controller().showWindow();
    EXPECT_EQ(controller().currentPanel(), CreateAccountWindowController::LoginPanel);
    // "ab" is below the 4-character minimum, so next() raises an alert and never reaches the
    // name-check callback.
    fillLoginPanel("ab");
    controller().next();
    EXPECT_TRUE(takeSheet().startsWith("Invalid login name"));
    EXPECT_TRUE(checked.isEmpty());

    fillLoginPanel("newbie");
    controller().next();
    EXPECT_EQ(checked, QStringList{"newbie"});
    // A status sheet stays up while the server check runs. Answering yes closes it, returns the
    // session to NoSession and advances.
    EXPECT_TRUE(statusShown());
    controller().completeTask(true);
    EXPECT_EQ(session.loginState(), LoginSession::NoSession);
    EXPECT_FALSE(statusShown());
    EXPECT_EQ(controller().currentPanel(), CreateAccountWindowController::HomeDirectoryPanel);
    field<QAbstractButton>("homeDirectoryButton5")->click(); // tag 4: the second host
    controller().next();

    // A country and a 70-character state make too long a location, though the state alone would fit.
    field<QLineEdit>("displayNameTextField")->setText("New Bie");
    field<QComboBox>("countryPopUpButton")->setCurrentIndex(3);
    field<QLineEdit>("stateTextField")->setText(repeat('s', 70));
    controller().next();
    EXPECT_TRUE(takeSheet().startsWith("Invalid location"));
    EXPECT_EQ(controller().currentPanel(), CreateAccountWindowController::ListingPanel);
    field<QLineEdit>("stateTextField")->setText("Bavaria");
    controller().next();
    field<QComboBox>("agePopUpButton")->setCurrentIndex(2);
    field<QTextEdit>("profileCommentTextView")->setPlainText("Hi there");
    controller().next();
    controller().previous(); // back and forth keeps what was typed
    EXPECT_EQ(controller().currentPanel(), CreateAccountWindowController::ProfilePanel);
    controller().next();
    controller().next(); // interests
    EXPECT_EQ(controller().currentPanel(), CreateAccountWindowController::PhotoPanel);

    // On the photo panel, next() hands the account to the creation callback. Button 5 picked tag
    // 4, the second host at port 2012, and the profile is put on the session.
    controller().next();
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].loginName, "newbie");
    EXPECT_EQ(created[0].homeDirectoryAddress, "second.example");
    EXPECT_EQ(created[0].homeDirectoryPortNumber, 2012);
    EXPECT_EQ(created[0].existingUserID, std::nullopt);
    ASSERT_TRUE(session.profile());
    EXPECT_EQ(session.profile()->value("age"), 2);
    EXPECT_EQ(session.profile()->value("profileComment"), "Hi there");
    EXPECT_TRUE(session.profile()->value("location").toString().endsWith(" - Bavaria"));
    // The well was never changed: no pictures go with the profile.
    EXPECT_FALSE(session.profile()->contains("largeImage"));
    EXPECT_FALSE(session.profile()->contains("smallImage"));
    // A status step is shown, then the creation step is answered, which leads to the finish panel.
    controller().incrementStatus("Creating Profile...");
    controller().completeTask(true);
    EXPECT_EQ(controller().currentPanel(), CreateAccountWindowController::FinishPanel);
    EXPECT_EQ(field<QLabel>("loginNameTextField2")->text(), "newbie");

    QVariantList ten;
    for (int i = 0; i < 10; ++i)
        ten << QStringLiteral("name%1").arg(i);
    // With ten names stored, Finish drops name0 and adds newbie last, keeping ten.
    defaults.setObject(ten, QStringLiteral("recentLoginIDs"));
    controller().next(); // Finish
    EXPECT_FALSE(controller().wizard()->isVisible());
    EXPECT_EQ(defaults.stringForKey("lastLoginID"), "newbie");
    const QVariantList recent = defaults.arrayForKey("recentLoginIDs");
    ASSERT_EQ(recent.size(), 10);
    EXPECT_EQ(recent.first().toString(), "name1");
    EXPECT_EQ(recent.last().toString(), "newbie");
    // Finishing brings back the login window once.
    EXPECT_EQ(loginShown, 1);
}

TEST_F(CreateAccountTest, ServerStepsAnswerOnlyInTheirStatesAndCancelAbandonsThem) {
    controller().showWindow();
    // Outside states 1 and 2 a completion changes nothing.
    controller().completeTask(true);
    EXPECT_EQ(controller().currentPanel(), CreateAccountWindowController::LoginPanel);
    // Authenticating is not one of the assistant's server states, so completing here leaves it as
    // it is.
    session.setLoginState(LoginSession::Authenticating);
    controller().completeTask(true);
    EXPECT_EQ(session.loginState(), LoginSession::Authenticating);
    session.setLoginState(LoginSession::NoSession);

    fillLoginPanel("newbie");
    controller().next();
    ASSERT_EQ(session.loginState(), LoginSession::CheckingName);
    // Cancel on the status sheet: back to state 0, so the late answer changes nothing.
    QDialog *sheet = controller().statusPanel();
    ASSERT_NE(sheet, nullptr);
    auto *cancel = sheet->findChild<QAbstractButton *>("statusCancelButton");
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    EXPECT_EQ(session.loginState(), LoginSession::NoSession);
    EXPECT_FALSE(statusShown());
    // The late answer arrives in NoSession and is ignored.
    controller().completeTask(true);
    EXPECT_EQ(controller().currentPanel(), CreateAccountWindowController::LoginPanel);
    // A refused name keeps the panel.
    controller().next();
    controller().completeTask(false);
    EXPECT_EQ(controller().currentPanel(), CreateAccountWindowController::LoginPanel);

    // Closing the window during a server step abandons it and brings back the login window.
    controller().next();
    ASSERT_EQ(session.loginState(), LoginSession::CheckingName);
    // reject() is what closing the wizard does.
    controller().wizard()->reject();
    EXPECT_EQ(session.loginState(), LoginSession::NoSession);
    EXPECT_EQ(loginShown, 1);
    // Shown again, it starts afresh.
    controller().showWindow();
    EXPECT_EQ(controller().currentPanel(), CreateAccountWindowController::LoginPanel);
    EXPECT_EQ(field<QLineEdit>("loginNameTextField")->text(), "");
}

TEST_F(CreateAccountTest, AChangedPhotoGoesWithTheProfileAtBothSizes) {
    controller().showWindow();
    ASSERT_NO_FATAL_FAILURE(walkToPhoto());
    auto *well = field<StillVideoView>("profileImageView");
    QImage picture(160, 120, QImage::Format_RGB32);
    picture.fill(QColor(30, 160, 90));
    // Marking the well as changed is what makes the images go with the profile. The first wizard
    // test shows none without it.
    well->setImage(picture);
    well->setHasChanged(true);
    const QVariantMap profile = controller().profileRecord();
    // Both encodings must be non-empty, at most 23999 bytes for the large one and 5999 for the
    // small one.
    EXPECT_LE(profile.value("largeImage").toByteArray().size(), 23999);
    EXPECT_GT(profile.value("largeImage").toByteArray().size(), 0);
    EXPECT_LE(profile.value("smallImage").toByteArray().size(), 5999);
    EXPECT_GT(profile.value("smallImage").toByteArray().size(), 0);
    // This walk set no state, so the location falls back to "No Entry".
    EXPECT_EQ(profile.value("location"), "No Entry");
    EXPECT_EQ(profile.value("enabled"), true);
}

// The assistant starts its camera when the photo panel shows (no session has started one), takes the
// picture with it, names it to the service, and lets it go when the window closes.
TEST_F(CreateAccountTest, TheAssistantHoldsItsCameraWhileItsWindowIsOpen) {
    defaults.setBool(true, QStringLiteral("videoCaptureEnabled"));
    auto counters = std::make_shared<FakeCamera::Counters>();
    FakeCamera *device = nullptr;
    std::weak_ptr<VideoDigitizer> held;
    int starts = 0;
    // Set before the first controller() call, because the fixture hands startCamera over when it
    // builds the controller. It counts its calls and builds a digitizer over a fake camera named
    // "Desk Camera" that gives a solid red 320x240 picture. held watches the digitizer without
    // keeping it alive, so its expiry shows when the assistant let go.
    startCamera = [&]() -> std::shared_ptr<VideoDigitizer> {
        ++starts;
        std::shared_ptr<VideoDigitizer> camera = VideoDigitizer::create(
            [&] {
                auto fake = std::make_unique<FakeCamera>(QSize(320, 240), counters);
                QImage red(320, 240, QImage::Format_ARGB32);
                red.fill(Qt::red);
                fake->setPicture(red);
                fake->cameraName = QStringLiteral("Desk Camera");
                device = fake.get();
                return fake;
            },
            defaults);
        if (camera) camera->configWithSize(VideoDigitizer::kDefaultSize, VideoDigitizer::Fill);
        held = camera;
        return camera;
    };
    controller().showWindow();
    // Showing the window starts no camera; reaching the photo panel starts exactly one.
    EXPECT_EQ(starts, 0);
    ASSERT_NO_FATAL_FAILURE(walkToPhoto());
    EXPECT_EQ(starts, 1);
    ASSERT_TRUE(device);
    EXPECT_EQ(counters->starts, 1);

    // One frame is queued and the idle timer run by hand, so the digitizer has a picture before
    // the snap.
    device->framesToGive = 1;
    held.lock()->idleTimer();
    auto *snap = field<QAbstractButton>("snapButton");
    ASSERT_TRUE(snap->isEnabled());
    snap->click();
    auto *well = field<StillVideoView>("profileImageView");
    EXPECT_TRUE(well->hasChanged());
    // The snapped picture is the fake camera's red.
    EXPECT_EQ(well->image().pixelColor(80, 60), QColor(Qt::red));
    controller().next();
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created.first().cameraName, "Desk Camera");
    EXPECT_TRUE(controller().profileRecord().contains("largeImage"));

    // Closing the window releases the digitizer: the weak pointer expires, the fake stops once,
    // and snap is disabled.
    controller().wizard()->reject();
    EXPECT_TRUE(held.expired());
    EXPECT_EQ(counters->stops, 1);
    EXPECT_FALSE(snap->isEnabled());
    EXPECT_EQ(loginShown, 1);
}

TEST_F(CreateAccountTest, AnEarlierAccountIsCarriedOverFromItsBinaryPreferences) {
    // The earlier account is written as XML and converted with plistutil into a binary property
    // list at the path the fixture gives the controller.
    const QString xml = dir.filePath("old.xml");
    QFile source(xml);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>serialNumber</key><integer>4242</integer>
<key>userEmailAddress</key><string>old@example.org</string>
<key>userName</key><string>Old Timer</string>
<key>userState</key><string>Ohio</string>
<key>userComment</key><string>back again</string>
<key>addToMailingList</key><false/>
<key>publishOnDirectory</key><false/>
<key>profileComment</key><string>from before</string>
<key>profileAge</key><integer>3</integer>
<key>profileSex</key><integer>0</integer>
<key>profileSpeed</key><integer>2</integer>
<key>userCountry</key><integer>185</integer>
<key>palList</key><array>
  <dict><key>serialNumber</key><integer>7</integer><key>name</key><string>Pal Seven</string></dict>
  <dict><key>serialNumber</key><integer>0</integer><key>name</key><string>No Number</string></dict>
  <dict><key>serialNumber</key><integer>8</integer><key>name</key><string></string></dict>
</array>
<key>userFilters</key><array>
  <dict><key>serialNumber</key><integer>9</integer><key>name</key><string>Pest</string></dict>
</array>
</dict></plist>
)");
    source.close();
    const QString binary = dir.filePath("old.plist");
    QProcess plistutil;
    plistutil.start("plistutil", {"-i", xml, "-o", binary, "-f", "bin"});
    ASSERT_TRUE(plistutil.waitForFinished(60000));
    ASSERT_EQ(plistutil.exitCode(), 0) << plistutil.readAllStandardError().toStdString();

    controller().showWindow();
    // The binary file offers an upgrade, so the assistant opens on the upgrade panel instead of
    // the login panel.
    EXPECT_TRUE(controller().isUpgradeAvailable());
    ASSERT_EQ(controller().currentPanel(), CreateAccountWindowController::UpgradePanel);
    controller().next(); // the first choice: upgrade
    EXPECT_EQ(controller().currentPanel(), CreateAccountWindowController::LoginPanel);
    EXPECT_EQ(controller().upgradeUserID(), 4242);
    // Of the three pals, the one with serial 0 and the one with an empty name are dropped, leaving
    // Pal Seven.
    ASSERT_EQ(controller().upgradePals().size(), 1);
    EXPECT_EQ(controller().upgradePals()[0].toMap().value("name"), "Pal Seven");
    ASSERT_EQ(controller().upgradeRefuseList().size(), 1);
    EXPECT_EQ(field<QLineEdit>("emailAddressTextField")->text(), "old@example.org");
    EXPECT_EQ(field<QLineEdit>("displayNameTextField")->text(), "Old Timer");
    EXPECT_EQ(field<QLineEdit>("loginNameTextField")->text(), ""); // not taken over
    EXPECT_FALSE(field<QCheckBox>("receiveMailingListButton")->isChecked());
    EXPECT_FALSE(field<QCheckBox>("showInDirectoryButton")->isChecked());
    EXPECT_EQ(field<QTextEdit>("profileCommentTextView")->toPlainText(), "from before");
    // Age 3 and speed 2 carry over as they are. Sex 0 maps to 1 and country 185 to 184, as in the
    // index mappings tested above.
    EXPECT_EQ(field<QComboBox>("agePopUpButton")->currentIndex(), 3);
    EXPECT_EQ(field<QComboBox>("genderPopUpButton")->currentIndex(), 1);
    EXPECT_EQ(field<QComboBox>("connectionPopUpButton")->currentIndex(), 2);
    EXPECT_EQ(field<QComboBox>("countryPopUpButton")->currentIndex(), 184);

    fillLoginPanel("oldtimer");
    controller().next();
    controller().completeTask(true);
    // Home directory, listing, profile and interests panels; the next() after them, on the photo
    // panel, creates the account.
    for (int i = 0; i < 4; ++i)
        controller().next();
    controller().next(); // create
    ASSERT_EQ(created.size(), 1);
    EXPECT_EQ(created[0].existingUserID, 4242);
    controller().completeTask(true);
    controller().next(); // Finish
    // The earlier account is marked upgraded, in its own format, and not offered again.
    const PreviousVersionPreferences after(binary);
    EXPECT_TRUE(after.value("upgradedToVersion6").toBool());
    QFile written(binary);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.read(6) == "bplist");
    EXPECT_FALSE(controller().isUpgradeAvailable());
}
