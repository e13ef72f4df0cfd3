// The camera source: the lavfi test pattern through libavdevice into the frame buffer, the capture
// geometry, the watchdog, pause, sizes, settings and the settings dialog's turn, with a camera of the
// test's making where the real one cannot show the fault.
#include "media/VideoDigitizer.h"
#include "FakeCamera.h"
#include "media/CameraSettingsPresenter.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/video/CameraSource.h"
#include "platform/video/V4L2Device.h"
#include "support/EventWait.h"

#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <gtest/gtest.h>

namespace {

// One frame-buffer pixel, its channels in the surface's byte order: alpha, red, green, blue.
// Defaulted equality lets a test compare whole pixels with EXPECT_EQ.
struct Pixel {
    int a, r, g, b;
    friend bool operator==(const Pixel &, const Pixel &) = default;
};

// Takes the four bytes at the pixel's address in that order; nothing checks x and y, so callers
// keep them inside the frame.
Pixel pixelAt(const Surface &surface, int x, int y) {
    const std::uint8_t *p = surface.pixel(x, y);
    return Pixel{p[0], p[1], p[2], p[3]};
}

// Lets gtest print pixels in failure messages, such as the ramp check and a failed EXPECT_EQ on
// pixels.
std::ostream &operator<<(std::ostream &out, const Pixel &p) {
    return out << "(" << p.a << ", " << p.r << ", " << p.g << ", " << p.b << ")";
}

// Scaling may round a channel by a step or two.
::testing::AssertionResult near(const Pixel &seen, const Pixel &expected) {
    // Each channel may be off by up to 3: {255, 0, 0, 253} passes against {255, 0, 0, 255}, while
    // {255, 0, 0, 251} does not.
    const auto close = [](int a, int b) { return std::abs(a - b) <= 3; };
    if (close(seen.a, expected.a) && close(seen.r, expected.r) && close(seen.g, expected.g) &&
        close(seen.b, expected.b))
        return ::testing::AssertionSuccess();
    // The failure names both pixels, so it shows which channel went astray.
    return ::testing::AssertionFailure() << "saw " << seen << ", expected about " << expected;
}

// Each test gets its own defaults file in a temporary folder, and the state that the fake-camera
// opener reads every time it runs: whether a camera is found, what start answers, which controls
// it has, and a clock that moves only when a test adds to now_.
class Digitizer : public ::testing::Test {
protected:
    Digitizer()
        : defaults_(folder_.filePath(QStringLiteral("defaults.plist"))) {
        // Capture starts switched on; a test that wants no camera turns it off before creating a
        // digitizer.
        defaults_.setBool(true, QStringLiteral("videoCaptureEnabled"));
    }

    // A digitizer over fake cameras made with these bounds; opens counts how many were opened.
    std::unique_ptr<VideoDigitizer> withFakeCamera(QSize bounds, QColor colour = Qt::blue, int bandRows = 0) {
        // Every camera this opener makes shares these counters, so a camera reopened by the
        // watchdog or a retry adds to the same starts, idles and last start size that the test is
        // watching.
        auto counters = counters_;
        auto digitizer = VideoDigitizer::create(
            [this, bounds, colour, bandRows, counters]() -> std::unique_ptr<CaptureDevice> {
                // Counted before the plugged check, so fruitless looks for an unplugged camera
                // still show in opens_.
                ++opens_;
                if (!plugged_) return nullptr;
                auto camera = std::make_unique<FakeCamera>(bounds, counters);
                camera->setPicture(pictureOf(bounds, colour, bandRows));
                camera->settings = settings_;
                camera->startResult = startResult_;
                return camera;
            },
            defaults_, [this] { return now_; });
        return digitizer;
    }
    static FakeCamera &fake(VideoDigitizer &digitizer) {
        // Only valid while the digitizer holds a camera: after a camera goes, device() is null.
        return static_cast<FakeCamera &>(*digitizer.device());
    }

