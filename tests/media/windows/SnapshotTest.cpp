// Snapshots: the camera frame as a picture, the snapshot taker with and without a camera, its
// countdown and its stored delay, and the countdown's overlay.
#include "media/FakeCamera.h"
#include "media/GWorldToNSImage.h"
#include "media/VideoDigitizer.h"
#include "media/windows/StillVideoController.h"
#include "media/windows/StillVideoView.h"
#include "media/windows/TextOverlayView.h"
#include "platform/UserDefaults.h"

#include <QCheckBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(GWorldToNSImage, GivesTheFrameAsAPictureOfItsSizeRightWayUp) {
    // A 320 by 240 buffer at 4 bytes a pixel, 1280 bytes a row, written through pixel() with bytes
    // in alpha, red, green, blue order.
    std::vector<std::uint8_t> bytes(320 * 240 * 4, 0);
    const Surface frame{bytes.data(), 1280, FrameRect::ofSize(320, 240)};
    const auto set = [&](int x, int y, std::array<std::uint8_t, 4> argb) {
        std::copy(argb.begin(), argb.end(), frame.pixel(x, y));
    };
    set(0, 0, {255, 255, 0, 0});
    set(319, 239, {255, 0, 0, 255});
    set(10, 200, {128, 0, 255, 0});
    // Each pixel must land at the same coordinates in the picture. {255, 255, 0, 0} is read as
    // opaque red and {128, 0, 255, 0} as green at half alpha.
    const QImage picture = GWorldToNSImage(frame, frame.bounds);
    ASSERT_EQ(picture.size(), QSize(320, 240));
    EXPECT_EQ(picture.bytesPerLine(), 1280);
    EXPECT_EQ(picture.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(picture.pixel(319, 239), qRgba(0, 0, 255, 255));
    EXPECT_EQ(picture.pixel(10, 200), qRgba(0, 255, 0, 128));
    // An empty surface, or a rectangle larger than the buffer, gives a null image.
    EXPECT_TRUE(GWorldToNSImage(Surface{}, frame.bounds).isNull());
    EXPECT_TRUE(GWorldToNSImage(frame, FrameRect::ofSize(640, 480)).isNull()) << "larger than the buffer";
}

namespace {

// Records the delegate's start and stop calls in the order they arrive.
struct Recorder : StillVideoControllerDelegate {
    QStringList events;
    void startedDelayedCapture(StillVideoController *) override { events << "started"; }
    void stoppedDelayedCapture(StillVideoController *) override { events << "stopped"; }
};

// A snapshot taker as a window holds one, over a fake camera or none.
class SnapshotTaker : public ::testing::Test {
protected:
    // folder_ is declared before defaults_, so the temporary folder exists when the defaults file
    // path is taken from it. Video capture is enabled in those defaults before the digitizer is
    // created over them.
    SnapshotTaker()
        : defaults_(folder_.filePath(QStringLiteral("defaults.plist"))) {
        defaults_.setBool(true, QStringLiteral("videoCaptureEnabled"));
        camera_ = VideoDigitizer::create(
            [] {
                auto fake = std::make_unique<FakeCamera>(QSize(320, 240));
                fake->setPicture(pictureOf({320, 240}, Qt::green));
                return fake;
            },
            defaults_);
        camera_->configWithSize(VideoDigitizer::kDefaultSize, VideoDigitizer::Fill);
        showFrame(Qt::green);
    }

    // Shows exactly one frame in the given colour: the fake camera gets a new picture and one
    // frame to give, and one idle tick of the digitizer delivers it. The cast holds because the
    // digitizer's factory makes a FakeCamera.
    void showFrame(QColor colour) {
        auto &fake = static_cast<FakeCamera &>(*camera_->device());
        fake.setPicture(pictureOf({320, 240}, colour));
        fake.framesToGive = 1;
        camera_->idleTimer();
    }

    // Builds a fresh set of controls and a new controller on each call, so a test can rewire with
    // another camera or member. Widgets from earlier calls stay on as children of window_, and
    // every setter runs before awakeFromNib.
    void wire(VideoDigitizer *camera, const QString &userName) {
        view_ = new StillVideoView(camera, &window_);
        view_->resize(160, 120);
        overlay_ = new TextOverlayView(&window_);
        instant_ = new QPushButton(&window_);
        delayed_ = new QPushButton(&window_);
        stepper_ = new QSpinBox(&window_);
        stepper_->setRange(0, 10);
        sendImage_ = new QCheckBox(&window_);
        controller_ = std::make_unique<StillVideoController>(defaults_);
        controller_->setImageView(view_);
        controller_->setTimerOverlayView(overlay_);
        controller_->setInstantButton(instant_);
        controller_->setDelayedButton(delayed_);
        controller_->setTimerStepper(stepper_);
        controller_->setSendImageButton(sendImage_);
        controller_->setDelegate(&delegate_);
        controller_->setSoundPlayer([this](const QString &name) { sounds_ << name; });
        controller_->awakeFromNib(userName);
    }

