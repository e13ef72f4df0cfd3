#pragma once

#include <QMessageBox>

// A message box whose texts show as written: its text and informative text are plain text and open no
// links, whatever they hold, so that names and messages from outside can go in them. Every message box
// of the program is one. Whatever its texts hold, the box fits the screen and shows each line whole: a
// run too long for a line may break anywhere, and a text that needs more lines than the box has room for
// shows its first lines, ending in an ellipsis, with the whole text in the box's scrolling details. What the
// box itself shows is made fit to show as a text from outside is, and a cut closes every embedding and
// isolate it cuts through.
class PlainMessageBox : public QMessageBox {
public:
    // The parts of the screen's height the text and the informative text may take at most.
    static constexpr int kTextHeightDivisor = 3;
    static constexpr int kDetailsHeightDivisor = 6;

    explicit PlainMessageBox(QWidget *parent = nullptr);
    PlainMessageBox(Icon icon, const QString &title, const QString &text, StandardButtons buttons,
                    QWidget *parent = nullptr);

    // QMessageBox's, plain, and bounded as said above.
    void setText(const QString &text);
    // The smaller text under the main one, plain and bounded. (QMessageBox's own informative text guesses
    // at markup and opens the links it finds.)
    void setDetails(const QString &text);
    // The texts as given, whole.
    const QString &wholeText() const { return text_; }
    const QString &wholeDetails() const { return details_; }

private:
    struct Shown {
        QString text;
        bool cut = false;
    };
    // The part of a text that fits in at most the given share of the screen's height, in the box's font.
    Shown shownPart(const QString &text, int heightDivisor) const;
    // The width a label of the box has at least once its text wraps.
    int wrappedLabelWidth() const;
    // The whole of each cut text in the details, or no details when none is cut.
    void showWholeWhereCut();
    void makeLabelsPlain();

    QString text_;
    QString details_;
    bool textCut_ = false;
    bool detailsCut_ = false;
};
