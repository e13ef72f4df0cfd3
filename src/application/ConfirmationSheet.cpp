/*
 * Asks a two-button question through the presenter set with setPresenter, or, when none is set,
 * through a plain message box that deletes itself when closed.
 */
#include "application/ConfirmationSheet.h"

#include "ui/PlainMessageBox.h"

#include <QPushButton>

void ConfirmationSheet::present(QWidget *window, const QString &title, const QString &message,
                                const QString &defaultButton, const QString &alternateButton, Answer answer) {
    if (s_presenter) {
        s_presenter->ask(window, title, message, defaultButton, alternateButton, std::move(answer));
        return;
    }
    // Room names and servers come from outside: a plain message box.
    auto *box = new PlainMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(title);
    box->setText(message.isEmpty() ? title : title + QStringLiteral("\n\n") + message);
    QPushButton *yes = box->addButton(defaultButton, QMessageBox::AcceptRole);
    box->addButton(alternateButton, QMessageBox::RejectRole);
    box->setDefaultButton(yes);
    if (window) box->setWindowModality(Qt::WindowModal);
    // The answer is true only when the default button was clicked; the alternate button, or
    // closing the box any other way, answers false.
    QObject::connect(box, &QMessageBox::finished, box,
                     [box, yes, answer = std::move(answer)](int) { answer(box->clickedButton() == yes); });
    box->open();
}