    bool controlsEnabled() const {
        return instant_->isEnabled() && delayed_->isEnabled() && stepper_->isEnabled();
    }
    bool controlsDisabled() const {
        return !instant_->isEnabled() && !delayed_->isEnabled() && !stepper_->isEnabled();
    }

    // Members are destroyed in reverse order: the controller first, then the widgets along with
    // window_, then the camera the view was given, and last the defaults and their folder.
    QTemporaryDir folder_;
    UserDefaults defaults_;
    std::unique_ptr<VideoDigitizer> camera_;
    QWidget window_;
    StillVideoView *view_ = nullptr;
    TextOverlayView *overlay_ = nullptr;
    QPushButton *instant_ = nullptr;
    QPushButton *delayed_ = nullptr;
    QSpinBox *stepper_ = nullptr;
    QCheckBox *sendImage_ = nullptr;
    Recorder delegate_;
    QStringList sounds_;
    std::unique_ptr<StillVideoController> controller_;
};

} // namespace

TEST_F(SnapshotTaker, OpensOnTheCurrentFrameWithACameraAndOnBlackWithout) {
    wire(camera_.get(), QStringLiteral("alice"));
    // With a camera the view shows the current green frame. Without one it is black and unchanged,
    // and its controls stay disabled even when enableControls is called.
    EXPECT_EQ(view_->image().pixelColor(5, 5), QColor(Qt::green));
    EXPECT_TRUE(view_->hasChanged());
    EXPECT_TRUE(controlsEnabled());
    EXPECT_EQ(delayed_->text(), "In 3 Seconds");

    wire(nullptr, QStringLiteral("alice"));
    EXPECT_EQ(view_->image().pixelColor(5, 5), QColor(Qt::black));
    EXPECT_FALSE(view_->hasChanged());
    EXPECT_TRUE(controlsDisabled());
    controller_->enableControls();
    EXPECT_TRUE(controlsDisabled()) << "nothing to enable without a camera";
    view_->refreshFrame();
    EXPECT_FALSE(view_->hasChanged());
}

TEST_F(SnapshotTaker, CountsDownFollowingTheCameraThenFreezesThePictureAndComesBack) {
    wire(camera_.get(), QStringLiteral("alice"));
    // The send box is disabled and hasChanged cleared, so the end of the countdown can be seen
    // enabling, checking and marking them again.
    sendImage_->setEnabled(false);
    view_->setHasChanged(false);
    delayed_->click();
    EXPECT_TRUE(controller_->isCountingDown());
    EXPECT_EQ(overlay_->string(), "Get Ready!");
    EXPECT_TRUE(controlsDisabled());
    EXPECT_EQ(delegate_.events, QStringList{"started"});

    QStringList shown;
    // The default delay is 3, so four ticks give 3, 2, 1 and Snap!. The view follows the camera's
    // colour until Snap!, then freezes on the last frame shown, yellow at tick 3, and the snapshot
    // sound plays once.
    for (int tick = 0; tick < 4; ++tick) {
        showFrame(tick % 2 ? Qt::yellow : Qt::cyan); // the picture follows the camera while counting
        EXPECT_EQ(view_->image().pixelColor(5, 5), QColor(tick % 2 ? Qt::yellow : Qt::cyan));
        controller_->snapTimer();
        shown << overlay_->string();
    }
    EXPECT_EQ(shown, (QStringList{"3", "2", "1", "Snap!"}));
    EXPECT_EQ(sounds_, QStringList{"Snapshot"});
    showFrame(Qt::magenta);
    EXPECT_EQ(view_->image().pixelColor(5, 5), QColor(Qt::yellow)) << "frozen at Snap!";
    EXPECT_TRUE(view_->hasChanged());

    // One more tick ends the countdown: the overlay string goes null, the controls come back and
    // the delegate receives stopped.
    controller_->snapTimer();
    EXPECT_FALSE(controller_->isCountingDown());
    EXPECT_TRUE(overlay_->string().isNull());
    EXPECT_TRUE(controlsEnabled());
    EXPECT_TRUE(sendImage_->isEnabled() && sendImage_->isChecked());
    EXPECT_EQ(delegate_.events, (QStringList{"started", "stopped"}));
}

