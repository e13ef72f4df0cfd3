#pragma once

#include "protocols/AlertSheetPresenter.h"
#include "protocols/WindowServices.h"

#include <QList>
#include <QPointer>
#include <QString>

class QMessageBox;
class QWidget;

// The program's alerts, each a message box with one default button that nothing waits for. A sheet
// stands on the window that asked (window-modal), or holds the whole program when no window is given;
// the presence client's alert panel holds the whole program and stands over the login window when that
// is open. Texts are plain text. The composition root registers it for both interfaces.
class AlertPresenter final : public AlertSheetPresenter, public WindowServices {
public:
    AlertPresenter() = default;
    ~AlertPresenter() override; // closes the alerts that have no window to take them along
    AlertPresenter(const AlertPresenter &) = delete;
    AlertPresenter &operator=(const AlertPresenter &) = delete;

    void showAlertSheet(QWidget *window, const QString &title, const QString &message) override;
    void runAlertPanel(const QString &title, const QString &message) override;

    // Opens an alert sheet on the window (a window of its own when window is null) and answers it; it
    // deletes itself once closed. The window's own checks use it too.
    static QMessageBox *openSheet(QWidget *window, const QString &title, const QString &message);

private:
    void keepIfParentless(QMessageBox *box);

    QList<QPointer<QMessageBox>> parentless_;
};
