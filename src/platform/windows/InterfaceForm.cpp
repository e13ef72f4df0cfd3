#include "platform/windows/InterfaceForm.h"

#include <QLabel>

void InterfaceForm::makeLabelsPlain(QWidget *root) {
    QList<QLabel *> labels = root->findChildren<QLabel *>();
    if (auto *label = qobject_cast<QLabel *>(root)) labels.append(label);
    // A label left to guess would read markup in whatever text it is given later.
    for (QLabel *label : std::as_const(labels))
        if (label->textFormat() == Qt::AutoText) label->setTextFormat(Qt::PlainText);
}
