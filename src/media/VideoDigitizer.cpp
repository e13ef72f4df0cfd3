/*
 * Runs the program's one camera capture: a shared instance made lazily, the capture and view
 * rectangles, saved camera settings, and the path each frame takes. create opens the device, loads
 * saved settings and starts a main-thread QTimer whose idleTimer slot drives tick. tick polls the
 * device, and the device calls dataProc for each picture; dataProc decodes it into the decode
 * surface, or straight into the frame buffer, processFrame copies it across, and the captions are
 * drawn before the frame notification. Until configWithSize sizes the buffers, dataProc drops
 * every frame. A camera that is missing or not started sets a retry time, and when it passes tick
 * calls reopen and configWithSize again.
 */
#include "media/VideoDigitizer.h"

#include "media/CameraSettingsPresenter.h"
#include "media/IconCaption.h"
#include "media/SurfacePixels.h"
#include "media/TextCaption.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/video/CameraSource.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

namespace {

// Indexed by the size number that configWithSize and videoSize take; entry 2, kDefaultSize, is 320
// by 240, and calculateVDIGRect compares the entry's area with halvings of the camera's bounds.
constexpr QSize kVideoSizeTable[VideoDigitizer::kSizeCount] = {
    {640, 480}, {352, 288}, {320, 240}, {176, 144}, {160, 120}, {80, 60},
};

// A UserDefaults bool read only in create; when it is false no digitizer is made.
const QString kVideoCaptureEnabledKey = QStringLiteral("videoCaptureEnabled");

namespace settingskeys {
const QString camera = QStringLiteral("camera");
const QString controls = QStringLiteral("controls");
const QString id = QStringLiteral("id");
const QString value = QStringLiteral("value");
} // namespace settingskeys

// A function-local static, so setDeviceOpener can replace the default before the shared digitizer
// is made; create receives a copy, so a later setDeviceOpener does not change the opener an
// existing digitizer reopens with.
VideoDigitizer::DeviceOpener &sharedOpener() {
    static VideoDigitizer::DeviceOpener opener = [] { return CameraSource::openDefault(); };
    return opener;
}

// Owned through this raw pointer; dispose deletes it.
VideoDigitizer *s_shared = nullptr;
bool s_sharedTried = false;

VideoDigitizer::Clock monotonicClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

int area(const FrameRect &rect) {
    return rect.width() * rect.height();
}

// Halves the right and bottom edges of a rectangle at the origin.
FrameRect halved(const FrameRect &rect) {
    // For 0, 0, 480, 640 (top, left, bottom, right) this gives 0, 0, 240, 320; odd edges round
    // down.
    return FrameRect{rect.top, rect.left, qint16(rect.bottom / 2), qint16(rect.right / 2)};
}

} // namespace

// ---- the shared digitizer

VideoDigitizer *VideoDigitizer::sharedDigitizer() {
    // The flag is set before create, so a failure (capture off, no camera) is not tried again;
    // release hands ownership to s_shared.
    if (!s_sharedTried) {
        s_sharedTried = true;
        Log::line(QStringLiteral("Allocating video digitizer"));
        s_shared = create(sharedOpener(), UserDefaults::standardUserDefaults()).release();
    }
    return s_shared;
}

VideoDigitizer *VideoDigitizer::existingSharedDigitizer() {
    return s_shared;
}

void VideoDigitizer::dispose() {
    // The timer goes first so no tick runs on an object being destroyed.
    if (s_shared) s_shared->shutdownTimers();
    delete s_shared;
    s_shared = nullptr;
}

void VideoDigitizer::setDeviceOpener(DeviceOpener opener) {
    sharedOpener() = std::move(opener);
}

// ---- creation

