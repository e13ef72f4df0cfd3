#include "application/ConfirmationSheet.h"

#include <QMessageBox>
#include <QPushButton>

void ConfirmationSheet::present(QWidget *window, const QString &title, const QString &message,
                                const QString &defaultButton, const QString &alternateButton, Answer answer) {
    if (auto *presenter = sharedInstance()) {
        presenter->ask(window, title, message, defaultButton, alternateButton, std::move(answer));
        return;
    }
    auto *box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    box->setWindowTitle(title);
    // Room names and servers come from outside; keep everything plain text, in the main label.
    box->setText(message.isEmpty() ? title : title + QStringLiteral("\n\n") + message);
    QPushButton *yes = box->addButton(defaultButton, QMessageBox::AcceptRole);
    box->addButton(alternateButton, QMessageBox::RejectRole);
    box->setDefaultButton(yes);
    if (window) box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, yes, answer = std::move(answer)](int) { answer(box->clickedButton() == yes); });
    box->open();
}
