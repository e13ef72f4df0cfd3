/*
 * Keeps the tokens only as the editor's plain text: setTokens joins them with commas, and tokens
 * splits and trims that text again on each read.
 */
#include "ui/TokenField.h"

#include <QRegularExpression>

TokenField::TokenField(QWidget *parent)
    : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
}

QStringList TokenField::tokens() const {
    static const QRegularExpression separators(QStringLiteral("[,\\n]"));
    QStringList list;
    // "a,,b" gives a and b: empty pieces are dropped.
    for (const QString &piece : toPlainText().split(separators)) {
        const QString token = piece.trimmed();
        if (!token.isEmpty()) list << token;
    }
    return list;
}

void TokenField::setTokens(const QStringList &tokens) {
    setPlainText(tokens.join(QStringLiteral(", ")));
}