std::unique_ptr<VideoDigitizer> VideoDigitizer::create(DeviceOpener opener, UserDefaults &defaults,
                                                       Clock clock) {
    Log::line(QStringLiteral("Beginning initialize for video digitizer"));
    // Checked before anything is opened, so with capture off the camera is never touched.
    if (!defaults.boolForKey(kVideoCaptureEnabledKey)) {
        Log::line(QStringLiteral("Video capture is not enabled, autoreleasing and returning nil"));
        return nullptr;
    }
    std::unique_ptr<VideoDigitizer> digitizer(
        new VideoDigitizer(std::move(opener), defaults, clock ? std::move(clock) : monotonicClock()));
    Log::line(QStringLiteral("Opening the camera in digitizer"));
    // The device must exist before getVideoDigitizerInfo and loadSettings, which both read it; a
    // failed open returns nullptr and the unique_ptr deletes the half-made object.
    digitizer->device_ = digitizer->opener_ ? digitizer->opener_() : nullptr;
    if (!digitizer->device_) {
        Log::line(QStringLiteral("Had an error in video digitizer init, cleaning up"));
        Log::line(QStringLiteral("Releasing video digitizer in init error handler and returning nil"));
        return nullptr;
    }
    digitizer->getVideoDigitizerInfo(); // the camera's name is known from the start
    Log::line(QStringLiteral("Loading saved settings in digitizer init"));
    digitizer->loadSettings();
    Log::line(QStringLiteral("Creating an idle timer in digitizer init"));
    // Made last, once device and settings are in place; PreciseTimer keeps the 33 ms tick and the
    // per-frame intervals idleTimer sets close to their values.
    digitizer->timer_ = std::make_unique<QTimer>();
    digitizer->timer_->setTimerType(Qt::PreciseTimer);
    digitizer->timer_->setInterval(kTickMs);
    connect(digitizer->timer_.get(), &QTimer::timeout, digitizer.get(), &VideoDigitizer::idleTimer);
    digitizer->timer_->start();
    Log::line(QStringLiteral("Initialization complete; returning initialized object"));
    return digitizer;
}

VideoDigitizer::VideoDigitizer(DeviceOpener opener, UserDefaults &defaults, Clock clock)
    : opener_(std::move(opener))
    , defaults_(defaults)
    , clock_(std::move(clock)) {}

// Timer off first so no tick runs mid-teardown, then the captions, then the camera is stopped
// before the scalers it feeds are released.
VideoDigitizer::~VideoDigitizer() {
    shutdownTimers();
    textCaption_.reset();
    iconCaption_.reset();
    if (device_) device_->stop();
    endDecompressSequence();
}

void VideoDigitizer::shutdownTimers() {
    timer_.reset();
}

QSize VideoDigitizer::videoSize(int sizeIndex) {
    // Outside 0 to kSizeCount - 1 the answer is an empty QSize, which configWithSize refuses.
    if (sizeIndex < 0 || sizeIndex >= kSizeCount) return {};
    return kVideoSizeTable[sizeIndex];
}

Surface VideoDigitizer::finalGWorld() const {
    // Empty until configOffscreen has allocated the buffer; rows are exactly width times 4 bytes.
    if (!finalGWorldBytes_) return {};
    return Surface{finalGWorldBytes_.get(), viewRect_.width() * 4, viewRect_};
}

// ---- configuration

int VideoDigitizer::configWithSize(int size, int disposition) {
    const QSize table = videoSize(size);
    // A bad size index returns before the device is stopped, so the running configuration is left
    // as it was.
    if (table.isEmpty()) {
        Log::line(QStringLiteral("Video size %1 is not offered").arg(size));
        return kParamErr;
    }
    if (!device_) return kParamErr;
    // Stopped and its scalers released before any rectangle changes, so no frame arrives sized for
    // the old buffers.
    device_->stop();
    endDecompressSequence();
    getVideoDigitizerInfo();
    videoSize_ = size;
    videoDisposition_ = disposition;
    viewRect_ = FrameRect::ofSize(table.width(), table.height());
    // Example: a 640 by 480 camera at size 2 with Fill gives a 320 by 240 capture region and copy
    // rects equal to it and the view, which is the direct path in dataProc.
    vdigRect_ = calculateVDIGRect(device_->sourceBounds(), size, disposition);
    if (vdigRect_.isEmpty()) {
        Log::line(QStringLiteral("GetBestVDIGRect error %1").arg(kParamErr));
        return kParamErr;
    }
    copyRects_ = calculateCopyRects(vdigRect_, viewRect_, disposition);
    if (const int result = configOffscreen(); result != 0) {
        Log::line(QStringLiteral("ConfigOffscreen error %1").arg(result));
        return result;
    }
    // A camera that would not start is tried again by the tick; the result is not the caller's concern.
    if (const int result = device_->start(QSize(vdigRect_.width(), vdigRect_.height()), kFramesPerSecond)) {
        Log::line(QStringLiteral("Camera start error %1").arg(result));
        setCameraStatus(CameraStatus::NotStarted, result);
        return 0;
    }
    setCameraStatus(CameraStatus::Capturing, 0);
    // A pause set earlier is passed on to this device.
    if (isPaused_) device_->setPaused(true);
    // Cleared so the watchdog in tick waits for this configuration's first frame before it times
    // stalls.
    gotFirstFrame_ = false;
    // One poll at once; unlike a failed start, its error goes back to the caller.
    if (const int result = idleDevice(); result != 0) {
        Log::line(QStringLiteral("Camera idle error %1").arg(result));
        return result;
    }
    return 0;
}

