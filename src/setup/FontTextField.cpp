/*
 * Keeps the chosen font apart from the one the field draws in: the text takes the family at the
 * field's own size and shows family plus the truncated point size, so 12.5 shows as 12.
 */
#include "setup/FontTextField.h"

FontTextField::FontTextField(QWidget *parent)
    : QLineEdit(parent) {
    setReadOnly(true);
    setFocusPolicy(Qt::StrongFocus); // it takes the font panel's changes as first responder
}

QString FontTextField::fontText(const QFont &font) {
    return QStringLiteral("%1 %2").arg(font.family()).arg(int(font.pointSizeF()));
}

void FontTextField::setFont(const QFont &font) {
    font_ = font;
    QFont shown = font;
    shown.setPointSizeF(QLineEdit::font().pointSizeF());
    QLineEdit::setFont(shown);
    setText(fontText(font));
}
