/*
 * Widens and draws a tab label so that its picture stands before the text; the caller's callback
 * draws the plain label itself, and with no callback only the picture is drawn.
 */
#include "ui/ImageTabViewItem.h"

#include <QPainter>

QSize ImageTabViewItem::sizeOfLabel(const QSize &plainLabelSize) const {
    if (image_.isNull()) return plainLabelSize;
    return QSize(plainLabelSize.width() + image_.width() + 2, plainLabelSize.height());
}

void ImageTabViewItem::drawLabel(QPainter &painter, const QRect &rect,
                                 const std::function<void(QPainter &, const QRect &)> &drawPlainLabel) const {
    QRect labelRect = rect;
    if (!image_.isNull()) {
        painter.drawImage(QPoint(rect.x(), rect.y() + rect.height() - image_.height()), image_);
        labelRect.translate(image_.width() + 2, 0);
    }
    if (drawPlainLabel) drawPlainLabel(painter, labelRect);
}