TEST_F(SnapshotTaker, KeepsTheDelayPerMemberAndNeverCountsBelowZero) {
    // Each case stores a delay under alice's key. Without a member the stored value is ignored and
    // the delay is 3, and a negative stored delay counts as 0. The last tick of each countdown
    // clears the overlay, which compares here as an empty string.
    const struct {
        const char *name;
        QString userName;
        QVariant stored;
        int delay;
        QStringList countdown; // overlay after each tick
    } cases[] = {
        {"no member: the default", QString(), 7, 3, {"3", "2", "1", "Snap!", ""}},
        {"the member's delay", QStringLiteral("alice"), 1, 1, {"1", "Snap!", ""}},
        {"a delay of 0", QStringLiteral("alice"), 0, 0, {"Snap!", ""}},
        {"a stored delay below 0", QStringLiteral("alice"), -4, 0, {"Snap!", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        defaults_.setObject(c.stored, QStringLiteral("VideoSnapDelay_alice"));
        wire(camera_.get(), c.userName);
        EXPECT_EQ(controller_->snapTimerDelay(), c.delay);
        controller_->snapDelayedImage();
        QStringList shown;
        // The cap of ten ticks ends the loop even if the countdown never stops.
        while (controller_->isCountingDown() && shown.size() < 10) {
            controller_->snapTimer();
            shown << overlay_->string();
        }
        EXPECT_EQ(shown, c.countdown);
    }

    // The stepper stores the member's delay, and stores nothing without a member.
    wire(camera_.get(), QString());
    // Without a member the stepper changes only the button text; the stored value is still -4,
    // left by the last case.
    stepper_->setValue(6);
    EXPECT_EQ(delayed_->text(), "In 6 Seconds");
    EXPECT_EQ(defaults_.integerForKey(QStringLiteral("VideoSnapDelay_alice")), -4);
    wire(camera_.get(), QStringLiteral("alice"));
    stepper_->setValue(5);
    EXPECT_EQ(defaults_.integerForKey(QStringLiteral("VideoSnapDelay_alice")), 5);
}

TEST_F(SnapshotTaker, CancelStopsTheCountdownAndLeavesTheSendBoxAsItWas) {
    wire(camera_.get(), QStringLiteral("alice"));
    sendImage_->setChecked(false);
    // Cancelling one tick in stops the countdown without a stopped call to the delegate and leaves
    // the send box unchecked. Only taking a snapshot with the instant button checks it.
    controller_->snapDelayedImage();
    controller_->snapTimer();
    controller_->cancel();
    EXPECT_FALSE(controller_->isCountingDown());
    EXPECT_TRUE(overlay_->string().isNull());
    EXPECT_TRUE(controlsEnabled());
    EXPECT_FALSE(sendImage_->isChecked());
    EXPECT_EQ(delegate_.events, QStringList{"started"});

    instant_->click();
    EXPECT_TRUE(sendImage_->isChecked());
}

TEST(TextOverlayView, DrawsNothingWithoutAStringAndACentredBoxWithOne) {
    QWidget window;
    window.resize(160, 120);
    // A black background makes the half-strength light yellow box show as mid-range red with less
    // blue.
    window.setStyleSheet(QStringLiteral("background: black"));
    auto *overlay = new TextOverlayView(&window);
    overlay->resize(160, 120);
    const auto pictureOf = [&] { return window.grab().toImage(); };
    const QImage empty = pictureOf();
    // A null string must leave the picture identical to the one taken before.
    overlay->setString(QString());
    EXPECT_EQ(pictureOf(), empty);
    overlay->setString(QStringLiteral("Get Ready!"));
    const QImage counting = pictureOf();
    // The box is light yellow at half strength over black, around the middle only.
    QRect box;
    // Gathers the bounding box of box-coloured pixels. Its centre must be within 2 pixels of the
    // middle horizontally and 3 vertically, and it must be more than 20 pixels narrower than the
    // window.
    for (int y = 0; y < counting.height(); ++y)
        for (int x = 0; x < counting.width(); ++x)
            if (const QColor c = counting.pixelColor(x, y);
                c.red() > 100 && c.red() < 160 && c.blue() < c.red())
                box |= QRect(x, y, 1, 1);
    ASSERT_FALSE(box.isEmpty());
    EXPECT_LE(std::abs(box.center().x() - counting.width() / 2), 2);
    EXPECT_LE(std::abs(box.center().y() - counting.height() / 2), 3);
    EXPECT_LT(box.width(), counting.width() - 20);
}
