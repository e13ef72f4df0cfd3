/*
 * Builds and shows the program's warning boxes without waiting for an answer. openBox makes a
 * plain message box that deletes itself on close, then opens it window-modal or shows it with the
 * given modality. Sheets go on the asking widget's top-level window, and the alert panel goes over
 * the login window while it is visible. Boxes left without a parent are tracked through guarded
 * pointers, so the destructor can delete the ones still open.
 */
#include "application/AlertPresenter.h"

#include "protocols/LoginProgress.h"

#include "ui/PlainMessageBox.h"

namespace {

QMessageBox *openBox(QWidget *parent, Qt::WindowModality modality, const QString &title,
                     const QString &message) {
    // Messages may carry the service's or another member's words: a plain message box.
    auto *box = new PlainMessageBox(QMessageBox::Warning, QString(),
                                    message.isEmpty() ? title : title + QStringLiteral("\n\n") + message,
                                    QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    if (modality == Qt::WindowModal) {
        box->open();
    } else {
        // open() would make it window-modal; show() keeps the modality and does not wait either.
        box->setWindowModality(modality);
        box->show();
    }
    return box;
}

} // namespace

AlertPresenter::~AlertPresenter() {
    // A box the member already closed has deleted itself and reads as null here, and deleting null
    // does nothing.
    for (const QPointer<QMessageBox> &box : std::as_const(parentless_))
        delete box.data();
}

QMessageBox *AlertPresenter::openSheet(QWidget *window, const QString &title, const QString &message) {
    QWidget *parent = window ? window->window() : nullptr;
    return openBox(parent, parent ? Qt::WindowModal : Qt::ApplicationModal, title, message);
}

void AlertPresenter::showAlertSheet(QWidget *window, const QString &title, const QString &message) {
    keepIfParentless(openSheet(window, title, message));
}

void AlertPresenter::runAlertPanel(const QString &title, const QString &message) {
    const LoginProgress *login = LoginProgress::filledInstance();
    QWidget *loginWindow = login ? login->window() : nullptr;
    // A login window that exists but is hidden counts as none, so the panel then stands alone and
    // holds the whole program.
    QWidget *over = loginWindow && loginWindow->isVisible() ? loginWindow : nullptr;
    keepIfParentless(openBox(over, Qt::ApplicationModal, title, message));
}

void AlertPresenter::keepIfParentless(QMessageBox *box) {
    // Closed boxes leave null guarded pointers behind, and dropping them keeps the list from
    // growing with every alert.
    parentless_.removeAll(nullptr);
    if (!box->parentWidget()) parentless_.append(box);
}
