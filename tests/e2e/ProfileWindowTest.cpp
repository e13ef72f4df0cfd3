// "View Profile" in the real program against the stand-in service: from the pals, the directory and a
// received message, Alice's program opens a full-profile window of Brian that shows the picture and
// profile the service keeps for him.
#include "standin/ProfilePictures.h"
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const QString kProfileWindow = QStringLiteral("ProfileWindow");

// Counts the open windows named ProfileWindow; the first test expects the count to rise to 1, 2
// and then 3, so each View Profile must open a new window rather than reuse one.
int profileWindows(ProgramDriver &program) {
    int count = 0;
    for (const QJsonValue &window : program.windows())
        if (window.toObject().value(QLatin1String("objectName")).toString() == kProfileWindow) ++count;
    return count;
}

// Reads the "value" of a widget in the profile window; if the reply has no value, toString gives
// an empty string, which never equals the expected text, so the polls below keep waiting.
QString field(ProgramDriver &program, const QString &name) {
    return program.read(kProfileWindow, name).value(QLatin1String("value")).toString();
}

// The mean colour of a corner of a picture, where the stand-in's pictures show their background.
QColor corner(const QImage &image) {
    // Averages a 10 by 10 block from (2,2) to (11,11), so n ends at 100; the two outermost rows
    // and columns are left out.
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 2; y < 12; ++y)
        for (int x = 2; x < 12; ++x, ++n) {
            const QColor c = image.pixelColor(x, y);
            // The comma operator adds all three channels in one statement.
            r += c.red(), g += c.green(), b += c.blue();
        }
    // Integer conversion truncates, so channel sums of 100, 250 and 999 give means of 1, 2 and 9.
    return QColor(int(r / n), int(g / n), int(b / n));
}

