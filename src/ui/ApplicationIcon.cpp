/*
 * Paints the program's icon with QPainter at any pixel size and gathers several sizes into one
 * QIcon.
 */
#include "ui/ApplicationIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace applicationicon {

QPixmap pixmap(int size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn on a 128-point grid.
    painter.scale(size / 128.0, size / 128.0);
    const QColor deep(0x1f, 0x5f, 0xae);
    QLinearGradient tile(0, 4, 0, 124);
    tile.setColorAt(0, QColor(0x4a, 0x9b, 0xe8));
    tile.setColorAt(1, deep);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tile);
    painter.drawRoundedRect(QRectF(4, 4, 120, 120), 26, 26);

    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(14, 30, 100, 60), 10, 10);
    QPainterPath tail;
    tail.moveTo(40, 88);
    tail.lineTo(60, 88);
    tail.lineTo(40, 106);
    tail.closeSubpath();
    painter.setBrush(Qt::white);
    // Uniting the rounded rectangle and the tail gives one outline, so no seam shows where they
    // overlap.
    painter.drawPath(bubble.united(tail));

    painter.setBrush(deep);
    painter.drawRoundedRect(QRectF(34, 44, 40, 32), 6, 6);
    painter.drawPolygon(QPolygonF{QPointF(76, 54), QPointF(94, 44), QPointF(94, 76), QPointF(76, 66)});
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(46, 55), 4, 4);
    return picture;
}

QIcon icon() {
    QIcon icon;
    // Each size is painted on its own instead of being scaled from one picture, so small sizes
    // stay sharp; QIcon picks among them for each use.
    for (const int size : {16, 22, 32, 48, 64, 128, 256})
        icon.addPixmap(pixmap(size));
    return icon;
}

} // namespace applicationicon
