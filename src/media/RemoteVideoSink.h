#pragma once

#include "media/PixelBuffer.h"

#include <QImage>
#include <memory>

// Where decoded pictures of the participants of a call go: slots 0 to 2, one per remote participant.
// Any thread may hand over a picture; the sink keeps its own reference and shows it at its next render.
// Slots outside 0 to 2 are ignored. Storing one kind of picture in a slot drops the other kinds.
class RemoteVideoSink {
public:
    virtual ~RemoteVideoSink() = default;
    // A picture decoded from a JPEG frame; these arrive upside down.
    virtual void renderImageFrame(const QImage &image, int index) = 0;
    // A picture from the MPEG-4 decoder, upright.
    virtual void renderImageFrame2(const QImage &image, int index) = 0;
    // The same as a pixel buffer (ARGB32 or YUYV422); the sink only reads it.
    virtual void renderVideoFrame(std::shared_ptr<const PixelBuffer> buffer, int index) = 0;
    // Back to the blank picture at the next render. Main thread.
    virtual void resetImageForIndex(int index) = 0;
};
