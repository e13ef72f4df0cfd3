#include "ui/PlainLabel.h"

PlainLabel::PlainLabel(QWidget *parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

PlainLabel::PlainLabel(const QString &text, QWidget *parent)
    : QLabel(parent) {
    // The format first: a label given markup before it is plain would already have read it.
    setTextFormat(Qt::PlainText);
    setText(text);
}
