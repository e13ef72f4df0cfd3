#pragma once

#include "media/FrameRect.h"
#include "media/Surface.h"
#include "platform/CaptureDevice.h"
#include "platform/video/FrameScaler.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

class IconCaption;
class TextCaption;
class CameraSettingsPresenter;
class UserDefaults;

// Posted on the main thread after every camera frame, object the digitizer. Read or copy the frame
// buffer (VideoDigitizer::finalGWorld) while handling it: the next frame overwrites it in place.
inline constexpr char kVideoFrameNotification[] = "VideoDigitizerFrameReady";
// The camera's own settings, as data in a format of this program.
inline constexpr char kVideoDigitizerSettingsKey[] = "videoDigitizerSettings";
// Posted on the main thread when the camera is lost, found again or fails to start (cameraStatus),
// object the digitizer.
inline constexpr char kVideoDigitizerStatusNotification[] = "VideoDigitizerStatusChanged";

// The one camera of the program. A tick on the main thread asks the camera for its frames (every 33 ms,
// or when the next is due for a camera that makes them on a clock); each
// frame is scaled into a decode surface of the capture region, copied (scaled, cropped or letterboxed)
// into the frame buffer, gets the icon caption and then the text caption drawn in, and is announced
// with kVideoFrameNotification. A watchdog in the tick reopens a camera that stopped delivering for
// five seconds. A camera that goes away (unplugged) is let go at once; one that is gone, or that does
// not start (in use by another program), is looked for again every few seconds and taken back when it
// is there. Main thread only; takes no locks.
//
// The frame buffer: viewRect's size (320 by 240), 4 bytes a pixel in the order alpha, red, green,
// blue, opaque, rows of exactly width times 4 bytes, top row first, black where the camera picture
// does not reach.
class VideoDigitizer : public QObject {
    Q_OBJECT
public:
    using DeviceOpener = std::function<std::unique_ptr<CaptureDevice>()>;
    // Milliseconds of a clock that never goes back.
    using Clock = std::function<qint64()>;

    enum Disposition { Fit = 0, Fill = 3 };
    enum class CameraStatus {
        Capturing, // started, or not configured yet
        Missing,   // gone, and not found again yet
        NotStarted // there, but it would not start (startError says why)
    };
    static constexpr int kSizeCount = 6;
    static constexpr int kDefaultSize = 2; // 320 by 240
    static constexpr double kFramesPerSecond = 15;
    static constexpr int kTickMs = 33;
    static constexpr qint64 kStallMs = 5000;
    static constexpr qint64 kRetryMs = 3000;
    // Results besides the camera's own error codes.
    static constexpr int kParamErr = -50;
    static constexpr int kMemFullErr = -108;

    // The digitizer, made on the first call; nullptr when capture is turned off or there is no camera.
    // Made once a run: after a failure, or after dispose, every call answers nullptr.
    static VideoDigitizer *sharedDigitizer();
    // The shared digitizer when one has been made and still lives; never makes one.
    static VideoDigitizer *existingSharedDigitizer();
    static void dispose();
    // The camera the shared digitizer opens (and reopens after a stall); by default CameraSource's.
    static void setDeviceOpener(DeviceOpener opener);

    // A digitizer of its own (the shared one is made this way): nullptr when the user default
    // "videoCaptureEnabled" is off or the opener gives no camera. It records nothing until configured.
    static std::unique_ptr<VideoDigitizer> create(DeviceOpener opener, UserDefaults &defaults,
                                                  Clock clock = {});
    ~VideoDigitizer() override;

    static QSize videoSize(int sizeIndex); // the size table; empty outside it

    // 0, or the error of the first step that failed. A size index outside the table is refused
    // (kParamErr) and changes nothing; a new size gets a frame buffer of its own.
    int configWithSize(int size, int disposition);
    // The camera's settings dialog, then configuration again; 0 after a beep when the camera has no
    // settings.
    int showSettingsWindow();
    // The camera settings dialog, when the program has one (null: the settings cannot be shown).
    void setSettingsPresenter(CameraSettingsPresenter *presenter) { settingsPresenter_ = presenter; }
    void saveSettings();
    void loadSettings();

