#pragma once

#include "ui/CutTextTip.h"

#include <QComboBox>

// A pop-up button for items from outside, such as groups or servers: it asks for room for a short item,
// shows a longer one cut off with an ellipsis (the whole title in its tool tip while it is cut), and opens
// its list no wider than a short paragraph (nor narrower than itself), so that no item widens its window
// or runs past the screen.
class ElidingPopUpButton : public QComboBox {
public:
    // The least it asks to be, and the widest its open list grows, in average characters of its font.
    static constexpr int kShownCharacters = 20;
    static constexpr int kWidestListCharacters = 60;
    // The most characters of the title measured or drawn: more than any screen shows on one line.
    static constexpr qsizetype kMostDrawnCharacters = 1024;

    explicit ElidingPopUpButton(QWidget *parent = nullptr);

    void showPopup() override;
    // The title as it is drawn at the button's present width.
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRect titleArea() const;

    CutTextTip tip_;
};
