#include "ui/StatusSheet.h"

#include <QWindow>

StatusSheet::StatusSheet(QWidget *window)
    : QDialog(window) {
    setWindowModality(Qt::WindowModal);
}

void StatusSheet::dismiss() {
    const QWindow *handle = windowHandle();
    const bool onScreen = handle && handle->isExposed();
    hide();
    // The toolkit activates a modal window once the window system has mapped it. A sheet taken away before
    // that map came in would still be made the active window when it does: the keyboard would then go to a
    // window nobody sees, while the window system keeps the sheet's owner active and the member's typing
    // there is lost. The sheet's native window goes with it, and that activation with it; showing the sheet
    // again makes a new one.
    if (!onScreen) destroy();
}
