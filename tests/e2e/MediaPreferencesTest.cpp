// The Audio, Video and Overlays preferences in the real program against the stand-in service: the Audio
// pane offers the test sound server's speaker, and the text and icon captions saved in the Overlays pane
// show in the Video pane's self view over the test camera. Pictures of both panes are kept with the
// screenshots.
#include "media/TextCaption.h"
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/SoundServer.h"
#include "support/StandInProcess.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const QString kWindow = QStringLiteral("ModalPreferencesWindow");
const QColor kBoxColour(255, 128, 0);
const QColor kSmileColour(250, 210, 40); // the face of the library's Smile icon

bool near(QColor seen, QColor expected, int tolerance = 40) {
    return std::abs(seen.red() - expected.red()) <= tolerance &&
           std::abs(seen.green() - expected.green()) <= tolerance &&
           std::abs(seen.blue() - expected.blue()) <= tolerance;
}

// The description the sound server gives its sink of this name.
QString sinkDescription(const QString &name) {
    const QString listing = soundserver::pactl({QStringLiteral("list"), QStringLiteral("sinks")});
    bool inSink = false;
    for (const QString &raw : listing.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("Name: "))) inSink = line.mid(6) == name;
        if (inSink && line.startsWith(QLatin1String("Description: "))) return line.mid(13);
    }
    return {};
}

// A caption stored but off: black text on an orange box, 200 by 24 at the bottom centre.
QVariantMap storedCaption() {
    TextCaption caption;
    caption.setText(QStringLiteral("x"));
    caption.setForegroundColor(Color{0, 0, 0, 1});
    caption.setBackgroundColor(Color{1, 128.0 / 255, 0, 1});
    caption.setAutoSize(false);
    caption.setWidth(200);
    caption.setHeight(24);
    caption.setEnabled(false);
    return caption.dictionary();
}

class MediaPreferences : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{kAlice.onService()});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
        ProgramDriver::Options options = MemberSession::optionsFor(kAlice, *standIn);
        options.defaults.insert(QStringLiteral("textCaption ") + kAlice.login, storedCaption());
        session = std::make_unique<MemberSession>(kAlice, options);
        program = &session->program();
        ASSERT_TRUE(session->start());
        ASSERT_TRUE(session->logInTypingThePassword());
        ASSERT_TRUE(program->waitFor([&] { return program->hasWindow(kAlice.mainWindow()); }, 20000))
            << program->output().toStdString();
    }

    bool preferencesShown() {
        const QJsonArray windows = program->windows();
        return std::any_of(windows.begin(), windows.end(), [](const QJsonValue &window) {
            return window.toObject().value("objectName") == kWindow;
        });
    }
    void openPane(const QString &pane) {
        ASSERT_TRUE(
            succeeded(program->trigger(QStringLiteral("showPreferencesWindow:"), kAlice.mainWindow())));
        ASSERT_TRUE(program->waitFor([&] { return preferencesShown(); }));
        ASSERT_TRUE(succeeded(program->click(kWindow, pane)));
    }
    QString text(const char *widget) {
        return program->read(kWindow, QLatin1String(widget)).value("value").toString();
    }

    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> session;
    ProgramDriver *program = nullptr;
};

} // namespace

TEST_F(MediaPreferences, TheAudioPaneOffersTheSoundServersSpeaker) {
    const QString speaker = sinkDescription(QStringLiteral("testsink"));
    ASSERT_FALSE(speaker.isEmpty()) << "the test sound server has no testsink";
    ASSERT_NO_FATAL_FAILURE(openPane(QStringLiteral("Audio")));
    EXPECT_EQ(text("outputDevicePopUp"), speaker);
    EXPECT_TRUE(program->read(kWindow, QStringLiteral("outputDevicePopUp")).value("enabled").toBool());
    EXPECT_FALSE(text("inputDevicePopUp").isEmpty());
    const QString path = screenshotPath(QStringLiteral("AudioPreferences.png"));
    ASSERT_TRUE(succeeded(program->screenshot(kWindow, path)));
    EXPECT_FALSE(QImage(path).isNull());
    EXPECT_TRUE(program->quit());
}

TEST_F(MediaPreferences, ACaptionSavedInOverlaysShowsInTheVideoPane) {
    ASSERT_NO_FATAL_FAILURE(openPane(QStringLiteral("Overlays")));
    // The icon library installed with the program is offered.
    EXPECT_EQ(text("iconCategoryPopUp"), "Faces");
    ASSERT_TRUE(
        succeeded(program->screenshot(kWindow, screenshotPath(QStringLiteral("OverlaysPreferences.png")))));
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("showTextCheckbox"))));
    ASSERT_TRUE(succeeded(
        program->setText(kWindow, QStringLiteral("captionTextField"), QStringLiteral("Hello Overlay"))));
    // And a smiling face from the library in the top left corner.
    ASSERT_TRUE(succeeded(program->select(kWindow, QStringLiteral("iconTable"), QStringLiteral("Smile"))));
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("showIconCheckbox"))));
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("saveButton"))));
    ASSERT_TRUE(program->waitFor([&] { return !preferencesShown(); }));

    ASSERT_NO_FATAL_FAILURE(openPane(QStringLiteral("Video")));
    EXPECT_EQ(text("sourceField"), "Test Pattern");
    // The test pattern has no settings of its own: Configure beeps.
    const auto beeps = [&] { return program->send({{"cmd", "beeps"}}).value("beeps").toInt(); };
    const int beepsBefore = beeps();
    ASSERT_TRUE(succeeded(program->click(kWindow, QStringLiteral("configureButton"))));
    EXPECT_EQ(beeps(), beepsBefore + 1);
    const QJsonObject reply =
        program->read(kWindow, QStringLiteral("selfView"), QStringLiteral("objectName"));
    const QJsonObject view = reply.value(QLatin1String("geometry")).toObject();
    const int left = view.value("x").toInt();
    const int top = view.value("y").toInt();
    const int width = view.value("width").toInt();
    const int height = view.value("height").toInt();
    ASSERT_GT(width, 0) << QJsonDocument(reply).toJson().toStdString();
    ASSERT_GT(height, 0);
    // A point of the 320 by 240 frame in the window's picture.
    const auto at = [&](const QImage &picture, int x, int y) {
        return picture.pixelColor(left + (x * width + width / 2) / 320,
                                  top + (y * height + height / 2) / 240);
    };
    const QString path = screenshotPath(QStringLiteral("VideoPreferences.png"));
    QImage picture;
    const bool shows = program->waitFor(
        [&] {
            if (!succeeded(program->screenshot(kWindow, path))) return false;
            picture = QImage(path).convertToFormat(QImage::Format_RGB32);
            return !picture.isNull() && near(at(picture, 60, 10), Qt::red) &&
                   near(at(picture, 64, 230), kBoxColour) && near(at(picture, 32, 20), kSmileColour);
        },
        15000);
    ASSERT_TRUE(shows) << "self view at " << left << "," << top << " " << width << "x" << height << ": bar "
                       << at(picture, 60, 10).name().toStdString() << ", box "
                       << at(picture, 64, 230).name().toStdString() << ", icon "
                       << at(picture, 32, 20).name().toStdString();
    // The caption's text is drawn in black inside its box.
    int dark = 0;
    for (int y = 218; y < 238; ++y)
        for (int x = 62; x < 258; ++x)
            if (at(picture, x, y).lightness() < 60) ++dark;
    EXPECT_GT(dark, 5);
    EXPECT_TRUE(program->quit());
}
