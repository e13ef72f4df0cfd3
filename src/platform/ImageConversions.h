#pragma once

#include <QImage>
#include <QSize>

// Image copies; each answers a null image for a picture it cannot handle.
namespace imageconversions {

// Red and blue exchanged and the rows in reverse order; 8-bit RGB or RGBA only.
QImage flippedColorspace(const QImage &image);
// 8-bit grey copy (the mean of the colour samples); alpha, when present, is kept.
QImage grayscale(const QImage &image);
// Exactly the given size, aspect ratio not kept.
QImage scaledImage(const QImage &image, const QSize &size);

} // namespace imageconversions