void VideoDigitizer::getVideoDigitizerInfo() {
    componentName_ = device_ ? device_->name() : QString();
}

FrameRect VideoDigitizer::calculateVDIGRect(QSize sourceBounds, int size, int disposition) {
    if (sourceBounds.isEmpty()) return {};
    const FrameRect full = FrameRect::ofSize(sourceBounds.width(), sourceBounds.height());
    FrameRect region = full;
    // Dispositions 1 and 2 capture the camera's whole area.
    if (disposition == 1 || disposition == 2) return region;
    const QSize target = videoSize(size);
    const int targetArea = target.width() * target.height();
    FrameRect candidate = full;
    // Each of three halvings that still holds the size's pixel count becomes the region; as the
    // areas only shrink, the last one kept is the smallest. Example, 640 by 480 at size 2 (76800
    // pixels): 320 by 240 has 76800 and is kept, 160 by 120 is not, so 320 by 240.
    for (int halving = 0; halving < 3; ++halving) {
        candidate = halved(candidate);
        if (area(candidate) >= targetArea) region = candidate;
    }
    return region;
}

VideoDigitizer::CopyRects VideoDigitizer::calculateCopyRects(const FrameRect &vdigRect,
                                                             const FrameRect &viewRect, int disposition) {
    CopyRects rects{vdigRect, viewRect};
    if (vdigRect.isEmpty()) return rects;
    // The height the capture region would have at the view's width. Example, 352 by 288 into 320
    // by 240: 288 times 320 over 352 is 261. Fill matches by width (261 is at least 240) and
    // overflows the view; Fit matches by height to stay inside it; dispositions 1 and 2 keep the
    // width match.
    const int scaledHeight = vdigRect.height() * viewRect.width() / vdigRect.width();
    bool byWidth = true;
    if (disposition == Fill)
        byWidth = scaledHeight >= viewRect.height();
    else if (disposition == Fit)
        byWidth = scaledHeight <= viewRect.height();
    rects.destination =
        byWidth ? makeDestRectUsingWidth(vdigRect, viewRect) : makeDestRectUsingHeight(vdigRect, viewRect);
    return rects;
}

FrameRect VideoDigitizer::makeDestRectUsingWidth(const FrameRect &source, const FrameRect &window) {
    const int height = source.height() * window.width() / source.width();
    // Centred with integer division: 261 rows in a 240-row window give top (240 - 261) / 2, which
    // truncates to -10, so the rectangle runs from -10 to 251 and processFrame crops it.
    const int top = window.top + (window.height() - height) / 2;
    return FrameRect::fromEdges(top, window.left, top + height, window.right);
}

FrameRect VideoDigitizer::makeDestRectUsingHeight(const FrameRect &source, const FrameRect &window) {
    const int width = window.height() * source.width() / source.height();
    // Example, 352 by 288 into 320 by 240: width 240 times 352 over 288 is 293 and left is 13,
    // leaving black bars of 13 and 14 columns.
    const int left = window.left + (window.width() - width) / 2;
    return FrameRect::fromEdges(window.top, left, window.bottom, left + width);
}

