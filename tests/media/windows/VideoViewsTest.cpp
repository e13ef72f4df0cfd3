// The self view and the remote view, rendered offscreen on their own display-link threads: what they
// show, the one-frame hand-over of the self view, the remote view's slots and layouts, and both under
// a storm of frames from several threads (the lock order is for the thread sanitizer to check).
#include "media/FakeCamera.h"
#include "media/FrameFixture.h"
#include "media/PixelBufferPool.h"
#include "media/windows/LocalVideoGLView.h"
#include "media/windows/RemoteVideoQCView.h"
#include "platform/UserDefaults.h"
#include "support/EventWait.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <cerrno>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using Frame = FrameFixture;

// Compares each colour channel within the tolerance and ignores alpha. For example, seen (250, 3,
// 0) against red (255, 0, 0) differs by at most 5, so it counts as close.
bool close(QColor seen, QColor expected, int tolerance = 6) {
    return std::abs(seen.red() - expected.red()) <= tolerance &&
           std::abs(seen.green() - expected.green()) <= tolerance &&
           std::abs(seen.blue() - expected.blue()) <= tolerance;
}

// The views draw on their own display-link threads, so this polls renderedImage until a drawn
// picture has the colour at the point. It returns false if the timeout runs out first, or if the
// picture stays null because nothing was drawn yet.
template <typename View> bool showsAt(View &view, QPoint at, QColor colour, int timeoutMs = kEventWaitMs) {
    return QTest::qWaitFor(
        [&] {
            const QImage picture = view.renderedImage();
            return !picture.isNull() && close(picture.pixelColor(at), colour);
        },
        timeoutMs);
}