    // Delivers one frame through the tick and answers whether a frame was announced.
    bool deliverFrame(VideoDigitizer &digitizer) {
        int frames = 0;
        // The observer lives only for this call, so frames counts only the announcements made
        // during the one tick below.
        QObject observer;
        NotificationCenter::defaultCenter().addObserver(&observer, QLatin1String(kVideoFrameNotification),
                                                        nullptr, [&](const Notification &) { ++frames; });
        // The fake hands over exactly one frame. Exactly one announcement is then expected, and
        // none means the digitizer is paused, stopped or without a started camera.
        fake(digitizer).framesToGive = 1;
        // The tick is called directly, so the answer is known when this returns, without running
        // the event loop.
        digitizer.idleTimer();
        return frames == 1;
    }

    QTemporaryDir folder_;
    UserDefaults defaults_;
    std::shared_ptr<FakeCamera::Counters> counters_ = std::make_shared<FakeCamera::Counters>();
    QList<CameraControl> settings_;
    int opens_ = 0;
    bool plugged_ = true; // whether the opener finds a camera
    int startResult_ = 0; // what the cameras it opens answer to start
    qint64 now_ = 1000;
};

// Counts the digitizer's status notifications.
struct StatusWatch {
    // Registers for status notifications with this digitizer as the object, where the frame
    // watchers pass nullptr.
    explicit StatusWatch(VideoDigitizer &digitizer) {
        NotificationCenter::defaultCenter().addObserver(
            &observer, QLatin1String(kVideoDigitizerStatusNotification), &digitizer,
            [this](const Notification &) { ++changes; });
    }
    QObject observer;
    int changes = 0;
};

} // namespace

TEST_F(Digitizer, TheTestPatternArrivesInTheFrameBufferAsAlphaRedGreenBlueTopRowFirst) {
    // The real lavfi test pattern, not a fake: frames come through the capture path itself and
    // arrive through the event loop, so the test waits for them.
    auto digitizer = VideoDigitizer::create([] { return CameraSource::openTestPattern(); }, defaults_);
    ASSERT_TRUE(digitizer);
    ASSERT_EQ(digitizer->configWithSize(VideoDigitizer::kDefaultSize, VideoDigitizer::Fill), 0);
    EXPECT_EQ(digitizer->componentName(), "Test Pattern");
    int frames = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, QLatin1String(kVideoFrameNotification),
                                                    nullptr, [&](const Notification &note) {
                                                        // Each frame notification carries the digitizer that
                                                        // made it as its object.
                                                        EXPECT_EQ(note.object, digitizer.get());
                                                        ++frames;
                                                    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames >= 2; }, kEventWaitMs))
        << "the test pattern delivered no frames";

    const Surface frame = digitizer->finalGWorld();
    // The default size gives a 320 by 240 view, and 1280 row bytes is 320 pixels of 4 bytes each,
    // so rows carry no padding.
    EXPECT_EQ(digitizer->viewRect(), FrameRect::ofSize(320, 240));
    EXPECT_EQ(frame.rowBytes, 1280);
    // The pattern's colour bars run left to right, black to white.
    const struct {
        int x, y;
        Pixel expected;
    } cases[] = {
        {20, 10, {255, 0, 0, 0}},      {60, 10, {255, 255, 0, 0}},  {140, 10, {255, 0, 0, 255}},
        {180, 10, {255, 255, 255, 0}}, {220, 10, {255, 0, 255, 0}}, {300, 10, {255, 255, 255, 255}},
    };
    // Alpha must be exactly opaque, while each colour channel may differ by up to 12 from the
    // expected bar.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        const Pixel seen = pixelAt(frame, c.x, c.y);
        EXPECT_EQ(seen.a, c.expected.a);
        EXPECT_NEAR(seen.r, c.expected.r, 12);
        EXPECT_NEAR(seen.g, c.expected.g, 12);
        EXPECT_NEAR(seen.b, c.expected.b, 12);
    }
    // Its moving colour ramp runs across the lower part: bright low down, black in the same column high up.
    const Pixel ramp = pixelAt(frame, 5, 195);
    EXPECT_GT(std::max({ramp.r, ramp.g, ramp.b}), 200) << ramp;
    EXPECT_EQ(pixelAt(frame, 5, 44), (Pixel{255, 0, 0, 0}));
}

