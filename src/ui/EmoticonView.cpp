/*
 * Paints the emoticon picker's background as the window colour at 0.9 opacity.
 */
#include "ui/EmoticonView.h"

#include <QPaintEvent>
#include <QPainter>

EmoticonView::EmoticonView(QWidget *parent)
    : QWidget(parent) {}

void EmoticonView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    // Source mode writes the colour and its alpha in place of what is there, instead of blending
    // it over, so the translucent window keeps exactly 0.9.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    QColor background = palette().color(QPalette::Window);
    background.setAlphaF(0.9f);
    painter.fillRect(event->rect(), background);
}
