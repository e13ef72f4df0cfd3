#pragma once

#include <QJsonArray>

class QWidget;

// Where the member finds each control of a window: every visible, enabled button, check box, pop-up,
// text field, number field and slider, with the middle of it in the window's coordinates once each
// scroll area holding it is scrolled to it, and whether that middle then lies inside every view that
// clips it (a control laid out past its parent's edge, or past the window's, cannot be clicked). Each
// entry names the widget's class and object name, its text, "x" and "y", and "reachable".
class ReachableControls {
public:
    static QJsonArray in(const QWidget *window);
};
