/*
 * Paints the palette's window colour with a one-pixel dark grey outline on the widget's edge.
 */
#include "ui/SimpleFrameView.h"

#include <QPainter>

void SimpleFrameView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(QPen(QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