// Checks the geometry without a camera: calculateVDIGRect picks the region to capture for a camera
// size, a size index and a disposition, and calculateCopyRects places that region in the frame of
// videoSize for the same index. Destinations read top, left, bottom, right.
TEST(CaptureGeometry, ChoosesTheRegionAndPlacesItInTheFrame) {
    const struct {
        const char *name;
        QSize source;
        int size;
        int disposition;
        FrameRect region;
        FrameRect destination;
    } cases[] = {
        {"a VGA camera halves to the frame exactly",
         {640, 480},
         2,
         VideoDigitizer::Fill,
         FrameRect::ofSize(320, 240),
         FrameRect::ofSize(320, 240)},
        {"a taller camera is cropped evenly",
         {1280, 1024},
         2,
         VideoDigitizer::Fill,
         FrameRect::ofSize(320, 256),
         FrameRect{-8, 0, 248, 320}},
        {"fit letterboxes a 4:3 camera in the 352 by 288 frame",
         {640, 480},
         1,
         VideoDigitizer::Fit,
         FrameRect::ofSize(640, 480),
         FrameRect{12, 0, 276, 352}},
        {"a camera no bigger than the frame keeps its bounds",
         {352, 288},
         2,
         VideoDigitizer::Fill,
         FrameRect::ofSize(352, 288),
         FrameRect{-10, 0, 251, 320}},
        {"fill of a wide camera crops the sides",
         {640, 240},
         2,
         VideoDigitizer::Fill,
         FrameRect::ofSize(640, 240),
         FrameRect{0, -160, 240, 480}},
    };
    // Worked case: 1280 by 1024 at size 2 is captured as 320 by 256, and filling the 240-row frame
    // cuts (256 - 240) / 2 = 8 rows at each end, giving top -8 and bottom 248. Fit of 640 by 480
    // into 352 by 288 scales to 264 rows, leaving 12 black rows above and below.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const FrameRect region = VideoDigitizer::calculateVDIGRect(c.source, c.size, c.disposition);
        EXPECT_EQ(region, c.region);
        // The 352 by 288 case scales to 320 by 261 (288 * 320 / 352, rounded down), so its 21
        // spare rows split as 10 above and 11 below.
        const QSize frame = VideoDigitizer::videoSize(c.size);
        const auto rects = VideoDigitizer::calculateCopyRects(
            region, FrameRect::ofSize(frame.width(), frame.height()), c.disposition);
        // In each case the source is the whole region; only the destination changes.
        EXPECT_EQ(rects.source, region);
        EXPECT_EQ(rects.destination, c.destination);
    }
}

TEST_F(Digitizer, CropsATallCameraEvenlyAndLetterboxesWithBlackBands) {
    // 1280 by 1024 with 40 red rows on top: scaled to 320 by 256 that is 10 rows, 8 of which are cut off.
    auto tall = withFakeCamera({1280, 1024}, Qt::blue, 40);
    ASSERT_TRUE(tall);
    ASSERT_EQ(tall->configWithSize(2, VideoDigitizer::Fill), 0);
    // The camera is started at the region size, 320 by 256, not at the frame's 320 by 240.
    EXPECT_EQ(counters_->lastStartSize, QSize(320, 256));
    ASSERT_TRUE(deliverFrame(*tall));
    const Surface frame = tall->finalGWorld();
    // Of the 10 red rows, rows 8 and 9 survive the crop as frame rows 0 and 1, so row 0 is red and
    // row 4 is already blue.
    EXPECT_TRUE(near(pixelAt(frame, 160, 0), {255, 255, 0, 0}));
    EXPECT_TRUE(near(pixelAt(frame, 160, 4), {255, 0, 0, 255}));
    EXPECT_TRUE(near(pixelAt(frame, 319, 239), {255, 0, 0, 255}));

    auto wide = withFakeCamera({640, 480}, Qt::green);
    // Fit at size 1 letterboxes into 352 by 288: rows 0 to 11 and 276 to 287 stay black, and rows
    // 12 to 275 hold the green picture.
    ASSERT_EQ(wide->configWithSize(1, VideoDigitizer::Fit), 0);
    ASSERT_TRUE(deliverFrame(*wide));
    const Surface letterboxed = wide->finalGWorld();
    EXPECT_EQ(letterboxed.rowBytes, 352 * 4);
    for (const int y : {0, 11, 276, 287})
        EXPECT_EQ(pixelAt(letterboxed, 100, y), (Pixel{255, 0, 0, 0})) << "row " << y;
    for (const int y : {12, 150, 275})
        EXPECT_TRUE(near(pixelAt(letterboxed, 100, y), {255, 0, 255, 0})) << "row " << y;
}

