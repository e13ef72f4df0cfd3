#pragma once

#include <QString>

class QWidget;

// The tool tip of a widget that cuts its text to its room (an eliding label, a wrapping label that stops
// at its lines, a link or a pop-up): while the text is cut it holds the whole text, plain; while the text
// shows whole it holds none. A tip the widget was given by someone else is left as it is. The tip fits the
// screen whatever the text: at most kMostTipLines lines of about kTipLineCharacters characters, a run too
// long for a line broken, the rest cut off with an ellipsis.
class CutTextTip {
public:
    static constexpr int kMostTipLines = 16;
    static constexpr int kTipLineCharacters = 60;

    // Called whenever the widget has drawn its text, cut or whole.
    void follow(QWidget &widget, const QString &text, bool cut);
    // The text of the tip that shows the text, before it is made markup: bounded and breakable as said
    // above.
    static QString tipTextFor(const QString &text);

private:
    QString shownTip_; // the tip given last, so as to know it again
    QString text_;     // what it was given for
    bool cut_ = false;
};
