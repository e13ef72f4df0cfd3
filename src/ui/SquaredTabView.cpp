/*
 * Paints the border itself: an antialiased rounded outline around the tab strip, straddling the
 * content's top edge, then the content filled with the window colour, a faint 3% black wash and a
 * crisp grey frame.
 */
#include "ui/SquaredTabView.h"

#include "foundation/RoundedRect.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStackedWidget>

SquaredTabView::SquaredTabView(QWidget *parent)
    : QTabWidget(parent) {
    setDocumentMode(true); // the border is ours
}

QRect SquaredTabView::contentRect() const {
    // The content is where the internal stacked widget sits; without one, the whole view is used.
    const QWidget *stack = findChild<QStackedWidget *>();
    return stack ? stack->geometry() : rect();
}

void SquaredTabView::drawBorder(QPainter &painter, const QRect &area) const {
    const QRect content = contentRect();
    // The outline starts d above the content's top and is 30 high, so with d = 15 it reaches 15
    // pixels into the content.
    const int d = smallControlSize_ ? 12 : 15;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor::fromRgbF(0.58f, 0.71f, 0.84f), 1));
    QPainterPath strip;
    roundedrect::appendBezierPathWithRoundedRectangle(
        strip, QRectF(content.x() + 20, content.y() - d, content.width() - 40, 30), 5);
    painter.drawPath(strip);
    painter.restore();

    // Only the fill and frame are clipped to the area to redraw; the outline is drawn every time.
    const QRect redraw = content.intersected(area);
    if (redraw.isEmpty()) return;
    painter.fillRect(redraw, palette().color(QPalette::Window));
    painter.fillRect(redraw, QColor::fromRgbF(0, 0, 0, 0.03f));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor::fromRgbF(0.63f, 0.63f, 0.63f), 1));
    painter.drawRect(content.adjusted(0, 0, -1, -1));
    painter.restore();
}

void SquaredTabView::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    drawBorder(painter, event->rect());
}
