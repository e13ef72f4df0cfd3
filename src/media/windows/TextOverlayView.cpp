/*
 * Draws a single centred string over its parent on a translucent pale yellow box, repainting
 * whenever setString changes the text.
 */
#include "media/windows/TextOverlayView.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

TextOverlayView::TextOverlayView(QWidget *parent)
    : QWidget(parent) {
    commonInit();
}

void TextOverlayView::commonInit() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPointSize(14);
    attributes_ = TextAttributes{font, Qt::black};
    backgroundColor_ = QColor::fromRgbF(1, 1, 0.75f, 0.5f);
    foregroundColor_ = Qt::black;
    // Clicks pass through to the picture underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TextOverlayView::setString(const QString &string) {
    string_ = string;
    update();
}

void TextOverlayView::paintEvent(QPaintEvent *) {
    // An empty but non-null string still draws a box 6 pixels wide.
    if (string_.isNull()) return;
    QPainter painter(this);
    painter.setFont(attributes_.font);
    const QFontMetricsF metrics(attributes_.font, this);
    const QSizeF text(metrics.horizontalAdvance(string_), metrics.height());
    // For a view 200 pixels wide and text 80 pixels wide, origin x is 60, so the box spans 57 to
    // 143.
    const QPointF origin((width() - text.width()) * 0.5, (height() - text.height()) * 0.5);
    // The box reaches 2 pixels below the text.
    painter.fillRect(QRectF(origin.x() - 3, origin.y(), text.width() + 6, text.height() + 2),
                     backgroundColor_);
    // An invalid attribute colour falls back to black.
    painter.setPen(attributes_.color.isValid() ? attributes_.color : QColor(Qt::black));
    painter.drawText(QRectF(origin, text), Qt::AlignCenter, string_);
}