int VideoDigitizer::configOffscreen() {
    // Resized and zeroed on every configuration (320 by 240 gives 307200 bytes); dataProc takes a
    // non-empty decode surface to mean configured.
    recordGWorldBytes_.assign(std::size_t(area(vdigRect_)) * 4, 0);
    const std::size_t needed = std::size_t(area(viewRect_)) * 4;
    // Replaced only when its byte size changes, so the address finalGWorld returns stays the same
    // across configurations of one size; nothrow turns a failed allocation into kMemFullErr.
    if (!finalGWorldBytes_ || finalGWorldSize_ != needed) {
        finalGWorldBytes_.reset(new (std::nothrow) std::uint8_t[needed]);
        finalGWorldSize_ = finalGWorldBytes_ ? needed : 0;
        if (!finalGWorldBytes_) return kMemFullErr;
    }
    // Cleared so letterbox bars and uncovered areas are black before the first frame.
    surfacepixels::fillBlack(finalGWorld(), viewRect_);
    return 0;
}

void VideoDigitizer::endDecompressSequence() {
    // Both scalers are reset together whenever the device stops, so the next frame's size and
    // format are taken up fresh.
    decompressSequence_.reset();
    copySequence_.reset();
}

// ---- settings

int VideoDigitizer::showSettingsWindow() {
    CameraSettingsPresenter *presenter = settingsPresenter_;
    // With no device, no presenter or no controls nothing is stopped; a beep needs a presenter.
    if (!device_ || !presenter || device_->controls().isEmpty()) {
        if (presenter) presenter->beep();
        return 0;
    }
    device_->stop();
    endDecompressSequence();
    // inConfig_ makes tick return at once while the dialog runs, so neither the watchdog nor a
    // retry reopens the camera under it; afterwards the same size and disposition are applied
    // again.
    inConfig_ = true;
    gotFirstFrame_ = false;
    presenter->runSettingsDialog(*device_);
    inConfig_ = false;
    return configWithSize(videoSize_, videoDisposition_);
}

void VideoDigitizer::saveSettings() {
    if (!device_) return;
    QJsonArray controls;
    // Buttons hold no lasting value and are skipped; a camera with only buttons writes nothing,
    // leaving earlier saved settings in place.
    for (const CameraControl &control : device_->controls())
        if (control.type != CameraControl::Type::Button)
            controls.append(
                QJsonObject{{settingskeys::id, qint64(control.id)}, {settingskeys::value, control.value}});
    if (controls.isEmpty()) return;
    // The camera's name is stored with the values so loadSettings can refuse another camera's
    // settings.
    const QJsonObject settings{{settingskeys::camera, device_->name()}, {settingskeys::controls, controls}};
    defaults_.setObject(QJsonDocument(settings).toJson(QJsonDocument::Compact),
                        QLatin1String(kVideoDigitizerSettingsKey));
}

// Settings of another camera, and values it does not offer, are left out.
void VideoDigitizer::loadSettings() {
    if (!device_) return;
    const QByteArray data = defaults_.dataForKey(QLatin1String(kVideoDigitizerSettingsKey));
    if (data.isEmpty()) return;
    const QJsonObject settings = QJsonDocument::fromJson(data).object();
    if (settings.value(settingskeys::camera).toString() != device_->name()) return;
    const QList<CameraControl> offered = device_->controls();
    for (const QJsonValue &entry : settings.value(settingskeys::controls).toArray()) {
        const QJsonObject stored = entry.toObject();
        const auto id = quint32(stored.value(settingskeys::id).toInteger(-1));
        const int value = stored.value(settingskeys::value).toInt();
        for (const CameraControl &control : offered) {
            if (control.id != id || control.type == CameraControl::Type::Button) continue;
            // Applied only when the control is still offered, is not a button, lies within its
            // minimum and maximum inclusive and differs from its current value, so loading twice
            // sets nothing the second time.
            if (value >= control.minimum && value <= control.maximum && value != control.value)
                device_->setControl(id, value);
        }
    }
}

// ---- capture

void VideoDigitizer::setIsPaused(bool paused) {
    isPaused_ = paused;
    lastFrameTicks_ = clock_(); // resuming after a long pause is no stall
    // With no device the flag is still kept, and configWithSize passes it to the next device.
    if (device_) device_->setPaused(paused);
}

void VideoDigitizer::setTextCaption(std::shared_ptr<TextCaption> caption) {
    textCaption_ = std::move(caption);
}

void VideoDigitizer::setIconCaption(std::shared_ptr<IconCaption> caption) {
    iconCaption_ = std::move(caption);
}