// Each channel must differ by less than 24. For example, red 200 against 223 passes, while 200
// against 224 fails.
bool near(const QColor &a, const QColor &b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

TEST(ProfileWindow, ViewProfileFromThePalsTheDirectoryAndAMessageShowsTheOtherMember) {
    StandInProcess standIn({kAlice.onService(), kBrian.onService()});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    ASSERT_TRUE(standIn.control({{"cmd", "editProfile"},
                                 {"login", "brian"},
                                 {"location", "Canada - Ontario"},
                                 {"comment", "Sails on weekends"}}));
    auto aliceSession = MemberSession::started(kAlice, standIn);
    auto brianSession = MemberSession::started(kBrian, standIn);
    ASSERT_TRUE(
        aliceSession->logInUntilTheServiceHasIt(standIn, QStringLiteral("directoryLogin"), "directory"));
    ASSERT_TRUE(
        brianSession->logInUntilTheServiceHasIt(standIn, QStringLiteral("directoryLogin"), "directory"));
    ProgramDriver &alice = aliceSession->program();
    ProgramDriver &brian = brianSession->program();
    const QString main = kAlice.mainWindow();

    // From the pals.
    ASSERT_TRUE(alice.waitFor(
        [&] { return succeeded(alice.select(main, QStringLiteral("palsListView"), kBrian.displayName)); },
        20000));
    // The reply is kept so that its error text can be printed if the trigger fails.
    const QJsonObject viewed = alice.trigger(QStringLiteral("showFullProfile:"), main);
    ASSERT_TRUE(succeeded(viewed)) << viewed.value("error").toString().toStdString();
    ASSERT_TRUE(alice.waitFor([&] { return profileWindows(alice) == 1; })) << alice.output().toStdString();
    // The window can appear before its fields are filled, so the location is polled for up to 20
    // seconds.
    EXPECT_TRUE(alice.waitFor(
        [&] { return field(alice, QStringLiteral("locationTextField")) == "Canada - Ontario"; }, 20000))
        << alice.output().toStdString();
    EXPECT_EQ(field(alice, QStringLiteral("nameTextField")), kBrian.displayName);
    EXPECT_TRUE(alice.read(kProfileWindow, QStringLiteral("commentTextView"), QStringLiteral("plainText"))
                    .value(QLatin1String("value"))
                    .toString()
                    .contains("Sails on weekends"));
    // The window title is "Profile - " followed by the member's display name.
    EXPECT_TRUE(alice.hasWindow(QStringLiteral("Profile - %1").arg(kBrian.displayName)));

    // The picture the service keeps for Brian shows in the picture well.
    const QImage expected =
        QImage::fromData(ProfilePictures::draw(kBrian.userID, 1, ProfilePictures::kLarge));
    ASSERT_FALSE(expected.isNull());
    const QString shot = screenshotPath(QStringLiteral("ProfileWindow.png"));
    // The image view's geometry is relative to the window screenshot. A 160 by 120 crop is taken
    // from its top-left corner.
    const QJsonObject g =
        alice.read(kProfileWindow, QStringLiteral("imageView")).value("geometry").toObject();
    QColor shown;
    // The screenshot is retaken until the corner colour matches, because the picture can arrive
    // after the text. On failure, the last colour seen is printed next to the expected one.
    EXPECT_TRUE(alice.waitFor([&] {
        if (!succeeded(alice.screenshot(kProfileWindow, shot))) return false;
        shown = corner(QImage(shot).copy(g.value("x").toInt(), g.value("y").toInt(), 160, 120));
        return near(shown, corner(expected));
    })) << shown.name().toStdString()
        << " against " << corner(expected).name().toStdString();

    // From the directory's list.
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showCommunity:"), main)));
    // Each attempt clicks the list-style button and then tries to select Brian's row. This repeats
    // until the directory table shows him or 20 seconds pass.
    ASSERT_TRUE(alice.waitFor(
        [&] {
            alice.click(main, QStringLiteral("listStyleButton"));
            return succeeded(alice.select(main, QStringLiteral("directoryTableView"), kBrian.displayName));
        },
        20000));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showFullProfile:"), main)));
    // A count of 2 means the window opened from the pals stayed open alongside the new one.
    EXPECT_TRUE(alice.waitFor([&] { return profileWindows(alice) == 2; }));

    // From a message Brian sent.
    ASSERT_TRUE(succeeded(brian.send({{"cmd", "sendQuickMessage"},
                                      {"userID", kAlice.userID},
                                      {"name", kAlice.displayName},
                                      {"subject", "Hello"},
                                      {"body", "Have a look at my profile"}})));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showQuickMessages:"), main)));
    // The inbox must show exactly one row, Brian's message, before that row is selected.
    ASSERT_TRUE(
        alice.waitFor([&] { return alice.rows(main, QStringLiteral("inboxTable")).size() == 1; }, 30000));
    ASSERT_TRUE(succeeded(alice.select(main, QStringLiteral("inboxTable"), kBrian.displayName)));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showFullProfile:"), main)));
    EXPECT_TRUE(alice.waitFor([&] { return profileWindows(alice) == 3; }));
    EXPECT_TRUE(alice.quit());
}

TEST(ProfileWindow, AnOwnProfileEditReachesTheOtherMembersProfileWindow) {
    StandInProcess standIn({kAlice.onService(), kBrian.onService()});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    auto aliceSession = MemberSession::started(kAlice, standIn);
    auto brianSession = MemberSession::started(kBrian, standIn);
    // Only Alice logs in at this point. Brian's program is started but logs in after her edit has
    // been uploaded.
    ASSERT_TRUE(aliceSession->logInTypingThePassword());
    ProgramDriver &alice = aliceSession->program();
    ProgramDriver &brian = brianSession->program();
    const QString prefs = QStringLiteral("ModalPreferencesWindow");

    // Alice edits her location and comment in the Profile pane.
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showPreferencesWindow:"), kAlice.mainWindow())));
    // Clicking the Profile tab is retried until the preferences window exists and the click
    // succeeds.
    ASSERT_TRUE(alice.waitFor([&] { return succeeded(alice.click(prefs, QStringLiteral("Profile"))); }));
    // The country chosen here and the state typed next are expected in the upload as the single
    // location "Canada - Quebec".
    ASSERT_TRUE(succeeded(alice.select(prefs, QStringLiteral("countryPopUp"), QStringLiteral("Canada"))));
    ASSERT_TRUE(succeeded(alice.setText(prefs, QStringLiteral("stateField"), QStringLiteral("Quebec"))));
    ASSERT_TRUE(
        succeeded(alice.setText(prefs, QStringLiteral("commentView"), QStringLiteral("Edited in the pane"))));
    const QString shot = screenshotPath(QStringLiteral("ProfilePrefsPane.png"));
    ASSERT_TRUE(succeeded(alice.screenshot(prefs, shot)));
    // The state field is cropped from the screenshot. More than 20 pixels with lightness under 100
    // are taken to mean the typed text was drawn.
    const QJsonObject g = alice.read(prefs, QStringLiteral("stateField")).value("geometry").toObject();
    const QImage typed = QImage(shot).copy(g.value("x").toInt(), g.value("y").toInt(),
                                           g.value("width").toInt(), g.value("height").toInt());
    int dark = 0;
    for (int y = 0; y < typed.height(); ++y)
        for (int x = 0; x < typed.width(); ++x)
            if (typed.pixelColor(x, y).lightness() < 100) ++dark;
    EXPECT_GT(dark, 20); // the state typed shows in its field
    ASSERT_TRUE(succeeded(alice.click(prefs, QStringLiteral("saveButton"))));

    // The upload carries the new values and, the picture being the same, no picture parts.
    QJsonObject upload;
    // The matching log line is copied into upload by reference, and returning true ends the wait
    // at the first updateProfile found.
    ASSERT_TRUE(standIn.waitForLog([&](const QJsonObject &line) {
        if (line.value("script") != "updateProfile") return false;
        upload = line;
        return true;
    })) << standIn.logText().toStdString();
    EXPECT_EQ(upload.value("fields").toObject().value("strLocation"), "Canada - Quebec");
    // With no fileBytes key, the upload carried no picture parts.
    EXPECT_FALSE(upload.contains("fileBytes")) << QJsonDocument(upload).toJson().toStdString();

    // Brian, logging in now, opens Alice's profile and sees the edit. (Logged in before it, he could hold
    // her profile from before in his cache, which keeps a text until it expires.)
    ASSERT_TRUE(brianSession->logInTypingThePassword());
    ASSERT_TRUE(brian.waitFor(
        [&] {
            return succeeded(
                brian.select(kBrian.mainWindow(), QStringLiteral("palsListView"), kAlice.displayName));
        },
        20000));
    ASSERT_TRUE(succeeded(brian.trigger(QStringLiteral("showFullProfile:"), kBrian.mainWindow())));
    EXPECT_TRUE(brian.waitFor(
        [&] { return field(brian, QStringLiteral("locationTextField")) == "Canada - Quebec"; }, 20000))
        << brian.output().toStdString();
    EXPECT_TRUE(brian.read(kProfileWindow, QStringLiteral("commentTextView"), QStringLiteral("plainText"))
                    .value(QLatin1String("value"))
                    .toString()
                    .contains("Edited in the pane"));

    // A picture from the camera goes up as the two JPEG parts, within the service's limits.
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showPreferencesWindow:"), kAlice.mainWindow())));
    ASSERT_TRUE(alice.waitFor([&] { return succeeded(alice.click(prefs, QStringLiteral("Profile"))); }));
    // The instant button takes a picture from the camera, so this save should upload picture
    // parts.
    ASSERT_TRUE(succeeded(alice.click(prefs, QStringLiteral("instantButton"))));
    ASSERT_TRUE(succeeded(alice.click(prefs, QStringLiteral("saveButton"))));
    QJsonObject withPicture;
    ASSERT_TRUE(standIn.waitForLog([&](const QJsonObject &line) {
        // Requiring fileBytes skips the earlier text-only updateProfile line, which is still in
        // the log.
        if (line.value("script") != "updateProfile" || !line.contains("fileBytes")) return false;
        withPicture = line;
        return true;
    })) << standIn.logText().toStdString();
    const QJsonObject files = withPicture.value("fileBytes").toObject();
    // Each part must be larger than 0 bytes. The large part may be at most 23999 bytes and the
    // small part at most 5999.
    EXPECT_GT(files.value("binLargePicture").toInt(), 0);
    EXPECT_LE(files.value("binLargePicture").toInt(), 23999);
    EXPECT_GT(files.value("binSmallPicture").toInt(), 0);
    EXPECT_LE(files.value("binSmallPicture").toInt(), 5999);

    // Interests… opens the pane on its interests.
    ASSERT_TRUE(alice.waitFor([&] {
        for (const QJsonValue &window : alice.windows())
            if (window.toObject().value(QLatin1String("objectName")) == prefs) return false;
        return true;
    }));
    ASSERT_TRUE(succeeded(alice.trigger(QStringLiteral("showInterests:"), kAlice.mainWindow())));
    ASSERT_TRUE(alice.waitFor([&] {
        return succeeded(alice.read(prefs, QStringLiteral("interestsField"), QStringLiteral("plainText")));
    }));
    // Tab index 1 is expected, so the pane opens on its interests tab and not on the first one.
    EXPECT_EQ(alice.read(prefs, QStringLiteral("profileTabView"), QStringLiteral("currentIndex"))
                  .value("value")
                  .toInt(),
              1);
    EXPECT_EQ(alice.read(prefs, QStringLiteral("interestsField"), QStringLiteral("plainText")).value("value"),
              "Video chat, Music");
    EXPECT_TRUE(alice.quit());
    EXPECT_TRUE(brian.quit());
}
