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
    setText(breakableAnywhere(text));
}

void PlainMessageBox::setDetails(const QString &text) {
    // The box makes the label for this text with its first one, guessing at markup: it first gets a
    // blank, which holds none, and the real text only once the label is plain.
    if (!text.isEmpty() && informativeText().isEmpty()) {
        setInformativeText(QStringLiteral(" "));
        makeLabelsPlain();
    }
    setInformativeText(breakableAnywhere(text));
}

QString PlainMessageBox::breakableAnywhere(const QString &text) {
    QString out;
    qsizetype run = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        run = c.isSpace() ? 0 : run + 1;
        // Never between the halves of a pair.
        if (run > kLongestUnbrokenRun && !c.isLowSurrogate()) {
            if (out.isNull()) out = text.left(i);
            out.append(QChar(0x200B));
            run = 1;
        }
        if (!out.isNull()) out.append(c);
    }
    return out.isNull() ? text : out;
}

void PlainMessageBox::makeLabelsPlain() {
    for (QLabel *label : findChildren<QLabel *>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
}
