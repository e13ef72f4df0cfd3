#pragma once

#include <QColor>

// Colours of links: plain text blue, the highlight of a pressed link button, and the pressed and
// released colours of a link run in styled text.
namespace linkcolors {
inline QColor text() {
    return QColor::fromRgbF(0, 0, 1);
}
inline QColor highlight() {
    return QColor::fromRgbF(0.26f, 0.55f, 0.9f, 1);
}
inline QColor pressedRun() {
    return QColor::fromRgbF(1, 0.5f, 0);
}
inline QColor releasedRun() {
    return QColor::fromRgbF(0.1f, 0.3f, 0.8f, 1);
}
} // namespace linkcolors
