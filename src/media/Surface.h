#pragma once

#include "media/FrameRect.h"

#include <cstdint>

// Pixels someone else owns, 4 bytes each in the order alpha, red, green, blue, rows of rowBytes bytes,
// top row first.
struct Surface {
    std::uint8_t *baseAddr = nullptr;
    int rowBytes = 0;
    FrameRect bounds;

    bool isValid() const { return baseAddr && !bounds.isEmpty() && rowBytes >= bounds.width() * 4; }
    std::uint8_t *pixel(int x, int y) const {
        return baseAddr + std::ptrdiff_t(y) * rowBytes + std::ptrdiff_t(x) * 4;
    }
};