TEST_F(Digitizer, RefusesASizeOutsideTheTableAndGivesANewSizeABufferOfItsOwn) {
    auto digitizer = withFakeCamera({640, 480}, Qt::green);
    ASSERT_EQ(digitizer->configWithSize(2, VideoDigitizer::Fill), 0);
    const int starts = counters_->starts;
    // Sizes 0 to 5 are accepted below, so -1, 6 and 1000 lie on both sides of the table.
    for (const int size : {-1, 6, 1000}) {
        EXPECT_EQ(digitizer->configWithSize(size, VideoDigitizer::Fill), VideoDigitizer::kParamErr) << size;
        EXPECT_EQ(digitizer->viewRect(), FrameRect::ofSize(320, 240));
    }
    EXPECT_EQ(counters_->starts, starts) << "a refused size leaves the camera running";

    // Size 0 gives a 640 by 480 buffer of 2560 row bytes, and size 5 an 80 by 60 buffer of 320.
    // The far corner of each is checked to be green, so the whole new buffer is filled.
    ASSERT_EQ(digitizer->configWithSize(0, VideoDigitizer::Fill), 0);
    ASSERT_TRUE(deliverFrame(*digitizer));
    const Surface large = digitizer->finalGWorld();
    EXPECT_EQ(large.rowBytes, 640 * 4);
    EXPECT_TRUE(near(pixelAt(large, 639, 479), {255, 0, 255, 0}));
    ASSERT_EQ(digitizer->configWithSize(5, VideoDigitizer::Fill), 0);
    ASSERT_TRUE(deliverFrame(*digitizer));
    EXPECT_EQ(digitizer->finalGWorld().rowBytes, 80 * 4);
    EXPECT_TRUE(near(pixelAt(digitizer->finalGWorld(), 79, 59), {255, 0, 255, 0}));
}

TEST_F(Digitizer, WithCaptureTurnedOffThereIsNoCamera) {
    // With capture off, create returns nothing and never calls the opener.
    defaults_.setBool(false, QStringLiteral("videoCaptureEnabled"));
    EXPECT_FALSE(withFakeCamera({640, 480}));
    EXPECT_EQ(opens_, 0);
}

// A camera that makes its frames on a clock is asked when its next frame is due, not on every 33 ms
// tick: a frame every 200 ms is asked a handful of times a second, where the tick would ask thirty.
TEST_F(Digitizer, AClockDrivenCameraIsAskedOnlyWhenItsNextFrameIsDue) {
    auto digitizer = withFakeCamera(QSize(320, 240));
    ASSERT_TRUE(digitizer);
    ASSERT_EQ(digitizer->configWithSize(VideoDigitizer::kDefaultSize, VideoDigitizer::Fill), 0);
    fake(*digitizer).nextFrameIn = std::chrono::milliseconds(200);
    digitizer->idleTimer(); // the next tick follows the camera
    const int before = counters_->idles;
    // At 200 ms per frame, the 1000 ms wait holds about five asks; the range 2 to 7 allows for
    // timer slack, while thirty asks would fail.
    QTest::qWait(1000);
    const int asked = counters_->idles - before;
    EXPECT_GE(asked, 2) << "the tick stopped";
    EXPECT_LE(asked, 7);
}

