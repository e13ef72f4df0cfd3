#pragma once

#include "media/FrameRect.h"
#include "media/Surface.h"

#include <QImage>

// A new picture of the surface's pixels, of the rectangle's size (its position is not used: the copy
// starts at the surface's first row); the caller owns it. Null when it cannot be made.
QImage GWorldToNSImage(const Surface &surface, const FrameRect &rect);
