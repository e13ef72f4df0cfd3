/*
 * Holds a loaded icon's pictures and a square size, and repaints whenever either changes, drawing
 * the best-fitting picture scaled into the centred square.
 */
#include "setup/IconRefView.h"

#include "media/IconCaption.h"

#include <QPainter>

IconRefView::IconRefView(QWidget *parent)
    : QWidget(parent) {}

void IconRefView::setPath(const QString &path) {
    icon_ = path.isEmpty() ? QList<QImage>() : IconCaption::loadIcon(path);
    update();
}

void IconRefView::setSize(int size) {
    if (size == size_) return;
    size_ = size;
    update();
}

QRect IconRefView::iconRect(QSize area, int size) {
    // Integer halves: a 100x80 area and size 32 give (34, 24, 32, 32).
    return {(area.width() - size) / 2, (area.height() - size) / 2, size, size};
}

void IconRefView::paintEvent(QPaintEvent *) {
    if (icon_.isEmpty() || size_ <= 0) return;
    // The smallest picture at least as large as the square, else the largest.
    const QImage *picture = &icon_.first();
    // Later, smaller pictures that still fit override earlier ones, so the last one that fits
    // wins.
    for (const QImage &candidate : icon_)
        if (candidate.width() >= size_) picture = &candidate;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(iconRect(size(), size_), *picture);
}
