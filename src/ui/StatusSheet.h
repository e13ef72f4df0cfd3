#pragma once

#include <QDialog>

// A window-modal sheet that the program shows over a window while a step of its own runs (an answer from
// the service awaited) and takes away again itself when the step ends, at times within milliseconds.
class StatusSheet : public QDialog {
public:
    explicit StatusSheet(QWidget *window);

    // Takes the sheet away; it can be shown again.
    void dismiss();
};
