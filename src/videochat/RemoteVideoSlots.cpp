/*
 * Keeps each slot's last picture and passes it on to the attached view, all while holding mutex_.
 * Because forwarding happens under the lock, setView waits out any forwarding already in progress
 * before it swaps the view.
 */
#include "videochat/RemoteVideoSlots.h"

void RemoteVideoSlots::setView(RemoteVideoSink *view) {
    const std::lock_guard lock(mutex_);
    view_ = view;
}

RemoteVideoSlots::Picture RemoteVideoSlots::picture(int index) const {
    // An index outside 0..kSlotCount-1 gives a default Picture: an empty image, Kind::None and a
    // count of 0. Otherwise the picture is copied out under the lock.
    if (!isSlot(index)) return {};
    const std::lock_guard lock(mutex_);
    return slots_[std::size_t(index)];
}

// The caller must already hold mutex_ and must have checked the index.
void RemoteVideoSlots::keep(const QImage &image, Kind kind, int index) {
    Picture &slot = slots_[std::size_t(index)];
    slot.image = image;
    slot.kind = kind;
    // The count is never reset; resetImageForIndex clears only the image and the kind.
    ++slot.count;
}

void RemoteVideoSlots::renderImageFrame(const QImage &image, int index) {
    if (!isSlot(index)) return;
    const std::lock_guard lock(mutex_);
    keep(image, Kind::JPEG, index);
    if (view_) view_->renderImageFrame(image, index);
}

void RemoteVideoSlots::renderImageFrame2(const QImage &image, int index) {
    if (!isSlot(index)) return;
    const std::lock_guard lock(mutex_);
    keep(image, Kind::MPEG4, index);
    if (view_) view_->renderImageFrame2(image, index);
}

void RemoteVideoSlots::renderVideoFrame(std::shared_ptr<const PixelBuffer> buffer, int index) {
    if (!isSlot(index) || !buffer) return;
    const std::lock_guard lock(mutex_);
    // The slot keeps a converted copy, so the buffer can then be moved on to the view.
    keep(buffer->toImage(), Kind::MPEG4, index);
    if (view_) view_->renderVideoFrame(std::move(buffer), index);
}

void RemoteVideoSlots::resetImageForIndex(int index) {
    if (!isSlot(index)) return;
    const std::lock_guard lock(mutex_);
    slots_[std::size_t(index)].image = QImage();
    slots_[std::size_t(index)].kind = Kind::None;
    if (view_) view_->resetImageForIndex(index);
}
