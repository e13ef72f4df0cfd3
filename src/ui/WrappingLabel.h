#pragma once

#include "ui/CutTextTip.h"
#include "ui/PlainLabel.h"

#include <QStringList>

class QTextLayout;

// A plain label for a text of several lines from outside, such as a welcome or a server's message: it
// wraps at word boundaries where it can and inside a word where it must, so that no single long word
// sets its window's least width, and it asks for no more room than a short paragraph needs. While it
// shows only part of its text (at its most lines, or in less height than the text needs) its tool tip
// holds the whole. text() stays the whole text; however long it is, only its first part is ever laid out
// or drawn.
class WrappingLabel : public PlainLabel {
public:
    // The widest it asks to be, and the least it needs, in average characters of its font.
    static constexpr int kWidestHintCharacters = 48;
    static constexpr int kNarrowestCharacters = 4;
    // The most characters laid out or drawn: more than any label shows.
    static constexpr qsizetype kMostLaidOutCharacters = 8192;

    explicit WrappingLabel(QWidget *parent = nullptr);
    explicit WrappingLabel(const QString &text, QWidget *parent = nullptr);

    // The most lines shown (0: all): the last one shown ends with an ellipsis when more would follow.
    void setMostLines(int lines);
    int mostLines() const { return mostLines_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The lines as they are drawn at the label's present width.
    QStringList shownLines() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Lays the text out in lines of at most the given width, no more than mostLines(); answers the height
    // of the lines.
    int layOut(QTextLayout &layout, int textWidth) const;
    // The text of a line as drawn: the last line shown ends with an ellipsis when text follows it.
    QString lineText(const QTextLayout &layout, int index, int textWidth) const;
    QString laidOutText() const;
    // Whether the laid-out lines leave text out or are taller than the area they are drawn in.
    bool isCut(const QTextLayout &layout, int height, const QRect &area) const;
    int edges() const;
    QRect textArea() const;

    // The last height asked for, by text width: layouts ask for the same one many times.
    int mostLines_ = 0;
    mutable QString measuredText_;
    mutable int measuredWidth_ = -1;
    mutable int measuredHeight_ = 0;
    CutTextTip tip_;
};
