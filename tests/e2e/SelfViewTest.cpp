// The real program's self view: a member whose stored text caption is on logs in through the stand-in
// service, and the main window's self view shows the test-pattern camera with the caption drawn in;
// without a camera it shows "No Video". Pictures of the main window are kept with the screenshots.
#include "media/TextCaption.h"
#include "platform/video/V4L2Device.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

const E2EMember &kCarol = e2emembers::carol;
const QString kMainWindow = QStringLiteral("Orvo VideoChat - carol");
const QColor kBoxColour(255, 128, 0);

// The member's caption as the overlays preferences would have stored it: black text on an orange box,
// 200 by 24 at the bottom centre.
QVariantMap storedCaption() {
    TextCaption caption;
    caption.setText(QStringLiteral("Hello from Carol"));
    caption.setForegroundColor(Color{0, 0, 0, 1});
    caption.setBackgroundColor(Color{1, 128.0 / 255, 0, 1});
    caption.setAutoSize(false);
    caption.setWidth(200);
    caption.setHeight(24);
    return caption.dictionary();
}

bool near(QColor seen, QColor expected, int tolerance = 40) {
    return std::abs(seen.red() - expected.red()) <= tolerance &&
           std::abs(seen.green() - expected.green()) <= tolerance &&
           std::abs(seen.blue() - expected.blue()) <= tolerance;
}

} // namespace

TEST(SelfView, ShowsTheCameraWithTheMembersCaption) {
    StandInProcess standIn({kCarol.onService()});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    ASSERT_TRUE(MemberSession::savePassword(kCarol));
    ProgramDriver::Options options = MemberSession::optionsFor(kCarol, standIn);
    options.defaults.insert(QStringLiteral("textCaption ") + kCarol.login, storedCaption());
    MemberSession session(kCarol, options);
    ProgramDriver &program = session.program();
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.logInWithTheSavedPassword());

    // Frames arrive: the self view's meter counts them.
    EXPECT_TRUE(program.waitFor(
        [&] {
            const QString rate =
                program.read(kMainWindow, QStringLiteral("fpsTextField")).value("value").toString();
            return rate.endsWith(QLatin1String(" fps")) && !rate.startsWith(QLatin1String("0.0"));
        },
        15000))
        << program.read(kMainWindow, QStringLiteral("fpsTextField")).value("value").toString().toStdString();

    const QJsonObject reply =
        program.read(kMainWindow, QStringLiteral("videoFrame"), QStringLiteral("objectName"));
    const QJsonObject view = reply.value(QLatin1String("geometry")).toObject();
    const int left = view.value("x").toInt();
    const int top = view.value("y").toInt();
    const int width = view.value("width").toInt();
    const int height = view.value("height").toInt();
    ASSERT_GT(width, 0) << QJsonDocument(reply).toJson().toStdString();
    ASSERT_GT(height, 0);
    // A point of the 320 by 240 frame in the window's picture (the frame fills the view).
    const auto at = [&](const QImage &picture, int x, int y) {
        return picture.pixelColor(left + (x * width + width / 2) / 320,
                                  top + (y * height + height / 2) / 240);
    };
    const QString path =
        QDir(qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots")))
            .filePath(QStringLiteral("SelfViewCamera.png"));
    QDir().mkpath(QFileInfo(path).path());
    QImage picture;
    // The bars of the test pattern across the top, the caption's box at the bottom.
    const bool shows = program.waitFor(
        [&] {
            if (!program.screenshot(kMainWindow, path).value(QLatin1String("ok")).toBool()) return false;
            picture = QImage(path).convertToFormat(QImage::Format_RGB32);
            return !picture.isNull() && near(at(picture, 60, 10), Qt::red) &&
                   near(at(picture, 220, 10), Qt::green) && near(at(picture, 300, 10), Qt::white) &&
                   near(at(picture, 64, 230), kBoxColour);
        },
        15000);
    ASSERT_TRUE(shows) << "self view at " << left << "," << top << " " << width << "x" << height << ": bar "
                       << at(picture, 60, 10).name().toStdString() << ", box "
                       << at(picture, 64, 230).name().toStdString();
    EXPECT_TRUE(near(at(picture, 20, 10), Qt::black));
    EXPECT_FALSE(near(at(picture, 64, 200), kBoxColour)) << "the caption stays at the bottom";
    // The caption's text is drawn in black inside its box.
    int dark = 0;
    for (int y = 218; y < 238; ++y)
        for (int x = 62; x < 258; ++x)
            if (at(picture, x, y).lightness() < 60) ++dark;
    EXPECT_GT(dark, 5);
    EXPECT_TRUE(program.quit());
}

// A machine without a camera: the self view shows "No Video" over no picture, never the test pattern,
// and there is nothing to pause.
TEST(SelfView, WithoutACameraShowsNoVideo) {
    if (!V4L2Device::captureDevicePaths().isEmpty()) GTEST_SKIP() << "this machine has a camera";
    StandInProcess standIn({kCarol.onService()});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    ASSERT_TRUE(MemberSession::savePassword(kCarol));
    ProgramDriver::Options options = MemberSession::optionsFor(kCarol, standIn);
    options.environment.insert(QStringLiteral("ORVO_CAMERA"), QString()); // as when it is not set
    MemberSession session(kCarol, options);
    ProgramDriver &program = session.program();
    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.logInWithTheSavedPassword());
    ASSERT_TRUE(program.waitFor([&] { return program.hasWindow(kMainWindow); }));

    EXPECT_FALSE(program.read(kMainWindow, QStringLiteral("pausePlayButton")).value("enabled").toBool());
    const QJsonObject view =
        program.read(kMainWindow, QStringLiteral("videoFrame"), QStringLiteral("objectName"))
            .value(QLatin1String("geometry"))
            .toObject();
    const QRect frame(view.value("x").toInt(), view.value("y").toInt(), view.value("width").toInt(),
                      view.value("height").toInt());
    ASSERT_FALSE(frame.isEmpty());
    const QString path =
        QDir(qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QStringLiteral(ORVO_BINARY_DIR "/screenshots")))
            .filePath(QStringLiteral("SelfViewNoCamera.png"));
    QDir().mkpath(QFileInfo(path).path());
    int white = 0;
    int coloured = 0;
    const bool shown = program.waitFor(
        [&] {
            if (!program.screenshot(kMainWindow, path).value(QLatin1String("ok")).toBool()) return false;
            const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
            white = coloured = 0;
            for (int y = frame.top(); y <= frame.bottom(); ++y)
                for (int x = frame.left(); x <= frame.right(); ++x) {
                    const QColor seen = picture.pixelColor(x, y);
                    if (seen.lightness() > 230) ++white;
                    if (seen.hsvSaturation() > 120 && seen.value() > 120) ++coloured;
                }
            return white > 50;
        },
        10000);
    EXPECT_TRUE(shown) << "no \"No Video\" over the self view (" << white << " white pixels)";
    EXPECT_EQ(coloured, 0) << "colour bars in the self view";
    EXPECT_TRUE(program.quit());
}
