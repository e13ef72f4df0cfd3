// A newcomer makes an account in the real program: "New Account…" on the login window opens the
// assistant; a taken login name is refused by the stand-in service; the new name passes, the account is
// created with its profile and interests, Finish brings back the login window, and the new account logs
// in. A picture of the Finish panel is kept with the screenshots.
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/ProgramDriver.h"
#include "support/StandInProcess.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {
const QString kLoginWindow = QStringLiteral("Orvo VideoChat Login");
const QString kAssistant = QStringLiteral("CreateAccountWindow");
const QString kLogin = QStringLiteral("newbie7");
const QString kPassword = QStringLiteral("newbie-pw");
constexpr int kStepMs = 20000;
} // namespace

TEST(NewAccount, AnAccountMadeThroughTheAssistantLogsIn) {
    StandInProcess standIn({e2emembers::alice.onService()});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    ProgramDriver::Options options;
    options.name = QStringLiteral("newcomer");
    options.webHost = standIn.webHost();
    options.presencePort = standIn.presencePort();
    options.defaults = {{QStringLiteral("firstTimeSetup"), true}};
    ProgramDriver program(options);
    ASSERT_TRUE(program.start()) << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(kLoginWindow); }))
        << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] {
        return program.read(kLoginWindow, QStringLiteral("newAccountButton")).value("enabled").toBool();
    }));
    ASSERT_TRUE(succeeded(program.click(kLoginWindow, QStringLiteral("newAccountButton"))));
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(QStringLiteral("New Account")); }))
        << program.output().toStdString();

    const auto visible = [&](const char *widget) {
        return program.read(kAssistant, QLatin1String(widget), QStringLiteral("visible"))
            .value("value")
            .toBool();
    };
    const auto type = [&](const char *widget, const QString &text) {
        ASSERT_TRUE(succeeded(program.setText(kAssistant, QLatin1String(widget), text))) << widget;
    };
    const auto proceed = [&](const char *button, const char *nextWidget) {
        ASSERT_TRUE(succeeded(program.click(kAssistant, QLatin1String(button)))) << button;
        ASSERT_TRUE(program.waitFor([&] { return visible(nextWidget); }, kStepMs))
            << nextWidget << program.output().toStdString() << standIn.logText().toStdString();
    };

    // A taken name: the service's refusal shows on the assistant, which stays on the panel.
    type("loginNameTextField", QStringLiteral("alice"));
    type("passwordTextField", kPassword);
    type("confirmPasswordTextField", kPassword);
    type("emailAddressTextField", QStringLiteral("newbie@example.org"));
    ASSERT_TRUE(succeeded(program.click(kAssistant, QStringLiteral("nextButton"))));
    ASSERT_TRUE(program.waitFor(
        [&] {
            for (const QJsonValue &box : program.messageBoxes())
                if (box.toObject().value("text").toString().contains(
                        QLatin1String("Login name already exists")))
                    return true;
            return false;
        },
        kStepMs))
        << program.output().toStdString();
    ASSERT_TRUE(succeeded(program.answer(QStringLiteral("OK"))));
    EXPECT_TRUE(visible("loginNameTextField"));

    ASSERT_TRUE(succeeded(program.setText(kAssistant, QStringLiteral("loginNameTextField"), kLogin)));
    ASSERT_NO_FATAL_FAILURE(proceed("nextButton", "homeDirectoryButton1"));
    ASSERT_NO_FATAL_FAILURE(proceed("nextButton", "displayNameTextField"));
    type("displayNameTextField", QStringLiteral("New Bie"));
    type("stateTextField", QStringLiteral("Lower Saxony"));
    ASSERT_NO_FATAL_FAILURE(proceed("nextButton", "hyperlinkTextField"));
    type("profileCommentTextView", QStringLiteral("Hello, I am new here."));
    ASSERT_NO_FATAL_FAILURE(proceed("nextButton", "interestsTokenField"));
    type("interestsTokenField", QStringLiteral("chess, hiking"));
    ASSERT_NO_FATAL_FAILURE(proceed("nextButton", "profileImageView"));
    ASSERT_NO_FATAL_FAILURE(proceed("commitButton", "loginNameTextField2"));
    EXPECT_EQ(program.read(kAssistant, QStringLiteral("loginNameTextField2")).value("value").toString(),
              kLogin);
    EXPECT_TRUE(standIn.waitForLog([](const QJsonObject &line) {
        return line.value("script") == "updateProfile" && line.value("returnCode") == 0;
    })) << standIn.logText().toStdString();

    const QString screenshots =
        qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots"));
    QDir().mkpath(screenshots);
    const QString picture = screenshots + QStringLiteral("/new-account-finish.png");
    ASSERT_TRUE(succeeded(program.screenshot(kAssistant, picture)));
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 400);
    // The step list's blue box at the left, its last step marked.
    const QColor side = image.pixelColor(30, image.height() / 2);
    EXPECT_GT(side.blue(), side.red() + 40) << side.name().toStdString();

    // Finish: the login window comes back with the new name, and the account logs in.
    ASSERT_TRUE(succeeded(program.click(kAssistant, QStringLiteral("finishButton"))));
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(kLoginWindow); }))
        << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] {
        return program.read(kLoginWindow, QStringLiteral("passwordField")).value("focused").toBool();
    })) << program.output().toStdString();
    ASSERT_TRUE(succeeded(program.setText(kLoginWindow, QStringLiteral("passwordField"), kPassword)));
    ASSERT_TRUE(succeeded(program.click(kLoginWindow, QStringLiteral("loginButton"))));
    EXPECT_TRUE(program.waitFor(
        [&] { return program.hasWindow(QStringLiteral("Orvo VideoChat - ") + kLogin); }, kStepMs))
        << program.output().toStdString() << standIn.logText().toStdString();
    EXPECT_TRUE(program.quit());
}
