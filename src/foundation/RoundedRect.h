#pragma once

#include <QPainterPath>
#include <QRectF>

namespace roundedrect {

// Appends a closed rounded-rectangle outline, counter-clockwise on screen from the middle of the top
// edge. A radius of 0 gives sharp corners; one larger than half the shorter side is cut to it.
void appendBezierPathWithRoundedRectangle(QPainterPath &path, const QRectF &rect, qreal radius);

} // namespace roundedrect
