#pragma once

#include "media/RemoteVideoSink.h"
#include "media/windows/QuartzComposerView.h"

#include <QColor>
#include <QImage>
#include <array>
#include <mutex>
#include <optional>

class VideoRemoteComposition;

// The remote video of a call: the participants' pictures in slots 0 to 2, laid out by the display
// index (the number of participants minus one, plus 3 for MPEG-4 pictures) over the background colour.
//
// Decoder threads hand pictures over through RemoteVideoSink and take only that slot's lock. The render
// thread holds the renderer lock and takes each slot's lock in turn; a slot lock is never held while
// the renderer lock is asked for. setDisplayIndex and setBackgroundColor take only the renderer lock.
class RemoteVideoQCView final : public QuartzComposerView, public RemoteVideoSink {
    Q_OBJECT
public:
    static constexpr int kSlotCount = 3;

    explicit RemoteVideoQCView(QWidget *parent = nullptr);
    ~RemoteVideoQCView() override;

    // RemoteVideoSink
    void renderImageFrame(const QImage &image, int index) override;
    void renderImageFrame2(const QImage &image, int index) override;
    void renderVideoFrame(std::shared_ptr<const PixelBuffer> buffer, int index) override;
    void resetImageForIndex(int index) override;

    int displayIndex() const { return displayIndex_; }
    // Main thread.
    void setDisplayIndex(int index);
    void setBackgroundColor(const QColor &color);
    // Names and messages are not shown over the video.
    void setName(const QString &, int) {}
    void setMessage(const QString &, int) {}

    // The pictures shown in empty slots: inputs A to C take the one drawn upside down.
    const QImage &blankImage() const { return blankImage_; }
    const QImage &blankImageFlipped() const { return blankImageFlipped_; }

protected:
    std::unique_ptr<Composition> createComposition() override;
    void initCompositionValues() override;
    bool updateCompositionValues() override;

private:
    struct Slot {
        std::mutex lock;
        QImage image; // from a JPEG frame
        bool imageFlag = false;
        QImage image2; // from the MPEG-4 decoder
        bool imageFlag2 = false;
        std::shared_ptr<const PixelBuffer> pixelBuffer;
        bool pixelBufferFlag = false;
    };
    static bool isSlot(int index) { return index >= 0 && index < kSlotCount; }
    static void clearPictures(Slot &slot);
    VideoRemoteComposition *composition() const;
    // Inputs of one slot; slot lock held.
    QImage inputA(const Slot &slot) const;
    QImage inputD(const QImage &picture) const;

    std::array<Slot, kSlotCount> slots_;
    int displayIndex_ = 0;
    std::optional<QColor> bgColor_;
    QImage blankImage_;
    QImage blankImageFlipped_;
};
