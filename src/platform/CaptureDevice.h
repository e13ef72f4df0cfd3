#pragma once

#include "platform/CameraControl.h"

#include <QList>
#include <QSize>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

struct AVFrame;

// A source of camera pictures as the camera source of the media engine drives it: started at a size and
// rate, then asked on every tick for the frames that are ready. Main thread only.
class CaptureDevice {
public:
    using FrameHandler = std::function<void(const AVFrame &frame)>;

    virtual ~CaptureDevice() = default;

    // The name the member knows the camera by.
    virtual QString name() const = 0;
    // The largest picture the camera can deliver; empty when it cannot tell.
    virtual QSize sourceBounds() const = 0;
    // Starts delivering pictures of about this size (the camera may pick the nearest it has) at this rate.
    // 0, or a negative error code, errno values negated (-EBUSY: another program has the camera).
    virtual int start(QSize size, double framesPerSecond) = 0;
    virtual void stop() = 0;
    // While paused no frame is delivered.
    virtual void setPaused(bool paused) = 0;
    // Hands every frame that is ready to deliver, in order, without waiting for more. 0, or a negative
    // error code when the camera failed (-ENODEV: it is gone).
    virtual int idle(const FrameHandler &deliver) = 0;
    // How long until the next frame is due, for a source that makes its frames on a clock of its own;
    // none for a camera that delivers at its own pace (it is asked on every tick).
    virtual std::optional<std::chrono::milliseconds> untilNextFrame() const { return std::nullopt; }

    // The settings the camera offers, with their current values; none for a camera without settings.
    virtual QList<CameraControl> controls() const = 0;
    virtual bool setControl(quint32 id, int value) = 0;
};
