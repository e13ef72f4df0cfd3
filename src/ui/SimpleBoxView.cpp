/*
 * Paints the palette's window colour with a one-pixel light grey outline on the widget's edge.
 */
#include "ui/SimpleBoxView.h"

#include <QPainter>

void SimpleBoxView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(QPen(QColor::fromRgbF(0.63f, 0.63f, 0.63f), 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
