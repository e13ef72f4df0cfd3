#pragma once

#include "platform/video/FrameScaler.h"

// Scales 32-bit pictures into 32-bit targets (alpha, red, green, blue in either byte order) on the
// calling thread: bilinear in fixed point, or a straight copy of each row at the same size. libswscale
// takes packed colour through its general path, converting every pixel there and back, several times
// the cost of this for a camera picture drawn into a view. Stateless; any thread.
class PackedPixelScaler {
public:
    // True when both layouts are 32-bit ones this scales.
    static bool handles(FrameScaler::Layout source, FrameScaler::Layout target);
    // Fills the whole target from the whole picture, read from the last row up when it says so. False
    // (nothing written) when the layouts are not both 32-bit or a size is empty.
    static bool scale(const FrameScaler::Picture &picture, const FrameScaler::Target &target);
};