// Rows with y below half the height get the top colour; at 240 rows, rows 0–119 are top and
// 120–239 bottom.
QImage halves(QColor top, QColor bottom, QSize size = {320, 240}) {
    QImage picture(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixelColor(x, y, y < size.height() / 2 ? top : bottom);
    return picture;
}

std::shared_ptr<PixelBuffer> argbBuffer(PixelBufferPool &pool, QColor colour) {
    // The buffer's size comes from the pool. Rows are stepped by bytesPerRow, which can be more
    // than width × 4.
    auto buffer = pool.createPixelBuffer();
    for (int y = 0; y < buffer->height(); ++y)
        for (int x = 0; x < buffer->width(); ++x) {
            std::uint8_t *p = buffer->baseAddress() + y * buffer->bytesPerRow() + x * 4;
            // Bytes go in the order alpha, red, green, blue; alpha is always opaque.
            p[0] = 255;
            p[1] = std::uint8_t(colour.red());
            p[2] = std::uint8_t(colour.green());
            p[3] = std::uint8_t(colour.blue());
        }
    return buffer;
}

// The blank picture's camera has a viewfinder on top: grey above the body, black below it, in a
// 320 by 240 view.
bool showsUprightBlank(const QImage &picture) {
    // Exact equality here, unlike close: the blank picture is drawn rather than scaled from a
    // frame.
    return picture.pixelColor(126, 85) == QColor(34, 34, 34) &&
           picture.pixelColor(126, 156) == QColor(Qt::black);
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    // Installs itself as the widget's event filter, so it sees every event the widget gets from
    // then on.
    explicit PaintCounter(QWidget &widget) { widget.installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override {
        // The comparison adds 1 for a Paint event and 0 for any other.
        paints += event->type() == QEvent::Paint;
        // Returning false passes every event on, so the widget still paints as usual.
        return false;
    }
};

// The threads of Qt's pool in this process: QPainter spreads a large scaled draw over them.
int pooledThreads() {
    int count = 0;
    // Reads each thread's name from /proc (Linux only). Where /proc cannot be read, the count is 0
    // both before and after.
    for (const QString &thread :
         QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(QStringLiteral("/proc/self/task/%1/comm").arg(thread));
        count += name.open(QIODevice::ReadOnly) && name.readAll().startsWith("Thread (pooled)");
    }
    return count;
}

} // namespace

// Each view draws and paints once for each new frame and not at all without one; it draws on its own
// thread alone, without waking Qt's thread pool, even large.
TEST(VideoViews, PaintOnlyWhenANewFrameCameAndOnTheirOwnThread) {
    const int pooledBefore = pooledThreads(); // what other tests in this process started
    LocalVideoGLView local(nullptr, nullptr);
    RemoteVideoQCView remote;
    local.resize(640, 480);
    remote.resize(640, 480);
    // In layout 3, slot 0's picture fills the view, as the centre check on the remote view below
    // expects.
    remote.setDisplayIndex(3);
    const PaintCounter localPaints(local);
    const PaintCounter remotePaints(remote);
    local.show();
    remote.show();
    const Frame red(Qt::red), green(Qt::green);
    local.takeFrame(red.surface);
    remote.renderImageFrame2(halves(Qt::red, Qt::red), 0);
    ASSERT_TRUE(showsAt(local, {320, 240}, Qt::red));
    ASSERT_TRUE(showsAt(remote, {320, 240}, Qt::red));
    // Lets the paints caused by the first frame and by showing finish before the baseline is
    // taken.
    QTest::qWait(200); // the paints those asked for
    const int localBefore = localPaints.paints;
    const int remoteBefore = remotePaints.paints;
    QTest::qWait(500);
    EXPECT_EQ(localPaints.paints, localBefore) << "no new frame, no paint";
    EXPECT_EQ(remotePaints.paints, remoteBefore);

    // Alternates green (even i) and red. Each colour is awaited before the next frame is sent, so
    // no frame is replaced unshown and every frame costs exactly one paint.
    for (int i = 0; i < 10; ++i) {
        const Frame &frame = i % 2 ? red : green;
        const QColor colour = i % 2 ? Qt::red : Qt::green;
        local.takeFrame(frame.surface);
        remote.renderImageFrame2(halves(colour, colour), 0);
        ASSERT_TRUE(showsAt(local, {320, 240}, colour));
        ASSERT_TRUE(showsAt(remote, {320, 240}, colour));
        // Gives each awaited draw time to finish its paint before the next frame arrives.
        QTest::qWait(50);
    }
    QTest::qWait(200);
    EXPECT_EQ(localPaints.paints, localBefore + 10);
    EXPECT_EQ(remotePaints.paints, remoteBefore + 10);
    // The 640 × 480 scaled draws must not have started any of Qt's pooled threads.
    EXPECT_EQ(pooledThreads(), pooledBefore);
}

TEST(LocalVideoView, KeepsOnlyTheNewestFrameAndReusesItsBuffers) {
    LocalVideoGLView view(nullptr, nullptr);
    const Frame red(Qt::red), green(Qt::green), blue(Qt::blue);
    view.takeFrame(red.surface);
    // The pool now has two buffers. The red one is back in it unused, which is why the free count
    // is 1.
    view.takeFrame(green.surface); // two frames before a tick: the first goes back unshown
    EXPECT_EQ(view.pixelBufferPool().allocationCount(), 2);
    EXPECT_EQ(view.pixelBufferPool().freeCount(), 1);
    // The green frame is taken once; asking again gives nothing until another frame comes.
    EXPECT_TRUE(view.getFrameForTime());
    EXPECT_FALSE(view.getFrameForTime()) << "no new frame, nothing to draw";
    view.takeFrame(blue.surface);
    // The blue frame reuses the freed buffer instead of allocating a third.
    EXPECT_EQ(view.pixelBufferPool().allocationCount(), 2);

    view.resize(320, 240);
    view.show();
    EXPECT_TRUE(showsAt(view, {160, 120}, Qt::blue));
    view.takeFrame(red.surface);
    EXPECT_TRUE(showsAt(view, {160, 120}, Qt::red));
    // Out of sight it draws nothing.
    view.hide();
    // Hiding stops the display link; showing it again restarts the link.
    EXPECT_FALSE(view.isLinkRunning());
    view.show();
    EXPECT_TRUE(view.isLinkRunning());
}

TEST(LocalVideoView, WithoutFramesShowsTheNoCameraPictureUnderItsMessage) {
    LocalVideoGLView view(nullptr, nullptr);
    view.resize(320, 240);
    QFont large;
    large.setPointSize(24);
    view.setMessage(QStringLiteral("No Video"), TextAttributes{large, Qt::white});
    view.show();
    // Counts pure white pixels in the band x 60–259, y 90–149 of the 320 × 240 picture, where the
    // message lands. More than 50 means the text was drawn.
    const auto whitePixels = [](const QImage &picture) {
        int white = 0;
        for (int y = 90; y < 150; ++y)
            for (int x = 60; x < 260; ++x)
                if (picture.pixelColor(x, y) == QColor(Qt::white)) ++white;
        return white;
    };
    // No frame has arrived yet, so the first draw is the blank camera picture.
    const QImage picture = view.renderedImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(showsUprightBlank(picture));
    EXPECT_GT(whitePixels(picture), 50);

    // Not rendering: frames are ignored.
    view.setIsRendering(false);
    const Frame green(Qt::green);
    view.takeFrame(green.surface);
    EXPECT_FALSE(view.getFrameForTime());
    EXPECT_TRUE(showsUprightBlank(view.renderedImage()));
    view.setIsRendering(true);
    view.takeFrame(green.surface);
    // (20, 20) lies outside the message band, so it shows the frame itself.
    EXPECT_TRUE(showsAt(view, {20, 20}, Qt::green));
    EXPECT_GT(whitePixels(view.renderedImage()), 50) << "the message stays on top";
    EXPECT_EQ(view.dragData(), nullptr) << "nothing to drag without a camera";
}

TEST(LocalVideoView, ACameraThatGoesLeavesNoPictureBehind) {
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    defaults.setBool(true, QStringLiteral("videoCaptureEnabled"));
    FakeCamera *camera = nullptr;
    // The factory hands the camera to the digitizer and keeps a raw pointer to it for the test.
    // The clock lambda always reports 0.
    auto digitizer = VideoDigitizer::create(
        [&] {
            auto made = std::make_unique<FakeCamera>(QSize(320, 240));
            made->setPicture(pictureOf({320, 240}, Qt::green));
            camera = made.get();
            return made;
        },
        defaults, [] { return qint64(0); });
    ASSERT_TRUE(digitizer);
    // A result of 0 is what the test takes as success.
    ASSERT_EQ(digitizer->configWithSize(VideoDigitizer::kDefaultSize, VideoDigitizer::Fill), 0);
    LocalVideoGLView view(digitizer.get(), nullptr);
    view.resize(320, 240);
    view.show();
    // One idle tick pulls exactly one green frame through the digitizer into the view.
    camera->framesToGive = 1;
    digitizer->idleTimer();
    ASSERT_TRUE(showsAt(view, {160, 120}, Qt::green));

    // With the camera reporting no device, the next tick must put the blank picture back instead
    // of the last green frame.
    camera->idleResult = -ENODEV; // unplugged
    digitizer->idleTimer();
    EXPECT_TRUE(showsUprightBlank(view.renderedImage()));
}

TEST(LocalVideoView, CopiesOnlyAsMuchAsBothBuffersHold) {
    LocalVideoGLView view(nullptr, nullptr);
    view.resize(320, 240);
    view.show();
    const Frame small(Qt::red, 160, 120);
    // A 160 × 120 frame fills only the top-left quarter of the 320 × 240 view; the rest of the
    // view stays black.
    view.takeFrame(small.surface);
    ASSERT_TRUE(showsAt(view, {40, 40}, Qt::red));
    EXPECT_EQ(view.renderedImage().pixelColor(300, 200), QColor(Qt::black)) << "the rest stays black";
    const Frame large(Qt::blue, 640, 480);
    // A 640 × 480 frame is cut to the view's buffer, so it reaches the far corner this time.
    view.takeFrame(large.surface);
    EXPECT_TRUE(showsAt(view, {300, 200}, Qt::blue));
}

TEST(LocalVideoView, AStormOfFramesEndsOnTheLastOneWithFewBuffers) {
    LocalVideoGLView view(nullptr, nullptr);
    view.resize(160, 120);
    view.show();
    const Frame frames[] = {Frame(Qt::red), Frame(Qt::green), Frame(Qt::yellow)};
    // Cycles red, green and yellow frames 600 times. Every 50th turn it switches the message: off
    // when i is a multiple of 100, "x" otherwise. processEvents lets draws interleave with the
    // incoming frames.
    for (int i = 0; i < 600; ++i) {
        view.takeFrame(frames[i % 3].surface);
        if (i % 50 == 0) view.setMessage(i % 100 ? QStringLiteral("x") : QString());
        QCoreApplication::processEvents();
    }
    view.setMessage(QString());
    view.takeFrame(frames[2].surface);
    EXPECT_TRUE(showsAt(view, {80, 60}, Qt::yellow));
    // Six buffers at most means replaced frames went back to the pool instead of piling up.
    EXPECT_LE(view.pixelBufferPool().allocationCount(), 6);
}

TEST(RemoteVideoView, LaysOutItsSlotsAndTurnsJpegPicturesUpright) {
    RemoteVideoQCView view;
    view.resize(320, 240);
    view.show();
    // Empty, the view shows the blank picture upright in either kind of layout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return showsUprightBlank(view.renderedImage()); }, kEventWaitMs));
    view.setDisplayIndex(3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsUprightBlank(view.renderedImage()); }, kEventWaitMs));

    // A JPEG picture arrives upside down and is shown the right way up; MPEG-4 pictures are upright.
    view.setDisplayIndex(0);
    // The red-over-blue picture comes through renderImageFrame turned over: blue shows at the top
    // (y 40) and red at the bottom (y 200).
    view.renderImageFrame(halves(Qt::red, Qt::blue), 0);
    EXPECT_TRUE(showsAt(view, {160, 40}, Qt::blue));
    EXPECT_TRUE(showsAt(view, {160, 200}, Qt::red));
    view.setDisplayIndex(3);
    // renderImageFrame2 keeps the picture as it is, so red stays on top.
    view.renderImageFrame2(halves(Qt::red, Qt::blue), 0);
    EXPECT_TRUE(showsAt(view, {160, 40}, Qt::red));

    // Two side by side, three with the third centred below, on the background colour.
    PixelBufferPool pool(320, 240, PixelBuffer::Format::ARGB32);
    view.setBackgroundColor(QColor(200, 210, 220));
    view.renderImageFrame2(halves(Qt::red, Qt::red), 0);
    // Slot 1 takes a raw ARGB buffer rather than an image, so the layouts mix both kinds of input.
    view.renderVideoFrame(argbBuffer(pool, Qt::green), 1);
    view.renderImageFrame2(halves(Qt::blue, Qt::blue), 2);
    // In layout 4, slot 0 takes the left half and slot 1 the right; slot 2 is not shown.
    view.setDisplayIndex(4);
    EXPECT_TRUE(showsAt(view, {80, 120}, Qt::red));
    EXPECT_TRUE(showsAt(view, {240, 120}, Qt::green));
    view.setDisplayIndex(5);
    EXPECT_TRUE(showsAt(view, {80, 60}, Qt::red));
    EXPECT_TRUE(showsAt(view, {240, 60}, Qt::green));
    EXPECT_TRUE(showsAt(view, {160, 180}, Qt::blue));
    // The bottom-left corner lies outside the centred third tile, so the background colour shows
    // there.
    EXPECT_TRUE(showsAt(view, {10, 230}, QColor(200, 210, 220)));
}

