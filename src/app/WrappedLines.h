#pragma once

#include <QJsonArray>

class QWidget;

// The lines of a window's wrapping labels that do not show whole at its present size: each visible
// label that wraps its plain text is laid out as it draws itself, in its own font and width, and every
// label with a line wider than that width (a word it cannot break), or with more lines than its height
// holds, is named with its text's length, the width and height it has and needs, how many of its lines
// are too wide, and the first of them.
class WrappedLines {
public:
    static QJsonArray clippedIn(const QWidget *window);
};
