#pragma once

#include "media/RemoteVideoSink.h"

#include <QImage>
#include <array>
#include <mutex>

// Where the decode threads put the pictures of the call's participants: the last picture of each slot
// is kept, counted and passed on to the remote view when one is attached. So a call's video arrives
// even while no view shows it, and a view that comes later starts from the last pictures. Any thread.
class RemoteVideoSlots final : public RemoteVideoSink {
public:
    static constexpr int kSlotCount = 3;

    enum class Kind { None, JPEG, MPEG4 };
    struct Picture {
        QImage image; // JPEG pictures as decoded (upside down); MPEG-4 pictures upright
        Kind kind = Kind::None;
        quint64 count = 0; // pictures the slot received since the program started
    };

    // The view that shows the pictures from now on (none: nothing is passed on). When this returns,
    // no picture is being passed on to the view that was attached before, so it may go.
    void setView(RemoteVideoSink *view);
    Picture picture(int index) const;

    void renderImageFrame(const QImage &image, int index) override;
    void renderImageFrame2(const QImage &image, int index) override;
    void renderVideoFrame(std::shared_ptr<const PixelBuffer> buffer, int index) override;
    void resetImageForIndex(int index) override;

private:
    static bool isSlot(int index) { return index >= 0 && index < kSlotCount; }
    void keep(const QImage &image, Kind kind, int index);

    mutable std::mutex mutex_; // taken before any lock of the view
    std::array<Picture, kSlotCount> slots_;
    RemoteVideoSink *view_ = nullptr;
};
