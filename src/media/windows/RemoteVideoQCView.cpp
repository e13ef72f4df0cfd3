/*
 * Feeds a VideoRemoteComposition from a set of slots. Each slot has one A input and one D input.
 * Producers on any thread store a picture in a slot under that slot's lock, set the matching flag,
 * and ask the display link for a render. On the next refresh the base class calls
 * updateCompositionValues with the renderer lock held, and that call sends only the inputs whose
 * flags are set. Null pictures are replaced by blank resource images. The display index and
 * background colour are kept here and sent again whenever a composition is created.
 */
#include "media/windows/RemoteVideoQCView.h"

#include "media/VideoRemoteComposition.h"

namespace {
// D inputs are offset by kInputD from A inputs: slot 0 feeds inputs 0 and 3, and slot 2 feeds
// inputs 2 and 5.
constexpr int kInputD = 3;
} // namespace

// The flipped blank image fills empty A inputs, and the plain blank image fills empty D inputs.
RemoteVideoQCView::RemoteVideoQCView(QWidget *parent)
    : QuartzComposerView(parent)
    , blankImage_(QStringLiteral(":/images/vc_black_video.png"))
    , blankImageFlipped_(QStringLiteral(":/images/vc_black_video_flipped.png")) {}

RemoteVideoQCView::~RemoteVideoQCView() {
    // The render thread calls into this object; it stops before anything here goes.
    stopDisplayLink();
}

VideoRemoteComposition *RemoteVideoQCView::composition() const {
    return static_cast<VideoRemoteComposition *>(renderer());
}

std::unique_ptr<Composition> RemoteVideoQCView::createComposition() {
    return std::make_unique<VideoRemoteComposition>();
}

// A slot holds one kind of picture: storing one drops the others and clears their flags.
void RemoteVideoQCView::clearPictures(Slot &slot) {
    slot.image = QImage();
    slot.image2 = QImage();
    slot.pixelBuffer.reset();
    slot.imageFlag = slot.imageFlag2 = slot.pixelBufferFlag = false;
}

void RemoteVideoQCView::renderImageFrame(const QImage &image, int index) {
    // An index that isSlot rejects is ignored, and no render is requested.
    if (!isSlot(index)) return;
    Slot &slot = slots_[std::size_t(index)];
    {
        const std::lock_guard lock(slot.lock);
        clearPictures(slot);
        slot.image = image;
        slot.imageFlag = true;
    }
    // The render is requested after the slot lock is released, so the link thread's update can
    // take that lock.
    requestRender();
}

void RemoteVideoQCView::renderImageFrame2(const QImage &image, int index) {
    if (!isSlot(index)) return;
    Slot &slot = slots_[std::size_t(index)];
    {
        const std::lock_guard lock(slot.lock);
        clearPictures(slot);
        slot.image2 = image;
        slot.imageFlag2 = true;
    }
    requestRender();
}

void RemoteVideoQCView::renderVideoFrame(std::shared_ptr<const PixelBuffer> buffer, int index) {
    if (!isSlot(index)) return;
    Slot &slot = slots_[std::size_t(index)];
    {
        const std::lock_guard lock(slot.lock);
        clearPictures(slot);
        // A null buffer is accepted; the update then sends the blank picture to the D input.
        slot.pixelBuffer = std::move(buffer);
        slot.pixelBufferFlag = true;
    }
    requestRender();
}

// Every input of the slot goes back to its blank picture at the next render.
void RemoteVideoQCView::resetImageForIndex(int index) {
    if (!isSlot(index)) return;
    Slot &slot = slots_[std::size_t(index)];
    {
        const std::lock_guard lock(slot.lock);
        clearPictures(slot);
        // With the pictures cleared, setting all three flags makes the next update send the
        // flipped blank to A and the plain blank to D.
        slot.imageFlag = slot.imageFlag2 = slot.pixelBufferFlag = true;
    }
    requestRender();
}

void RemoteVideoQCView::setDisplayIndex(int index) {
    // The composition may not exist yet, so the index is also kept for initCompositionValues.
    if (index == displayIndex_) return;
    const std::lock_guard lock(rendererLock());
    displayIndex_ = index;
    if (VideoRemoteComposition *renderer = composition()) renderer->setIndex(index);
    // No slot flag changes here, so setNeedsRender forces a render that updateCompositionValues
    // alone would skip.
    setNeedsRender();
}

void RemoteVideoQCView::setBackgroundColor(const QColor &color) {
    // Until a colour is set, initCompositionValues sends none.
    if (bgColor_ == color) return;
    const std::lock_guard lock(rendererLock());
    bgColor_ = color;
    if (VideoRemoteComposition *renderer = composition()) renderer->setBackgroundColor(color);
    setNeedsRender();
}

QImage RemoteVideoQCView::inputA(const Slot &slot) const {
    return slot.image.isNull() ? blankImageFlipped_ : slot.image;
}

QImage RemoteVideoQCView::inputD(const QImage &picture) const {
    return picture.isNull() ? blankImage_ : picture;
}

void RemoteVideoQCView::initCompositionValues() {
    VideoRemoteComposition *renderer = composition();
    if (!renderer) return;
    renderer->setIndex(displayIndex_);
    if (bgColor_) renderer->setBackgroundColor(*bgColor_);
    for (int index = 0; index < kSlotCount; ++index) {
        Slot &slot = slots_[std::size_t(index)];
        const std::lock_guard lock(slot.lock);
        renderer->setImage(index, inputA(slot));
        // A slot holds one kind of picture at most: whichever it holds goes to its D input.
        renderer->setImage(kInputD + index,
                           inputD(slot.pixelBuffer ? slot.pixelBuffer->toImage() : slot.image2));
        // Everything in the slot was just sent, so the flags are cleared and the first update does
        // not send it again.
        slot.imageFlag = slot.imageFlag2 = slot.pixelBufferFlag = false;
    }
}

// Only inputs whose slot changed are sent; the pixel buffer is converted outside the slot's lock so a
// decoder thread never waits on it.
bool RemoteVideoQCView::updateCompositionValues() {
    VideoRemoteComposition *renderer = composition();
    if (!renderer) return false;
    bool changed = false;
    for (int index = 0; index < kSlotCount; ++index) {
        Slot &slot = slots_[std::size_t(index)];
        std::shared_ptr<const PixelBuffer> buffer;
        bool bufferChanged = false;
        {
            const std::lock_guard lock(slot.lock);
            // changed becomes true if any flag in any slot is set, and the flags are cleared below
            // in every case.
            changed = changed || slot.imageFlag || slot.imageFlag2 || slot.pixelBufferFlag;
            if (slot.imageFlag) renderer->setImage(index, inputA(slot));
            if (slot.imageFlag2) renderer->setImage(kInputD + index, inputD(slot.image2));
            if (slot.pixelBufferFlag) {
                buffer = slot.pixelBuffer;
                bufferChanged = true;
            }
            slot.imageFlag = slot.imageFlag2 = slot.pixelBufferFlag = false;
        }
        // buffer is null after a reset or a null frame, which sends the blank picture.
        if (bufferChanged) renderer->setImage(kInputD + index, inputD(buffer ? buffer->toImage() : QImage()));
    }
    return changed;
}
