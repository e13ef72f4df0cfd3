// A newcomer makes an account in the real program: "New Account…" on the login window opens the
// assistant; a taken login name is refused by the stand-in service; the new name passes, the photo panel
// takes a picture with the test camera, the account is created with its profile, interests and picture,
// Finish brings back the login window, and the new account logs in. A member of the earlier version
// carries over that account's pals and refuse list. A picture of the Finish panel is kept with the
// screenshots.
#include "support/DriverChecks.h"
#include "support/EventWait.h"
#include "support/MemberSession.h"
#include "support/NewcomerOptions.h"
#include "support/ProgramDriver.h"
#include "support/StandInProcess.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

namespace {
const QString kLoginWindow = QStringLiteral("Orvo VideoChat Login");
const QString kAssistant = QStringLiteral("CreateAccountWindow");
const QString kPassword = QStringLiteral("newbie-pw");
constexpr int kStepMs = 20000;

QString screenshotFolder() {
    const QString folder =
        qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots"));
    QDir().mkpath(folder);
    return folder;
}

// The first web-service request of that script in the stand-in's log, or an empty object.
QJsonObject request(const StandInProcess &standIn, const char *script) {
    for (const QJsonObject &line : standIn.log())
        if (line.value("script") == QLatin1String(script)) return line;
    return {};
}

class NewAccount : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<StandInProcess>(
            QList<StandInProcess::Member>{e2emembers::alice.onService(), e2emembers::brian.onService()});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
        ProgramDriver::Options options = newcomeroptions::on(*standIn);
        program = std::make_unique<ProgramDriver>(options);
    }

    bool visible(const char *widget) {
        return program->read(kAssistant, QLatin1String(widget), QStringLiteral("visible"))
            .value("value")
            .toBool();
    }
    void type(const char *widget, const QString &text) {
        ASSERT_TRUE(succeeded(program->setText(kAssistant, QLatin1String(widget), text))) << widget;
    }
    void proceed(const char *button, const char *nextWidget) {
        const QJsonObject clicked = program->click(kAssistant, QLatin1String(button));
        ASSERT_TRUE(succeeded(clicked)) << button << ": " << clicked.value("error").toString().toStdString();
        ASSERT_TRUE(program->waitFor([&] { return visible(nextWidget); }, kStepMs))
            << nextWidget << program->output().toStdString() << standIn->logText().toStdString();
    }

    // Starts the program and opens the assistant from the login window.
    void openTheAssistant() {
        ASSERT_TRUE(program->start()) << program->output().toStdString();
        ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(kLoginWindow); }))
            << program->output().toStdString();
        ASSERT_TRUE(program->waitFor([&] {
            return program->read(kLoginWindow, QStringLiteral("newAccountButton")).value("enabled").toBool();
        }));
        ASSERT_TRUE(succeeded(program->click(kLoginWindow, QStringLiteral("newAccountButton"))));
        ASSERT_TRUE(program->waitFor([&] { return visible("nextButton") || visible("commitButton"); }))
            << program->output().toStdString();
    }

    // From the filled login panel to the photo panel.
    void walkToThePhoto(const QString &login) {
        ASSERT_TRUE(succeeded(program->setText(kAssistant, QStringLiteral("loginNameTextField"), login)));
        ASSERT_NO_FATAL_FAILURE(proceed("nextButton", "homeDirectoryButton1"));
        ASSERT_NO_FATAL_FAILURE(proceed("nextButton", "displayNameTextField"));
        type("displayNameTextField", QStringLiteral("New Bie"));
        type("stateTextField", QStringLiteral("Lower Saxony"));
        ASSERT_NO_FATAL_FAILURE(proceed("nextButton", "hyperlinkTextField"));
        type("profileCommentTextView", QStringLiteral("Hello, I am new here."));
        ASSERT_NO_FATAL_FAILURE(proceed("nextButton", "interestsTokenField"));
        type("interestsTokenField", QStringLiteral("chess, hiking"));
        ASSERT_NO_FATAL_FAILURE(proceed("nextButton", "profileImageView"));
    }

    // Whether the photo well shows the camera's test pattern (strong red, green and blue), not its blank
    // blue.
    bool wellShowsTheCamera() {
        const QString path = QDir(screenshotFolder()).filePath(QStringLiteral("new-account-photo.png"));
        if (!succeeded(program->screenshot(kAssistant, path))) return false;
        const QJsonObject g =
            program->read(kAssistant, QStringLiteral("profileImageView"), QStringLiteral("objectName"))
                .value("geometry")
                .toObject();
        const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
        int red = 0, green = 0, blue = 0;
        for (int y = g.value("y").toInt(); y < g.value("y").toInt() + g.value("height").toInt(); ++y)
            for (int x = g.value("x").toInt(); x < g.value("x").toInt() + g.value("width").toInt(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                red += c.red() > 160 && c.green() < 90 && c.blue() < 90;
                green += c.green() > 160 && c.red() < 90 && c.blue() < 90;
                blue += c.blue() > 160 && c.red() < 90 && c.green() < 90;
            }
        return red > 50 && green > 50 && blue > 50;
    }

    // Creates the account from the photo panel and waits for the Finish panel.
    void create() {
        ASSERT_NO_FATAL_FAILURE(proceed("commitButton", "loginNameTextField2"));
        EXPECT_TRUE(program->messageBoxes().isEmpty());
    }

    // Finish: the login window comes back with the new name, and the account logs in.
    void finishAndLogIn(const QString &login) {
        ASSERT_TRUE(succeeded(program->click(kAssistant, QStringLiteral("finishButton"))));
        ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(kLoginWindow); }))
            << program->output().toStdString();
        ASSERT_TRUE(program->waitFor([&] {
            return program->read(kLoginWindow, QStringLiteral("passwordField")).value("focused").toBool();
        })) << program->output().toStdString();
        ASSERT_TRUE(succeeded(program->setText(kLoginWindow, QStringLiteral("passwordField"), kPassword)));
        ASSERT_TRUE(succeeded(program->click(kLoginWindow, QStringLiteral("loginButton"))));
        ASSERT_TRUE(program->waitFor(
            [&] { return program->hasWindow(QStringLiteral("Orvo VideoChat - ") + login); }, kStepMs))
            << program->output().toStdString() << standIn->logText().toStdString();
    }

    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<ProgramDriver> program;
};

} // namespace

