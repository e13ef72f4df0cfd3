#pragma once

#include "media/Surface.h"

#include <QImage>
#include <QPoint>

// Moving pictures between surfaces (alpha, red, green, blue bytes) and the drawing layer's images.
namespace surfacepixels {

// A copy of the top-left width by height pixels as a 32-bit ARGB image; null when the surface
// holds fewer pixels or the size is empty.
QImage imageFromSurface(const Surface &surface, int width, int height);
// The other way: the image's pixels (any format) over the surface's from its top-left corner, as far
// as both reach.
void copyImageToSurface(const QImage &image, const Surface &surface);
// A premultiplied ARGB picture laid over the surface with its top-left corner at topLeft; only what falls
// inside the surface is touched.
void blendPremultiplied(const Surface &surface, QPoint topLeft, const QImage &picture);
// Opaque black over the rectangle (clipped to the surface).
void fillBlack(const Surface &surface, const FrameRect &rect);

} // namespace surfacepixels