    bool isPaused() const { return isPaused_; }
    void setIsPaused(bool paused);

    std::shared_ptr<TextCaption> textCaption() const { return textCaption_; }
    void setTextCaption(std::shared_ptr<TextCaption> caption);
    std::shared_ptr<IconCaption> iconCaption() const { return iconCaption_; }
    void setIconCaption(std::shared_ptr<IconCaption> caption);

    // The frame buffer and its rectangle (0, 0, height, width); empty before the first configuration.
    Surface finalGWorld() const;
    FrameRect viewRect() const { return viewRect_; }
    // The camera's name; empty when there is none.
    QString componentName() const { return componentName_; }
    CameraStatus cameraStatus() const { return cameraStatus_; }
    // The camera's error code of the last start that failed (negative errno values, -EBUSY when another
    // program has the camera); 0 while capturing.
    int startError() const { return startError_; }

    void shutdownTimers();
    // The capture tick, with the watchdog; then the next tick is set for the camera's next frame.
    void idleTimer();

    // The capture region for a camera of these source bounds: the smallest halving (down to an eighth)
    // that still covers the size's area.
    static FrameRect calculateVDIGRect(QSize sourceBounds, int size, int disposition);
    struct CopyRects {
        FrameRect source;      // in the decode surface
        FrameRect destination; // in the frame buffer; may stick out of it
    };
    static CopyRects calculateCopyRects(const FrameRect &vdigRect, const FrameRect &viewRect,
                                        int disposition);
    static FrameRect makeDestRectUsingWidth(const FrameRect &source, const FrameRect &window);
    static FrameRect makeDestRectUsingHeight(const FrameRect &source, const FrameRect &window);

    // The per-frame path for one picture from the camera.
    void dataProc(const AVFrame &frame);

    // State the tests and the settings dialog read.
    CaptureDevice *device() const { return device_.get(); }
    FrameRect vdigRect() const { return vdigRect_; }
    CopyRects copyRects() const { return copyRects_; }
    bool gotFirstFrame() const { return gotFirstFrame_; }
    bool inConfig() const { return inConfig_; }

private:
    void tick();
    VideoDigitizer(DeviceOpener opener, UserDefaults &defaults, Clock clock);
    void getVideoDigitizerInfo();
    int configOffscreen();
    void endDecompressSequence();
    void processFrame();
    void drawCaption();
    void restart();
    // Opens the camera again and configures it as before.
    void reopen();
    void cameraLost();
    void setCameraStatus(CameraStatus status, int startError);
    int idleDevice();

    DeviceOpener opener_;
    UserDefaults &defaults_;
    CameraSettingsPresenter *settingsPresenter_ = nullptr;
    Clock clock_;
    std::unique_ptr<CaptureDevice> device_;
    std::unique_ptr<QTimer> timer_;
    QString componentName_;
    bool isPaused_ = false;
    bool inConfig_ = false;
    int videoSize_ = kDefaultSize;
    int videoDisposition_ = Fill;
    FrameRect vdigRect_;
    FrameRect viewRect_;
    CopyRects copyRects_;
    bool gotFirstFrame_ = false;
    qint64 lastFrameTicks_ = 0;
    CameraStatus cameraStatus_ = CameraStatus::Capturing;
    int startError_ = 0;
    qint64 nextRetryTicks_ = 0;

    // The decode surface (vdigRect's size) and the frame buffer, both alpha, red, green, blue.
    std::vector<std::uint8_t> recordGWorldBytes_;
    std::unique_ptr<std::uint8_t[]> finalGWorldBytes_;
    std::size_t finalGWorldSize_ = 0;
    FrameScaler decompressSequence_; // camera picture to decode surface
    FrameScaler copySequence_;       // decode surface to frame buffer, when it scales

    std::shared_ptr<TextCaption> textCaption_;
    std::shared_ptr<IconCaption> iconCaption_;
};