TEST_F(NewAccount, AnAccountMadeThroughTheAssistantLogsIn) {
    const QString login = QStringLiteral("newbie7");
    ASSERT_NO_FATAL_FAILURE(openTheAssistant());

    // A taken name: the service's refusal shows on the assistant, which stays on the panel.
    type("loginNameTextField", QStringLiteral("alice"));
    type("passwordTextField", kPassword);
    type("confirmPasswordTextField", kPassword);
    type("emailAddressTextField", QStringLiteral("newbie@example.org"));
    ASSERT_TRUE(succeeded(program->click(kAssistant, QStringLiteral("nextButton"))));
    ASSERT_TRUE(program->waitFor(
        [&] {
            for (const QJsonValue &box : program->messageBoxes())
                if (box.toObject().value("text").toString().contains(
                        QLatin1String("Login name already exists")))
                    return true;
            return false;
        },
        kStepMs))
        << program->output().toStdString();
    ASSERT_TRUE(succeeded(program->answer(QStringLiteral("OK"))));
    EXPECT_TRUE(visible("loginNameTextField"));

    ASSERT_NO_FATAL_FAILURE(walkToThePhoto(login));
    // No session runs: the assistant's own camera takes the picture, once it has a frame.
    EXPECT_FALSE(wellShowsTheCamera());
    EXPECT_TRUE(program->waitFor(
        [&] {
            return succeeded(program->click(kAssistant, QStringLiteral("snapButton"))) &&
                   wellShowsTheCamera();
        },
        kStepMs))
        << program->output().toStdString();
    ASSERT_NO_FATAL_FAILURE(create());
    EXPECT_EQ(program->read(kAssistant, QStringLiteral("loginNameTextField2")).value("value").toString(),
              login);
    EXPECT_TRUE(standIn->waitForLog([](const QJsonObject &line) {
        return line.value("script") == "updateProfile" && line.value("returnCode") == 0;
    })) << standIn->logText().toStdString();
    const QJsonObject created = request(*standIn, "createUser").value("fields").toObject();
    EXPECT_FALSE(created.value("strCamera").toString().isEmpty());
    EXPECT_NE(created.value("strCamera"), "n/a") << "the test camera has a name";
    EXPECT_EQ(created.value("strEmail"), "newbie@example.org");
    const QJsonObject pictures = request(*standIn, "updateProfile").value("fileBytes").toObject();
    EXPECT_GT(pictures.value("binLargePicture").toInt(), 0) << standIn->logText().toStdString();
    EXPECT_GT(pictures.value("binSmallPicture").toInt(), 0);

    const QString picture = QDir(screenshotFolder()).filePath(QStringLiteral("new-account-finish.png"));
    ASSERT_TRUE(succeeded(program->screenshot(kAssistant, picture)));
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 400);
    // The step list's blue box at the left, its last step marked.
    const QColor side = image.pixelColor(30, image.height() / 2);
    EXPECT_GT(side.blue(), side.red() + 40) << side.name().toStdString();

    ASSERT_NO_FATAL_FAILURE(finishAndLogIn(login));
    EXPECT_TRUE(program->quit());
}