// At the asked-for rate the timer keeps the frame period: the millisecond or two each frame's due time
// wanders by moves no timer. It follows a camera only when its pace changes.
TEST_F(Digitizer, TheTickKeepsItsPaceWhileTheCameraKeepsItsRate) {
    auto digitizer = withFakeCamera(QSize(320, 240));
    ASSERT_TRUE(digitizer);
    ASSERT_EQ(digitizer->configWithSize(VideoDigitizer::kDefaultSize, VideoDigitizer::Fill), 0);
    const int period = int(1000 / VideoDigitizer::kFramesPerSecond);
    const struct {
        std::optional<int> nextFrameMs; // none: a camera that delivers at its own pace
        int interval;
    } ticks[] = {
        {std::nullopt, VideoDigitizer::kTickMs},
        {67, period},
        {66, period},
        {1, period},
        {40, period},
        {0, period},
        {67, period},
        {200, 200},
        {198, 200},
        {203, 200},
        {130, 130},
        {60000, int(VideoDigitizer::kStallMs / 2)},
        {67, period},
        {std::nullopt, VideoDigitizer::kTickMs},
    };
    // Rows run in order, and each depends on the interval left by the row before. After 200, the
    // values 198 and 203 keep 200, while 130 is a new pace and is followed. Short due times from 0
    // to 67 ms keep the period, a camera with no due time goes back to kTickMs, and 60000 is
    // capped at half of kStallMs.
    for (const auto &t : ticks) {
        SCOPED_TRACE(t.nextFrameMs ? *t.nextFrameMs : -1);
        fake(*digitizer).nextFrameIn =
            t.nextFrameMs ? std::optional(std::chrono::milliseconds(*t.nextFrameMs)) : std::nullopt;
        digitizer->idleTimer();
        EXPECT_EQ(digitizer->tickInterval(), t.interval);
    }
}

TEST_F(Digitizer, TheWatchdogReopensACameraThatStoppedOnlyWhileItShouldDeliver) {
    const struct {
        const char *name;
        bool frameFirst;
        bool pausedDuringTheGap;
        bool resumeBeforeTheTick;
        qint64 gap;
        bool restarts;
    } cases[] = {
        {"five seconds without a frame", true, false, false, VideoDigitizer::kStallMs + 1, true},
        {"just within five seconds", true, false, false, VideoDigitizer::kStallMs, false},
        {"before the first frame", false, false, false, 60000, false},
        {"while paused", true, true, false, 60000, false},
        {"resumed after a long pause", true, true, true, 60000, false},
    };
    // Each case builds a fresh digitizer, so opens_ is reset first: one open at creation, and a
    // second only when the watchdog reopens.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        opens_ = 0;
        auto digitizer = withFakeCamera({320, 240});
        ASSERT_EQ(digitizer->configWithSize(2, VideoDigitizer::Fill), 0);
        if (c.frameFirst) {
            ASSERT_TRUE(deliverFrame(*digitizer));
        }
        if (c.pausedDuringTheGap) digitizer->setIsPaused(true);
        // The gap must exceed kStallMs: exactly kStallMs without a frame leaves the camera alone.
        now_ += c.gap;
        // Resuming just before the tick still does not restart, so time spent paused does not
        // count as a stall.
        if (c.resumeBeforeTheTick) digitizer->setIsPaused(false);
        digitizer->idleTimer();
        EXPECT_EQ(opens_, c.restarts ? 2 : 1);
        if (c.restarts) {
            // The new camera is configured as the old one was, and frames flow again.
            EXPECT_EQ(digitizer->viewRect(), FrameRect::ofSize(320, 240));
            // The reopened camera has not delivered yet, so the first-frame flag starts over.
            EXPECT_FALSE(digitizer->gotFirstFrame());
            EXPECT_TRUE(deliverFrame(*digitizer));
        }
    }
}

