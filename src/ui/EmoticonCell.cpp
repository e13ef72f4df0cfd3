/*
 * Draws an emoticon picker cell as its icon alone, with a rounded highlight while the pointer is
 * over it. The cell posts the enter and exit notifications with itself as the object, which the
 * picker controller listens for.
 */
#include "ui/EmoticonCell.h"

#include "platform/NotificationCenter.h"
#include "ui/UINotifications.h"

#include <QPainter>
#include <QPainterPath>

EmoticonCell::EmoticonCell(QWidget *parent)
    : QToolButton(parent) {
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    // A 20-pixel icon in a fixed 28-pixel cell leaves 4 pixels on each side for the highlight.
    setIconSize(QSize(20, 20));
    setFixedSize(28, 28);
    setMouseTracking(true);
}

void EmoticonCell::setDrawBorder(bool drawBorder) {
    // Repaints only when the value changes.
    if (drawBorder_ == drawBorder) return;
    drawBorder_ = drawBorder;
    update();
}

void EmoticonCell::enterEvent(QEnterEvent *event) {
    QToolButton::enterEvent(event);
    setDrawBorder(true);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kEnterEmoticon), this);
}

void EmoticonCell::leaveEvent(QEvent *event) {
    QToolButton::leaveEvent(event);
    setDrawBorder(false);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kExitEmoticon), this);
}

void EmoticonCell::paintEvent(QPaintEvent *event) {
    QPainter painter(this);
    if (drawBorder_) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 4, 4);
        // The highlight is filled with the palette's selection colour, and its corners are rounded
        // by 4 pixels.
        painter.fillPath(path, palette().color(QPalette::Highlight));
    }
    // The cell's picture, without the button's own frame.
    const QSize size = iconSize();
    // With the sizes set in the constructor: (28 - 20) / 2 = 4, so the icon sits at (4, 4).
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    icon().paint(&painter, target);
    (void)event;
}
