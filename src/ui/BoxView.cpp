/*
 * Paints a one-pixel dashed grey outline with rounded corners of radius 5 around the widget.
 */
#include "ui/BoxView.h"

#include "foundation/RoundedRect.h"

#include <QPainter>

void BoxView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Inset by half a pixel so that the one-pixel line falls on whole pixels and is not cut at the
    // widget's edges.
    roundedrect::appendBezierPathWithRoundedRectangle(path, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5);
    QPen pen(QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3), 1);
    pen.setDashPattern({5, 2});
    pen.setDashOffset(0);
    painter.setPen(pen);
    painter.drawPath(path);
}
