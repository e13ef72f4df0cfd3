#pragma once

#include <QAction>

class QWidget;

// A window's delegate as far as toolbar buttons need it: it answers whether an action is enabled.
class MenuValidator {
public:
    virtual ~MenuValidator() = default;
    virtual bool validateMenuItem(const QAction &item) = 0;

    // The delegate of a window (nullptr when it has none). Kept on the window itself, so a window
    // that goes takes its entry with it; the delegate must outlive the window or unset itself.
    static void setWindowDelegate(QWidget *window, MenuValidator *delegate);
    static MenuValidator *windowDelegate(const QWidget *window);
};