TEST(RemoteVideoView, ResetsToBlankIgnoresOtherSlotsAndRebuildsAfterClearing) {
    RemoteVideoQCView view;
    view.resize(320, 240);
    view.setDisplayIndex(3);
    view.show();
    view.renderImageFrame2(halves(Qt::green, Qt::green), 0);
    ASSERT_TRUE(showsAt(view, {160, 120}, Qt::green));
    // Slots -1, 3 and 100 are outside 0–2: every render and reset on them must leave slot 0's
    // green in place.
    for (const int slot : {-1, 3, 100}) {
        view.renderImageFrame2(halves(Qt::red, Qt::red), slot);
        view.renderImageFrame(halves(Qt::red, Qt::red), slot);
        view.resetImageForIndex(slot);
    }
    // Draws once directly, so the pixel check after it needs no wait.
    view.renderAtTime();
    EXPECT_EQ(view.renderedImage().pixelColor(160, 120), QColor(Qt::green));

    // After the drawing context is dropped, the next draw makes a new one and sends every input again.
    view.clearGLContext();
    EXPECT_FALSE(view.hasContext());
    view.update();
    EXPECT_TRUE(showsAt(view, {160, 120}, Qt::green));
    EXPECT_TRUE(view.isLinkRunning());

    // Resetting slot 0 brings back the blank picture.
    view.resetImageForIndex(0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsUprightBlank(view.renderedImage()); }, kEventWaitMs));
    view.hide();
    EXPECT_FALSE(view.isLinkRunning());
}

