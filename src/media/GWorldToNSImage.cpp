/*
 * Forwards to the surface-pixel helper with only the rectangle's width and height.
 */
#include "media/GWorldToNSImage.h"

#include "media/SurfacePixels.h"

QImage GWorldToNSImage(const Surface &surface, const FrameRect &rect) {
    return surfacepixels::imageFromSurface(surface, rect.width(), rect.height());
}
