#pragma once

#include <QJsonArray>

class QWidget;

// The texts of a window that do not show whole at its present size: every visible label, button, check
// box, tool button, pop-up, tab and menu-bar title whose text needs more room than its widget gives it
// (measured with the widget's own font against the rectangle its style draws the text in), or over
// which a widget beside it is stacked. Each entry names the widget's class and object name, the text,
// the width it has and needs, and the widget covering it ("coveredBy") if one does.
class ClippedTexts {
public:
    // kinds: "label", "button", "popup", "tab", "menu"; empty for all.
    static QJsonArray in(const QWidget *window, const QString &kind = {});
};