// No test pattern stands in for a camera that went: the digitizer goes without one, looks for it every
// few seconds and takes it back, configured as before.
TEST_F(Digitizer, ACameraThatGoesIsLookedForAgainAndTakenBackWhenItReturns) {
    const struct {
        const char *name;
        int idleResult;
        qint64 gap;
    } cases[] = {
        {"unplugged", -ENODEV, 0},
        {"stopped delivering", 0, VideoDigitizer::kStallMs + 1},
    };
    // Two ways of losing a camera: idle reports -ENODEV, or no frame arrives for longer than
    // kStallMs.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        opens_ = 0;
        plugged_ = true;
        auto digitizer = withFakeCamera({640, 480});
        StatusWatch status(*digitizer);
        ASSERT_EQ(digitizer->configWithSize(2, VideoDigitizer::Fill), 0);
        ASSERT_TRUE(deliverFrame(*digitizer));

        // From here the opener finds nothing, so any reopen fails and the digitizer stays without
        // a device.
        plugged_ = false;
        fake(*digitizer).idleResult = c.idleResult;
        now_ += c.gap;
        digitizer->idleTimer();
        EXPECT_EQ(digitizer->cameraStatus(), VideoDigitizer::CameraStatus::Missing);
        EXPECT_EQ(digitizer->device(), nullptr);
        // Losing the camera is announced once.
        EXPECT_EQ(status.changes, 1);
        const int looked = opens_;
        // Retries wait kRetryMs from the last look: one millisecond short does nothing, and the
        // exact interval looks once.
        now_ += VideoDigitizer::kRetryMs - 1;
        digitizer->idleTimer();
        EXPECT_EQ(opens_, looked) << "looked again too soon";
        now_ += 1;
        digitizer->idleTimer();
        EXPECT_EQ(opens_, looked + 1);
        EXPECT_EQ(digitizer->cameraStatus(), VideoDigitizer::CameraStatus::Missing);
        // A failed look while already missing announces nothing new.
        EXPECT_EQ(status.changes, 1);

        plugged_ = true;
        now_ += VideoDigitizer::kRetryMs;
        digitizer->idleTimer();
        EXPECT_EQ(digitizer->cameraStatus(), VideoDigitizer::CameraStatus::Capturing);
        EXPECT_EQ(status.changes, 2);
        // The returned camera is started at the size configured before it went.
        EXPECT_EQ(counters_->lastStartSize, QSize(320, 240));
        EXPECT_TRUE(deliverFrame(*digitizer));
    }
}

TEST_F(Digitizer, ACameraInUseElsewhereIsTriedAgainUntilItStarts) {
    startResult_ = -EBUSY;
    auto digitizer = withFakeCamera({320, 240});
    StatusWatch status(*digitizer);
    // A camera that will not start still configures successfully. The failure shows as NotStarted,
    // with its errno kept in startError and one status notification.
    EXPECT_EQ(digitizer->configWithSize(2, VideoDigitizer::Fill), 0);
    EXPECT_EQ(digitizer->cameraStatus(), VideoDigitizer::CameraStatus::NotStarted);
    EXPECT_EQ(digitizer->startError(), -EBUSY);
    EXPECT_EQ(status.changes, 1);
    EXPECT_FALSE(deliverFrame(*digitizer));

    now_ += VideoDigitizer::kRetryMs;
    digitizer->idleTimer();
    // Every kRetryMs a new camera is opened and started; the third open starts, clears startError
    // and announces Capturing.
    EXPECT_EQ(opens_, 2);
    EXPECT_EQ(digitizer->cameraStatus(), VideoDigitizer::CameraStatus::NotStarted);
    startResult_ = 0;
    now_ += VideoDigitizer::kRetryMs;
    digitizer->idleTimer();
    EXPECT_EQ(opens_, 3);
    EXPECT_EQ(digitizer->cameraStatus(), VideoDigitizer::CameraStatus::Capturing);
    EXPECT_EQ(digitizer->startError(), 0);
    EXPECT_EQ(status.changes, 2);
    EXPECT_TRUE(deliverFrame(*digitizer));
}

