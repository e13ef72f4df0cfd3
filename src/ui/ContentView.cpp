/*
 * Paints a fill colour over the widget, square or rounded, and marks the widget opaque only when
 * the fill has full alpha and square corners.
 */
#include "ui/ContentView.h"

#include "foundation/RoundedRect.h"

#include <QPainter>

ContentView::ContentView(QWidget *parent)
    : QWidget(parent) {
    updateOpaqueness();
}

void ContentView::setFillColor(const QColor &color) {
    fillColor_ = color;
    updateOpaqueness();
}

void ContentView::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    updateOpaqueness();
}

void ContentView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // A zero radius fills the plain rectangle, without antialiasing.
    if (cornerRadius_ == 0) {
        painter.fillRect(rect(), fillColor_);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    roundedrect::appendBezierPathWithRoundedRectangle(path, QRectF(rect()), cornerRadius_);
    painter.fillPath(path, fillColor_);
}
