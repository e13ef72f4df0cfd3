#pragma once

#include "foundation/ServiceSlot.h"

#include <QString>

class QWidget;

// Shows an alert sheet (title, message, the default button only, nothing waits for the answer)
// on a window. The window layer registers an implementation with setSharedInstance; without one,
// sharedInstance() is null and logic that reports to the member logs the texts instead.
class AlertSheetPresenter : public ServiceSlot<AlertSheetPresenter> {
public:
    virtual ~AlertSheetPresenter() = default;

    // window may be null: the alert then stands on its own. Texts are shown as plain text.
    virtual void showAlertSheet(QWidget *window, const QString &title, const QString &message) = 0;
};