int VideoDigitizer::idleDevice() {
    if (!device_) return 0;
    // The device calls dataProc for each picture during this poll, on this thread; tick reads
    // -ENODEV from it as the camera being gone.
    return device_->idle([this](const AVFrame &frame) { dataProc(frame); });
}

void VideoDigitizer::idleTimer() {
    tick();
    // A camera that makes its frames on a clock is asked once a frame, when the next is due; one that
    // delivers at its own pace is asked on every tick.
    const std::optional<std::chrono::milliseconds> wait =
        device_ && cameraStatus_ == CameraStatus::Capturing ? device_->untilNextFrame() : std::nullopt;
    // Clamped to 1 to 2500 ms, so a due frame is never polled with a zero interval and the
    // watchdog runs at least twice in each stall period: 0 ms becomes 1, 66 stays 66, and no wait
    // or no capture gives 33.
    const int interval = wait ? int(std::clamp<qint64>(wait->count(), 1, kStallMs / 2)) : kTickMs;
    if (timer_ && timer_->interval() != interval) timer_->setInterval(interval);
}

void VideoDigitizer::tick() {
    if (inConfig_) return;
    if (cameraStatus_ != CameraStatus::Capturing) {
        // A camera that is missing or not started is reopened no sooner than kRetryMs after its
        // status was last set; each failed reopen sets it again, moving the next try on.
        if (clock_() >= nextRetryTicks_) reopen();
        return;
    }
    // A gone camera is dropped at once instead of waiting out the watchdog.
    if (idleDevice() == -ENODEV) return cameraLost();
    // The watchdog fires only after this configuration's first frame, while unpaused, once more
    // than 5000 ms have passed since the last kept frame.
    if (isPaused_ || inConfig_ || !gotFirstFrame_ || clock_() <= lastFrameTicks_ + kStallMs) return;
    restart();
}

void VideoDigitizer::restart() {
    Log::line(QStringLiteral("Video digitizer '%1' has stopped generating video frames.  Forcing restart...")
                  .arg(componentName_));
    reopen();
}

// Unplugged: the camera is let go now rather than after the watchdog's five seconds.
void VideoDigitizer::cameraLost() {
    Log::line(QStringLiteral("Video digitizer '%1' is gone").arg(componentName_));
    gotFirstFrame_ = false;
    // Reached only after idleDevice answered -ENODEV, which needs a device, so device_ is set
    // here.
    device_->stop();
    endDecompressSequence();
    device_.reset();
    // Missing sets the retry time, so tick reopens through the opener later.
    setCameraStatus(CameraStatus::Missing, 0);
}

void VideoDigitizer::reopen() {
    gotFirstFrame_ = false;
    if (device_) device_->stop();
    endDecompressSequence();
    // The old device is released before the opener runs, so the same camera can be opened again;
    // its settings are reloaded before configWithSize starts it.
    device_.reset();
    device_ = opener_ ? opener_() : nullptr;
    if (!device_) return setCameraStatus(CameraStatus::Missing, 0);
    loadSettings();
    // A camera that starts but fails at once is tried again as one that did not start.
    if (const int result = configWithSize(videoSize_, videoDisposition_); result != 0)
        setCameraStatus(CameraStatus::NotStarted, result);
}

// Every state but capturing has the tick look again a few seconds on.
void VideoDigitizer::setCameraStatus(CameraStatus status, int startError) {
    // The retry time moves on with every non-capturing call, even an unchanged one, but the
    // notification is posted only when the status or the start error differs.
    if (status != CameraStatus::Capturing) nextRetryTicks_ = clock_() + kRetryMs;
    if (status == cameraStatus_ && startError == startError_) return;
    cameraStatus_ = status;
    startError_ = startError;
    NotificationCenter::defaultCenter().post(QLatin1String(kVideoDigitizerStatusNotification), this);
}

