#include "foundation/RoundedRect.h"

#include <QLineF>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace roundedrect {
namespace {

// From the current point toward corner, then toward next: a line to the first tangent point and an
// arc of the radius tangent to both edges (radius 0: a line to the corner).
void appendArcFromPoint(QPainterPath &path, QPointF corner, QPointF next, qreal radius) {
    const QPointF current = path.currentPosition();
    const QLineF in(corner, current);
    const QLineF out(corner, next);
    if (radius <= 0 || in.length() == 0 || out.length() == 0) {
        path.lineTo(corner);
        return;
    }
    const qreal angle = qDegreesToRadians(in.angleTo(out));
    const qreal half = std::abs(std::remainder(angle, 2 * M_PI)) / 2;
    if (half <= 0 || half >= M_PI / 2) {
        path.lineTo(corner);
        return;
    }
    const qreal toTangent = radius / std::tan(half);
    const QPointF u1 = (current - corner) / in.length();
    const QPointF u2 = (next - corner) / out.length();
    const QPointF t1 = corner + u1 * toTangent;
    const QPointF bisector = (u1 + u2) / QLineF(QPointF(), u1 + u2).length();
    const QPointF centre = corner + bisector * (radius / std::sin(half));
    path.lineTo(t1);
    // Qt angles are counter-clockwise on screen, where y grows downward.
    const qreal startAngle = QLineF(centre, t1).angle();
    qreal sweep = QLineF(centre, corner + u2 * toTangent).angle() - startAngle;
    if (sweep > 180) sweep -= 360;
    if (sweep < -180) sweep += 360;
    path.arcTo(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), startAngle, sweep);
}

} // namespace

void appendBezierPathWithRoundedRectangle(QPainterPath &path, const QRectF &rect, qreal radius) {
    const QRectF r = rect.normalized();
    // A larger radius would make the tangent points overshoot the edges and the outline cross itself.
    radius = std::clamp<qreal>(radius, 0, std::min(r.width(), r.height()) / 2);
    const QPointF topLeft = r.topLeft(), bottomLeft = r.bottomLeft();
    const QPointF bottomRight = r.bottomRight(), topRight = r.topRight();
    path.moveTo(r.center().x(), r.top());
    appendArcFromPoint(path, topLeft, bottomLeft, radius);
    appendArcFromPoint(path, bottomLeft, bottomRight, radius);
    appendArcFromPoint(path, bottomRight, topRight, radius);
    appendArcFromPoint(path, topRight, topLeft, radius);
    path.closeSubpath();
}

} // namespace roundedrect
