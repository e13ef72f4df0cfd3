#pragma once

#include "platform/video/FrameScaler.h"

#include <QImage>
#include <QRect>

class PixelBuffer;

// Draws a picture into a place of a 32-bit surface, scaled to fill the place and, when asked, upside
// down: one pass on the calling thread (FrameScaler's: its own for 32-bit pictures, libswscale for
// the rest). QPainter would spread every scaled draw over
// Qt's thread pool, waking its threads for each video frame; this draws on the view's own render
// thread alone (QPainter is left only for when the codec libraries are missing). One thread at a time.
class PictureScaler {
public:
    // The surface is Format_ARGB32_Premultiplied or Format_RGB32; the place, in its pixels, is cut to
    // the surface. Pictures with alpha are taken as they are (the camera's are opaque). False when the
    // picture is null or the place is empty.
    bool draw(const QImage &picture, QImage &surface, const QRect &place, bool upsideDown = false);
    bool draw(const PixelBuffer &picture, QImage &surface, const QRect &place, bool upsideDown = false);

private:
    bool scale(const FrameScaler::Picture &picture, QImage &surface, const QRect &place);
    static void paint(const QImage &picture, QImage &surface, const QRect &place, bool upsideDown);

    FrameScaler scaler_;
};
