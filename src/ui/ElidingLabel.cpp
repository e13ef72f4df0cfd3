#include "ui/ElidingLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>
#include <QtMath>
#include <algorithm>

ElidingLabel::ElidingLabel(QWidget *parent)
    : PlainLabel(parent) {
    setWordWrap(false);
}

ElidingLabel::ElidingLabel(const QString &text, QWidget *parent)
    : PlainLabel(text, parent) {
    setWordWrap(false);
}

QSize ElidingLabel::sizeHint() const {
    return hintFor(kWidestHintCharacters);
}

QSize ElidingLabel::minimumSizeHint() const {
    return hintFor(leastShownCharacters_);
}

// Measured here rather than by the label, which would lay out the whole text. Rounded up: a text a
// fraction of a pixel wider than its room would be elided ("Offline" of 55.5 pixels in 55).
QSize ElidingLabel::hintFor(int characters) const {
    const QFontMetrics metrics = fontMetrics();
    const int most = metrics.averageCharWidth() * characters;
    const int needed = qCeil(QFontMetricsF(font()).horizontalAdvance(text().left(4 * characters)));
    const int edges = 2 * (margin() + frameWidth());
    return {std::min(needed, most) + edges, metrics.height() + edges};
}

QString ElidingLabel::shownText() const {
    return fontMetrics().elidedText(text().left(kMostDrawnCharacters), Qt::ElideRight, textArea().width());
}

QRect ElidingLabel::textArea() const {
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

void ElidingLabel::paintEvent(QPaintEvent *event) {
    if (text().isEmpty()) {
        PlainLabel::paintEvent(event);
        tip_.follow(*this, text(), false);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QString shown = shownText();
    style()->drawItemText(&painter, textArea(), int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shown, foregroundRole());
    tip_.follow(*this, text(), shown != text());
}
