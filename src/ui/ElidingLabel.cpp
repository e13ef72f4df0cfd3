#include "ui/ElidingLabel.h"

#include <QPainter>
#include <QStyle>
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
    QSize hint = PlainLabel::sizeHint();
    hint.setWidth(std::min(hint.width(), fontMetrics().averageCharWidth() * kWidestHintCharacters));
    return hint;
}

QSize ElidingLabel::minimumSizeHint() const {
    QSize least = PlainLabel::minimumSizeHint();
    least.setWidth(std::min(least.width(), fontMetrics().averageCharWidth() * kNarrowestCharacters));
    return least;
}

QString ElidingLabel::shownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideRight, textArea().width());
}

QRect ElidingLabel::textArea() const {
    const int m = margin();
    return contentsRect().adjusted(m, m, -m, -m);
}

void ElidingLabel::paintEvent(QPaintEvent *event) {
    if (text().isEmpty()) {
        PlainLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, textArea(), int(QStyle::visualAlignment(layoutDirection(), alignment())),
                          palette(), isEnabled(), shownText(), foregroundRole());
}
