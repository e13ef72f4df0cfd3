#include "ui/PlainMessageBox.h"

#include <QLabel>

PlainMessageBox::PlainMessageBox(QWidget *parent)
    : QMessageBox(parent) {
    makeLabelsPlain();
}

PlainMessageBox::PlainMessageBox(Icon icon, const QString &title, const QString &text,
                                 StandardButtons buttons, QWidget *parent)
    : QMessageBox(icon, title, QString(), buttons, parent) {
    makeLabelsPlain();
    setText(text);
}

void PlainMessageBox::setDetails(const QString &text) {
    // The box makes the label for this text with its first one, guessing at markup: it first gets a
    // blank, which holds none, and the real text only once the label is plain.
    if (!text.isEmpty() && informativeText().isEmpty()) {
        setInformativeText(QStringLiteral(" "));
        makeLabelsPlain();
    }
    setInformativeText(text);
}

void PlainMessageBox::makeLabelsPlain() {
    for (QLabel *label : findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}
