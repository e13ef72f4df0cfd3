// The about box in the real program: "About Orvo VideoChat" is enabled at the login window and opens the
// box, whose camera line names the test camera; a picture of it is kept with the screenshots.
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/ProgramDriver.h"
#include "support/StandInProcess.h"

#include <QDir>
#include <QImage>
#include <QSet>
#include <gtest/gtest.h>

namespace {
const QString kLoginWindow = QStringLiteral("Orvo VideoChat Login");
const QString kAboutWindow = QStringLiteral("AboutWindow");
} // namespace

TEST(AboutBox, ShowsTheVersionAndTheMachineWithTheTestCamera) {
    StandInProcess standIn({e2emembers::alice.onService()});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    ProgramDriver::Options options;
    options.name = QStringLiteral("about box");
    options.webHost = standIn.webHost();
    options.presencePort = standIn.presencePort();
    options.defaults = {{QStringLiteral("firstTimeSetup"), true}};
    ProgramDriver program(options);
    ASSERT_TRUE(program.start()) << program.output().toStdString();
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(kLoginWindow); }))
        << program.output().toStdString();

    ASSERT_TRUE(succeeded(program.trigger(QStringLiteral("showAboutWindow:"), kLoginWindow)));
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(QStringLiteral("About Orvo VideoChat")); }));
    const auto read = [&](const char *field) {
        return program.read(kAboutWindow, QLatin1String(field)).value("value").toString();
    };
    EXPECT_EQ(read("cameraTextField"), "Test Pattern") << program.output().toStdString();
    EXPECT_TRUE(read("appVersionTextField").contains(" (v")) << read("appVersionTextField").toStdString();
    EXPECT_TRUE(read("mediaTextField").startsWith("FFmpeg ")) << read("mediaTextField").toStdString();
    EXPECT_TRUE(read("memoryTextField").endsWith(" MB"));
    EXPECT_TRUE(read("displayTextField").contains(" x "));

    const QString screenshots =
        qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots"));
    QDir().mkpath(screenshots);
    const QString picture = screenshots + QStringLiteral("/about-box.png");
    ASSERT_TRUE(succeeded(program.screenshot(kAboutWindow, picture)));
    const QImage image(picture);
    ASSERT_FALSE(image.isNull());
    // Text and the program's picture: far more than a blank window's one or two colours.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 20);
    EXPECT_TRUE(program.quit());
}
