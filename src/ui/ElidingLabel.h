#pragma once

#include "ui/CutTextTip.h"
#include "ui/PlainLabel.h"

// A plain one-line label for a text from outside, such as a member's name: it asks for no more room
// than a short name needs, so a long text never widens its window, and shows what does not fit cut
// off with an ellipsis, the whole text in its tool tip while it is cut. text() stays the whole text;
// however long it is, only its first part is ever measured or drawn.
class ElidingLabel : public PlainLabel {
public:
    // The widest it asks to be, and the least it needs, in average characters of its font.
    static constexpr int kWidestHintCharacters = 24;
    static constexpr int kNarrowestCharacters = 4;
    // The most characters measured or drawn: more than any screen shows on one line.
    static constexpr qsizetype kMostDrawnCharacters = 1024;

    explicit ElidingLabel(QWidget *parent = nullptr);
    explicit ElidingLabel(const QString &text, QWidget *parent = nullptr);

    // The least it needs, in average characters: a text narrower than that shows whole. (A label beside
    // others in a row that may shrink sets more than the default.)
    void setLeastShownCharacters(int characters) {
        leastShownCharacters_ = characters;
        updateGeometry();
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as it is drawn at the label's present width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSize hintFor(int characters) const;
    QRect textArea() const;

    int leastShownCharacters_ = kNarrowestCharacters;
    CutTextTip tip_;
};
