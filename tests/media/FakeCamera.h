#pragma once

#include "platform/CaptureDevice.h"

#include <QColor>
#include <QImage>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

extern "C" {
#include <libavutil/frame.h>
}

// A camera of the test's making: it delivers the picture it is given, once per idle call while it holds
// frames to give, and keeps settings in memory. Counters say what the camera source asked of it.
struct FakeCamera : CaptureDevice {
    struct Counters {
        int starts = 0;
        int stops = 0;
        QSize lastStartSize;
        int setControls = 0;
        int idles = 0;
    };

    explicit FakeCamera(QSize bounds, std::shared_ptr<Counters> counters = std::make_shared<Counters>())
        : bounds_(bounds)
        , counters_(std::move(counters)) {}

    // Every idle call delivers this picture (ARGB) while framesToGive is above 0.
    void setPicture(const QImage &picture) { picture_ = picture.convertToFormat(QImage::Format_ARGB32); }
    int framesToGive = 0;
    // What start answers (-EBUSY: another program has it); a camera that did not start delivers nothing.
    int startResult = 0;
    // When set, what idle answers, delivering nothing (-ENODEV: unplugged).
    int idleResult = 0;
    // Set: a camera that makes its frames on a clock, the next due this far on.
    std::optional<std::chrono::milliseconds> nextFrameIn;
    QString cameraName = QStringLiteral("Fake Camera");
    QList<CameraControl> settings;

    QString name() const override { return cameraName; }
    QSize sourceBounds() const override { return bounds_; }
    int start(QSize size, double) override {
        ++counters_->starts;
        counters_->lastStartSize = size;
        started_ = startResult == 0;
        return startResult;
    }
    void stop() override {
        if (started_) ++counters_->stops;
        started_ = false;
    }
    void setPaused(bool paused) override { paused_ = paused; }
    std::optional<std::chrono::milliseconds> untilNextFrame() const override { return nextFrameIn; }
    int idle(const FrameHandler &deliver) override {
        ++counters_->idles;
        if (idleResult != 0) return idleResult;
        if (!started_ || paused_ || framesToGive <= 0 || picture_.isNull()) return 0;
        --framesToGive;
        // The picture as the camera would hand it over: a frame in the camera's own format.
        AVFrame *frame = av_frame_alloc();
        frame->format = AV_PIX_FMT_RGB32; // QImage ARGB32: 0xAARRGGBB in the machine's byte order
        frame->width = picture_.width();
        frame->height = picture_.height();
        frame->data[0] = const_cast<uint8_t *>(picture_.constBits());
        frame->linesize[0] = int(picture_.bytesPerLine());
        deliver(*frame);
        av_frame_free(&frame);
        return 0;
    }
    QList<CameraControl> controls() const override { return settings; }
    bool setControl(quint32 id, int value) override {
        ++counters_->setControls;
        for (CameraControl &control : settings)
            if (control.id == id) {
                control.value = value;
                return true;
            }
        return false;
    }

private:
    QSize bounds_;
    std::shared_ptr<Counters> counters_;
    QImage picture_;
    bool started_ = false;
    bool paused_ = false;
};

// A picture in one colour, with an optional band of another colour across its top rows.
inline QImage pictureOf(QSize size, QColor colour, int bandRows = 0, QColor band = Qt::red) {
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(colour);
    for (int y = 0; y < bandRows && y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            picture.setPixelColor(x, y, band);
    return picture;
}
