// A first start of the real program with a fresh home folder: the first-run assistant shows instead of
// the login window, its connectivity test against the stand-in service verifies direct connections,
// and Finish stores the verdict and the finished first run and opens the login window.
#include "platform/UserDefaults.h"
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/ProgramDriver.h"
#include "support/StandInProcess.h"

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

namespace {
// The name that click and read use for the assistant; hasWindow looks for it by its shown title,
// "Orvo VideoChat Setup", instead.
const QString kAssistant = QStringLiteral("FirstTimeSetupWindow");
const QString kLoginWindow = QStringLiteral("Orvo VideoChat Login");
// The wait, 40 s, for the connectivity run to end and turn Finish on.
constexpr int kRunMs = 40000;
} // namespace

TEST(FirstRun, TheAssistantVerifiesDirectConnectionsAndOpensTheLoginWindow) {
    StandInProcess standIn({e2emembers::alice.onService()});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    ProgramDriver::Options options;
    options.name = QStringLiteral("first run");
    options.webHost = standIn.webHost();
    options.presencePort = standIn.presencePort();
    // Starting at true means the false read back at the end can only have come from the run's
    // verdict.
    options.defaults.insert(QStringLiteral("firewall"), true); // the run decides it anew
    ProgramDriver program(options);
    ASSERT_TRUE(program.start()) << program.output().toStdString();
    // The assistant must show in place of the login window, which the next check rules out.
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(QStringLiteral("Orvo VideoChat Setup")); }))
        << program.output().toStdString();
    EXPECT_FALSE(program.hasWindow(kLoginWindow));

    // Next starts the connectivity test. Finish stays greyed until the test ends, so its being on
    // marks the end of the run.
    ASSERT_TRUE(succeeded(program.click(kAssistant, QStringLiteral("nextButton"))));
    const auto verdict = [&] {
        return program.read(kAssistant, QStringLiteral("networkText")).value("value").toString();
    };
    ASSERT_TRUE(program.waitFor(
        [&] { return program.read(kAssistant, QStringLiteral("finishButton")).value("enabled").toBool(); },
        kRunMs))
        << verdict().toStdString() << program.output().toStdString() << standIn.logText().toStdString();
    EXPECT_EQ(verdict(), "Verified - able to make direct connections.");
    // The program must also have reported the verdict to the service: an updateNetworkInfo request
    // with blnFirewall "0", which matches the false firewall stored below.
    EXPECT_TRUE(standIn.waitForLog([](const QJsonObject &line) {
        return line.value("script") == "updateNetworkInfo" &&
               line.value("fields").toObject().value("blnFirewall") == QLatin1String("0");
    })) << standIn.logText().toStdString();

    // Pictures go to ORVO_SCREENSHOT_DIR when it is set, or else under the build directory. mkpath
    // creates that folder if it is missing.
    const QString screenshots =
        qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots"));
    QDir().mkpath(screenshots);
    const QString picture = screenshots + QStringLiteral("/first-run-verdict.png");
    ASSERT_TRUE(succeeded(program.screenshot(kAssistant, picture)));
    // Loading the file back shows it holds a real picture at least 300 pixels wide, and not just
    // that the driver answered.
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 300);

    ASSERT_TRUE(succeeded(program.click(kAssistant, QStringLiteral("finishButton"))));
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(kLoginWindow); }))
        << program.output().toStdString();
    EXPECT_FALSE(program.hasWindow(QStringLiteral("Orvo VideoChat Setup")));
    EXPECT_TRUE(program.quit());

    // The settings are read after quit, from this run's own home folder.
    UserDefaults stored(program.folder() + QStringLiteral("/config/Orvo VideoChat/defaults.plist"));
    EXPECT_TRUE(stored.hasStoredValue(QStringLiteral("firstTimeSetup")));
    EXPECT_TRUE(stored.boolForKey(QStringLiteral("firstTimeSetup")));
    // The firewall default was given as true, so false here shows that Finish stored the run's
    // verdict.
    EXPECT_TRUE(stored.hasStoredValue(QStringLiteral("firewall")));
    EXPECT_FALSE(stored.boolForKey(QStringLiteral("firewall")));
}

TEST(FirstRun, CancelBeforeTheTestEndsTheProgramAndTheAssistantComesAgain) {
    StandInProcess standIn({e2emembers::alice.onService()});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    ProgramDriver::Options options;
    options.name = QStringLiteral("first run cancelled");
    options.webHost = standIn.webHost();
    options.presencePort = standIn.presencePort();
    ProgramDriver program(options);
    ASSERT_TRUE(program.start()) << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(QStringLiteral("Orvo VideoChat Setup")); }))
        << program.output().toStdString();
    program.click(kAssistant, QStringLiteral("cancelButton")); // the program may end before it answers
    // Cancel must end the program within 10 s. The kill keeps a program that hangs from outliving
    // the test.
    EXPECT_TRUE(program.waitFor([&] { return !program.isRunning(); }, 10000))
        << program.output().toStdString();
    if (program.isRunning()) program.kill();
    UserDefaults stored(program.folder() + QStringLiteral("/config/Orvo VideoChat/defaults.plist"));
    // No finished first run is stored, so the next start shows the assistant again.
    EXPECT_FALSE(stored.hasStoredValue(QStringLiteral("firstTimeSetup")));
}
