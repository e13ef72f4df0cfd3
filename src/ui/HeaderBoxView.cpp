/*
 * awakeFromNib loads one process-wide picture, and headerStripRect places it inside the box's
 * one-pixel frame. paintEvent draws it after the base box, over a grey line.
 */
#include "ui/HeaderBoxView.h"

#include <QPainter>

namespace {
QImage &headerPicture() {
    static QImage picture;
    return picture;
}
} // namespace

void HeaderBoxView::awakeFromNib() {
    if (headerPicture().isNull()) headerPicture() = QImage(QStringLiteral(":/images/HeaderFill.png"));
}

QRect HeaderBoxView::headerStripRect() const {
    const QImage &picture = headerPicture();
    if (picture.isNull()) return {};
    // One point inside the frame's left, right and top edges.
    return QRect(1, 1, width() - 2, picture.height());
}

void HeaderBoxView::paintEvent(QPaintEvent *event) {
    SimpleBoxView::paintEvent(event);
    const QRect strip = headerStripRect();
    if (strip.isEmpty()) return;
    QPainter painter(this);
    painter.setPen(QPen(QColor::fromRgbF(0.4f, 0.4f, 0.4f), 1));
    // The line sits on the row just under the strip: a 20-pixel picture covers rows 1 to 20, and
    // the line goes on row 21.
    const int lineY = strip.bottom() + 1;
    painter.drawLine(1, lineY, width() - 1, lineY);
    painter.drawImage(strip, headerPicture());
}