TEST_F(Digitizer, APausedCameraAnnouncesNothingAndKeepsTheLastFrame) {
    auto digitizer = withFakeCamera({320, 240}, Qt::green);
    ASSERT_EQ(digitizer->configWithSize(2, VideoDigitizer::Fill), 0);
    ASSERT_TRUE(deliverFrame(*digitizer));
    digitizer->setIsPaused(true);
    // The camera now shows red, but while paused no frame is announced and the buffer keeps the
    // last green frame.
    fake(*digitizer).setPicture(pictureOf({320, 240}, Qt::red));
    EXPECT_FALSE(deliverFrame(*digitizer));
    EXPECT_EQ(pixelAt(digitizer->finalGWorld(), 10, 10), (Pixel{255, 0, 255, 0}));
    // Configured again while paused, it stays paused.
    ASSERT_EQ(digitizer->configWithSize(2, VideoDigitizer::Fill), 0);
    EXPECT_FALSE(deliverFrame(*digitizer));
    digitizer->setIsPaused(false);
    EXPECT_TRUE(deliverFrame(*digitizer));
    // After resuming, the red picture replaces the green one.
    EXPECT_EQ(pixelAt(digitizer->finalGWorld(), 10, 10), (Pixel{255, 255, 0, 0}));
}

TEST_F(Digitizer, SettingsComeBackForTheSameCameraOnly) {
    settings_ = {
        CameraControl{1, QStringLiteral("Brightness"), CameraControl::Type::Integer, 0, 255, 1, 128, 128, {}},
        CameraControl{
            2, QStringLiteral("Auto White Balance"), CameraControl::Type::Boolean, 0, 1, 1, 1, 1, {}}};
    {
        auto digitizer = withFakeCamera({320, 240});
        fake(*digitizer).setControl(1, 200);
        fake(*digitizer).setControl(2, 0);
        // Settings are written to the defaults explicitly; the digitizer is then destroyed at the
        // end of the block.
        digitizer->saveSettings();
    }
    EXPECT_FALSE(defaults_.dataForKey(QLatin1String(kVideoDigitizerSettingsKey)).isEmpty());
    // Stored values are restored when a digitizer is created, before any configuration.
    auto same = withFakeCamera({320, 240});
    EXPECT_EQ(fake(*same).settings[0].value, 200);
    EXPECT_EQ(fake(*same).settings[1].value, 0);

    // Another camera, and a stored value outside the camera's range, are left alone.
    auto other = VideoDigitizer::create(
        [this] {
            auto camera = std::make_unique<FakeCamera>(QSize(320, 240));
            camera->cameraName = QStringLiteral("Another Camera");
            camera->settings = settings_;
            return camera;
        },
        defaults_);
    // A camera under another name, with the same controls, keeps its default of 128.
    EXPECT_EQ(fake(*other).settings[0].value, 128);
    // Hand-written settings: the value 999 for id 1 lies outside the brightness range, and id 7
    // names no control, so both are skipped.
    defaults_.setObject(
        QByteArray(R"({"camera":"Fake Camera","controls":[{"id":1,"value":999},{"id":7,"value":1}]})"),
        QLatin1String(kVideoDigitizerSettingsKey));
    auto outOfRange = withFakeCamera({320, 240});
    EXPECT_EQ(fake(*outOfRange).settings[0].value, 128);
    defaults_.setObject(QByteArray("not settings"), QLatin1String(kVideoDigitizerSettingsKey));
    // Stored data that does not parse still lets a digitizer be created.
    EXPECT_TRUE(withFakeCamera({320, 240}));
}

namespace {
// Stands in for the settings UI: it counts dialogs and beeps, and run lets a test act while the
// dialog is open.
struct RecordingPresenter : CameraSettingsPresenter {
    std::function<void(CaptureDevice &)> run;
    int beeps = 0;
    int runs = 0;
    void runSettingsDialog(CaptureDevice &device) override {
        ++runs;
        if (run) run(device);
    }
    void beep() override { ++beeps; }
};
} // namespace

