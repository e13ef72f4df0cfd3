#pragma once

#include "platform/CaptureDevice.h"

#include <QSize>
#include <QString>
#include <chrono>
#include <memory>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
class V4L2Device;

// The camera through libavdevice: a video capture device of the kernel's video interface, or the
// lavfi test pattern when asked for (tests, trying the program out). Frames are read without blocking
// on every idle call and decoded to pictures in the camera's own format and size. Main thread only.
class CameraSource final : public CaptureDevice {
public:
    // ORVO_CAMERA chooses: "lavfi" the test pattern ("lavfi:5" at 5 frames a second at most), a path
    // that device; "v4l2" or unset the first capture device. nullptr when there is none, when the chosen
    // camera cannot be opened or when the codec libraries are missing.
    static std::unique_ptr<CaptureDevice> openDefault();
    static std::unique_ptr<CameraSource> openDevice(const QString &path);
    // 320 by 240 pixels.
    static std::unique_ptr<CameraSource> openTestPattern();

    ~CameraSource() override;
    CameraSource(const CameraSource &) = delete;
    CameraSource &operator=(const CameraSource &) = delete;

    QString name() const override;
    QSize sourceBounds() const override;
    int start(QSize size, double framesPerSecond) override;
    void stop() override;
    void setPaused(bool paused) override;
    int idle(const FrameHandler &deliver) override;
    // The test pattern's next frame; none for a capture device.
    std::optional<std::chrono::milliseconds> untilNextFrame() const override;
    QList<CameraControl> controls() const override;
    bool setControl(quint32 id, int value) override;

private:
    struct Input;
    explicit CameraSource(std::unique_ptr<V4L2Device> device);
    int openInput(QSize size, double framesPerSecond);
    // Reads one packet and delivers what it decodes to; AVERROR(EAGAIN) when none is ready.
    int readOne(const FrameHandler &deliver);
    int idleDevice(const FrameHandler &deliver);
    int idleTestPattern(const FrameHandler &deliver);

    std::unique_ptr<V4L2Device> device_; // null for the test pattern
    std::unique_ptr<Input> input_;
    bool paused_ = false;
    // The test pattern is made as fast as it is read, so frames are handed out at the rate asked for.
    double framesPerSecond_ = 15;
    double rateLimit_ = 0; // none
    std::chrono::steady_clock::time_point pacingStart_;
    qint64 framesPaced_ = 0;
};
