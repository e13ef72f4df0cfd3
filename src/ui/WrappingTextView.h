#pragma once

#include "ui/CutTextTip.h"

#include <QTextEdit>

// A short read-only text from outside that the member can select and copy, drawn as a label is (a
// location): plain text, in the window's colours, wrapped between words and inside a word where it must.
// It asks for the width of an ordinary text on its lines, whatever its text, so that no text widens its
// window, and is at most mostLines() lines tall; while its text needs more it scrolls and holds the whole
// text in its tool tip. However long the text, only its first part is laid out.
class WrappingTextView : public QTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    // The width it asks for, and the least it needs, in average characters of its font.
    static constexpr int kHintCharacters = 44;
    static constexpr int kNarrowestCharacters = 4;
    // The most lines shown unless set otherwise.
    static constexpr int kMostLines = 3;
    // The most characters laid out: more than a view of a few lines shows.
    static constexpr qsizetype kMostLaidOutCharacters = 4096;

    explicit WrappingTextView(QWidget *parent = nullptr);

    // The text, whole; set as plain text (QTextEdit's own setText guesses at markup).
    const QString &text() const { return text_; }
    void setText(const QString &text);
    void clear() { setText(QString()); }
    void setMostLines(int lines);
    int mostLines() const { return mostLines_; }
    // Whether the text needs more lines than it shows at the present width.
    bool isCut() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The height of the text's first lines, at most mostLines(), at that width of text.
    int linesHeight(int textWidth) const;
    int edges() const;
    void showText();
    void followCut();

    QString text_;
    int mostLines_ = kMostLines;
    CutTextTip tip_;
    // The last height asked for, by width: layouts ask for the same one many times.
    mutable int measuredWidth_ = -1;
    mutable int measuredHeight_ = 0;
};