// The earlier version's account, left on the machine, is carried over: the new account names it, and
// its pals and refuse list reach the service, so the new account logs in with them.
TEST_F(NewAccount, AnUpgradeCarriesOverTheEarlierAccountsPalsAndRefusals) {
    const QString xml = program->folder() + QStringLiteral("/old.xml");
    QFile source(xml);
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict>
<key>serialNumber</key><integer>777</integer>
<key>userEmailAddress</key><string>old@example.org</string>
<key>userName</key><string>Old Timer</string>
<key>palList</key><array>
  <dict><key>serialNumber</key><integer>1001</integer><key>name</key><string>Alice</string></dict>
</array>
<key>userFilters</key><array>
  <dict><key>serialNumber</key><integer>1002</integer><key>name</key><string>Brian</string></dict>
</array>
</dict></plist>
)");
    source.close();
    const QString config = program->folder() + QStringLiteral("/config");
    ASSERT_TRUE(QDir().mkpath(config));
    QProcess plistutil;
    plistutil.start(QStringLiteral("plistutil"), {QStringLiteral("-i"), xml, QStringLiteral("-o"),
                                                  config + QStringLiteral("/org.orvo.videochat5.plist"),
                                                  QStringLiteral("-f"), QStringLiteral("bin")});
    ASSERT_TRUE(plistutil.waitForFinished(kEventWaitMs));
    ASSERT_EQ(plistutil.exitCode(), 0) << plistutil.readAllStandardError().toStdString();

    const QString login = QStringLiteral("oldtimer");
    ASSERT_NO_FATAL_FAILURE(openTheAssistant());
    ASSERT_NO_FATAL_FAILURE(proceed("commitButton", "loginNameTextField")); // upgrade, the first choice
    type("passwordTextField", kPassword);
    type("confirmPasswordTextField", kPassword);
    ASSERT_NO_FATAL_FAILURE(walkToThePhoto(login));
    ASSERT_NO_FATAL_FAILURE(create());
    for (const char *script : {"importPals", "importRefuses"})
        EXPECT_EQ(request(*standIn, script).value("returnCode"), 0)
            << script << standIn->logText().toStdString();
    EXPECT_EQ(request(*standIn, "createUser").value("fields").toObject().value("lngExistingUserID"), "777");

    ASSERT_NO_FATAL_FAILURE(finishAndLogIn(login));
    const QString mainWindow = QStringLiteral("Orvo VideoChat - ") + login;
    EXPECT_TRUE(program->waitFor([&] {
        for (const QJsonValue &row : program->rows(mainWindow, QStringLiteral("palsListView")))
            if (row.toObject().value("text") == e2emembers::alice.displayName) return true;
        return false;
    })) << standIn->logText().toStdString();
    EXPECT_TRUE(program->quit());
}