void VideoDigitizer::dataProc(const AVFrame &frame) {
    if (recordGWorldBytes_.empty()) return; // not configured yet
    const int width = vdigRect_.width();
    const int height = vdigRect_.height();
    // When the capture region is the frame (the usual case) the picture is decoded straight into the
    // frame buffer: the copy would move every byte once more and change none.
    const bool direct = copyRects_.source == vdigRect_ && copyRects_.destination == viewRect_ &&
                        vdigRect_.width() == viewRect_.width() && vdigRect_.height() == viewRect_.height();
    if (direct && isPaused_) return; // the buffer keeps the last frame
    // A camera may change its picture's size or format at any frame; the scaler follows.
    const FrameScaler::Target target{direct ? finalGWorldBytes_.get() : recordGWorldBytes_.data(), width,
                                     height, width * 4, FrameScaler::Layout::ARGB};
    if (!decompressSequence_.scale(frame, target)) {
        Log::line(QStringLiteral("Camera frame decode error"));
        if (direct) return; // nothing sound to show: the buffer holds the last frame and its captions
    }
    // Paused with copying: the picture is decoded into the decode surface, but the frame buffer,
    // captions and notification are left as they were.
    if (isPaused_) return;
    // These two feed tick's watchdog; the frame time is taken before copying and captions.
    gotFirstFrame_ = true;
    lastFrameTicks_ = clock_();
    if (!direct) processFrame();
    // Drawn into the frame buffer after each kept picture, so the captions lie over every new
    // frame.
    drawCaption();
    NotificationCenter::defaultCenter().post(QLatin1String(kVideoFrameNotification), this);
}

void VideoDigitizer::processFrame() {
    const Surface frame = finalGWorld();
    if (!frame.isValid()) return;
    const FrameRect &source = copyRects_.source;
    const FrameRect &destination = copyRects_.destination;
    // Example: a Fill destination of rows -10 to 251 in a 240-row view leaves visible equal to the
    // view and nothing is cleared; a Fit destination of columns 13 to 306 makes visible smaller,
    // so the whole view is blacked first.
    const FrameRect visible = destination.intersected(viewRect_);
    if (visible != viewRect_) surfacepixels::fillBlack(frame, viewRect_);
    if (visible.isEmpty() || source.isEmpty()) return;
    const int sourceRowBytes = vdigRect_.width() * 4;
    if (source.width() == destination.width() && source.height() == destination.height()) {
        // One to one: the rows that show, as they are.
        const int dx = visible.left - destination.left;
        const int dy = visible.top - destination.top;
        for (int y = 0; y < visible.height(); ++y)
            std::memcpy(frame.pixel(visible.left, visible.top + y),
                        recordGWorldBytes_.data() + std::ptrdiff_t(source.top + dy + y) * sourceRowBytes +
                            std::ptrdiff_t(source.left + dx) * 4,
                        std::size_t(visible.width()) * 4);
        return;
    }
    // Scaled: the part of the source that lands inside the frame, into the part of the frame it covers,
    // so a fill crops evenly and nothing is written past the buffer.
    const auto sourceX = [&](int x) {
        // Maps a frame-buffer coordinate back into the decode surface. With destination rows -10
        // to 251 and 288 source rows, row 0 maps to 10 times 288 over 261, 11, and row 240 to 250
        // times 288 over 261, 275, so rows 11 to 275 fill the 240 visible rows.
        return source.left + (x - destination.left) * source.width() / destination.width();
    };
    const auto sourceY = [&](int y) {
        return source.top + (y - destination.top) * source.height() / destination.height();
    };
    const FrameRect from = FrameRect::fromEdges(sourceY(visible.top), sourceX(visible.left),
                                                sourceY(visible.bottom), sourceX(visible.right));
    if (from.isEmpty()) return;
    // Starts at from's top-left in the decode surface and keeps the surface's full row length as
    // its stride.
    const FrameScaler::Picture part{recordGWorldBytes_.data() + std::ptrdiff_t(from.top) * sourceRowBytes +
                                        std::ptrdiff_t(from.left) * 4,
                                    from.width(), from.height(), sourceRowBytes, FrameScaler::Layout::ARGB};
    copySequence_.scale(part,
                        FrameScaler::Target{frame.pixel(visible.left, visible.top), visible.width(),
                                            visible.height(), frame.rowBytes, FrameScaler::Layout::ARGB});
}

void VideoDigitizer::drawCaption() {
    const Surface frame = finalGWorld();
    // Icon before text, so where they overlap the text is on top.
    if (iconCaption_) iconCaption_->draw(frame, viewRect_);
    if (textCaption_) textCaption_->draw(frame, viewRect_);
}