TEST(RemoteVideoView, TakesAStormOfPicturesFromDecoderThreadsWhileTheLayoutChanges) {
    RemoteVideoQCView view;
    view.resize(160, 120);
    view.show();
    const QColor colours[3] = {Qt::red, Qt::green, Qt::blue};
    std::atomic<int> running{3};
    std::vector<std::thread> decoders;
    // Each thread feeds only its own slot, through all four inputs in turn: a flipped JPEG-style
    // image, an ARGB buffer, a cyan image and its own colour. It makes 300 calls in all. The view
    // is captured by reference and outlives every thread, because they are all joined below.
    for (int slot = 0; slot < 3; ++slot) {
        decoders.emplace_back([&, slot] {
            PixelBufferPool pool(320, 240, PixelBuffer::Format::ARGB32);
            const QImage jpeg = halves(Qt::white, Qt::black);
            const QImage mpeg = halves(colours[slot], colours[slot]);
            for (int i = 0; i < 300; ++i) {
                switch (i % 4) {
                case 0:
                    view.renderImageFrame(jpeg, slot);
                    break;
                case 1:
                    view.renderVideoFrame(argbBuffer(pool, Qt::yellow), slot);
                    break;
                case 2:
                    view.renderImageFrame2(halves(Qt::cyan, Qt::cyan), slot);
                    break;
                default:
                    view.renderImageFrame2(mpeg, slot);
                    break;
                }
            }
            // The main loop below runs until all three threads have counted down.
            --running;
        });
    }
    int round = 0;
    while (running > 0) {
        // Meanwhile the main thread cycles through layouts 0–5 and switches the background. Every
        // seventh round it resets one slot.
        view.setDisplayIndex(round % 6);
        view.setBackgroundColor(round % 2 ? Qt::black : Qt::gray);
        if (round % 7 == 0) view.resetImageForIndex(round % 3);
        QCoreApplication::processEvents();
        ++round;
    }
    for (std::thread &decoder : decoders)
        decoder.join();
    // After the storm, each slot is given its own colour again, so the final layout has a known
    // picture.
    for (int slot = 0; slot < 3; ++slot)
        view.renderImageFrame2(halves(colours[slot], colours[slot]), slot);
    view.setDisplayIndex(5);
    // In layout 5 in a 160 × 120 view, slots 0 and 1 sit at (40, 30) and (120, 30), and slot 2
    // sits centred below at (80, 90).
    EXPECT_TRUE(showsAt(view, {40, 30}, Qt::red));
    EXPECT_TRUE(showsAt(view, {120, 30}, Qt::green));
    EXPECT_TRUE(showsAt(view, {80, 90}, Qt::blue));
}