TEST_F(Digitizer, TheSettingsDialogRunsWithCaptureStoppedThenCaptureStartsAgain) {
    RecordingPresenter presenter;
    // settings_ is still empty here, so this camera has no controls.
    auto plain = withFakeCamera({320, 240});
    plain->setSettingsPresenter(&presenter);
    ASSERT_EQ(plain->configWithSize(2, VideoDigitizer::Fill), 0);
    EXPECT_EQ(plain->showSettingsWindow(), 0);
    EXPECT_EQ(presenter.beeps, 1) << "a camera without settings only beeps";
    EXPECT_EQ(presenter.runs, 0);

    settings_ = {CameraControl{
        1, QStringLiteral("Brightness"), CameraControl::Type::Integer, 0, 255, 1, 128, 128, {}}};
    auto digitizer = withFakeCamera({320, 240});
    digitizer->setSettingsPresenter(&presenter);
    ASSERT_EQ(digitizer->configWithSize(2, VideoDigitizer::Fill), 0);
    const int starts = counters_->starts;
    // Inside the dialog the digitizer is in configuration, its tick is inert and no frame has
    // arrived. The control changed here must survive the restart.
    presenter.run = [&](CaptureDevice &device) {
        EXPECT_TRUE(digitizer->inConfig());
        digitizer->idleTimer(); // the tick does nothing meanwhile
        EXPECT_FALSE(digitizer->gotFirstFrame());
        device.setControl(1, 40);
    };
    EXPECT_EQ(digitizer->showSettingsWindow(), 0);
    EXPECT_FALSE(digitizer->inConfig());
    // Capture was stopped for the dialog and started exactly once after it.
    EXPECT_EQ(counters_->starts, starts + 1);
    EXPECT_EQ(fake(*digitizer).settings[0].value, 40);
    EXPECT_TRUE(deliverFrame(*digitizer));
}

// Only the test pattern asked for by name stands in for a camera.
TEST(DefaultCamera, WithoutACaptureDeviceThereIsNoCamera) {
    // Runs only where no capture device is listed.
    if (!V4L2Device::captureDevicePaths().isEmpty()) GTEST_SKIP() << "this machine has a camera";
    const QByteArray saved = qgetenv("ORVO_CAMERA");
    const struct {
        const char *choice;
        bool camera;
    } cases[] = {{nullptr, false}, {"v4l2", false},   {"/dev/nonexistent-video", false},
                 {"lavfi", true},  {"lavfi:5", true}, {"lavfi:fast", false}};
    // Unset, v4l2 and a missing device path give no camera. lavfi and lavfi:5 give the test
    // pattern, while lavfi:fast does not.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.choice ? c.choice : "unset");
        if (c.choice)
            qputenv("ORVO_CAMERA", c.choice);
        else
            qunsetenv("ORVO_CAMERA");
        const std::unique_ptr<CaptureDevice> camera = CameraSource::openDefault();
        EXPECT_EQ(camera != nullptr, c.camera);
        if (camera) {
            EXPECT_EQ(camera->name(), QStringLiteral("Test Pattern"));
        }
    }
    // The variable is restored afterwards; isNull tells an unset variable apart from an empty one.
    if (saved.isNull())
        qunsetenv("ORVO_CAMERA");
    else
        qputenv("ORVO_CAMERA", saved);
}

TEST(SharedDigitizer, IsMadeOnceAndIsGoneForGoodAfterDispose) {
    // The shared digitizer is made here without a defaults argument, so capture is switched on in
    // the standard defaults.
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("videoCaptureEnabled"));
    int opens = 0;
    // Installs the opener that the shared digitizer uses, counting its opens.
    VideoDigitizer::setDeviceOpener([&opens] {
        ++opens;
        return std::make_unique<FakeCamera>(QSize(320, 240));
    });
    VideoDigitizer *first = VideoDigitizer::sharedDigitizer();
    ASSERT_TRUE(first);
    EXPECT_EQ(VideoDigitizer::sharedDigitizer(), first);
    VideoDigitizer::dispose();
    // After dispose no new digitizer is made: the shared one stays null, and the opener ran only
    // once.
    EXPECT_EQ(VideoDigitizer::sharedDigitizer(), nullptr);
    EXPECT_EQ(opens, 1);
    // The opener above refers to the local opens, which ends with this test, so it is replaced by
    // one that refers to nothing.
    VideoDigitizer::setDeviceOpener([] { return std::make_unique<FakeCamera>(QSize(320, 240)); });
}
