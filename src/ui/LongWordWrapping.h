#pragma once

#include <QObject>
#include <QPointer>
#include <QStringView>

class QTextDocument;
class QTextEdit;

// Keeps a text view quick to lay out whatever text it holds. Wrapping between words, a view lays a run too
// long for a line out again for every line the run fills, so that a message of one long word held the
// window for half a second. While the view's text holds such a run it wraps anywhere (the long run breaks
// anywhere either way, the words beside it may break inside too); otherwise between words. Made a child
// of the view; it follows the view's document from then on, and a new one once told (follow).
class LongWordWrapping : public QObject {
public:
    // The longest run without a blank laid out between words: longer than any address a member sends.
    static constexpr qsizetype kLongestWrappedWord = 1000;

    explicit LongWordWrapping(QTextEdit &view);

    // Follows the view's present document (after the view was given another one).
    void follow();
    bool wrapsAnywhere() const { return anywhere_; }
    // Whether the text holds a run without a blank where a line may break (breakabletext::breaksLine)
    // longer than kLongestWrappedWord.
    static bool holdsLongWord(QStringView text);

private:
    void contentsChanged(int position, int removed, int added);
    void setAnywhere(bool anywhere);

    QTextEdit &view_;
    QPointer<QTextDocument> document_;
    QMetaObject::Connection connection_;
    bool anywhere_ = false;
};
