/*
 * Paints a translucent pale fill and a one-pixel border; the border's half-pixel inset lands the
 * line on whole pixels.
 */
#include "ui/ContainerView.h"

#include <QPainter>

void ContainerView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillRect(rect(), QColor::fromRgbF(0.93f, 0.95f, 1.0f, 0.7f));
    painter.setPen(QPen(QColor::fromRgbF(0.58f, 0.71f, 0.84f), 1));
    painter.drawRect(bounds);
}
