#pragma once

#include "media/Surface.h"

#include <QColor>
#include <cstdint>
#include <vector>

// A frame buffer of the camera's layout (alpha, red, green, blue) in one colour.
struct FrameFixture {
    explicit FrameFixture(QColor colour = Qt::black, int width = 320, int height = 240)
        : bytes(std::size_t(width) * std::size_t(height) * 4) {
        for (std::size_t i = 0; i < bytes.size(); i += 4) {
            bytes[i] = 255;
            bytes[i + 1] = std::uint8_t(colour.red());
            bytes[i + 2] = std::uint8_t(colour.green());
            bytes[i + 3] = std::uint8_t(colour.blue());
        }
        surface = Surface{bytes.data(), width * 4, FrameRect::ofSize(width, height)};
    }
    FrameFixture(const FrameFixture &) = delete; // the surface points into its own bytes
    FrameFixture &operator=(const FrameFixture &) = delete;
    QColor at(int x, int y) const {
        const std::uint8_t *p = surface.pixel(x, y);
        return QColor(p[1], p[2], p[3], p[0]);
    }

    std::vector<std::uint8_t> bytes;
    Surface surface;
};
