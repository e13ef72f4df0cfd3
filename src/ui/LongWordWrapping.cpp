#include "ui/LongWordWrapping.h"

#include "ui/BreakableText.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>

LongWordWrapping::LongWordWrapping(QTextEdit &view)
    : QObject(&view)
    , view_(view) {
    follow();
}

void LongWordWrapping::follow() {
    if (document_ == view_.document()) return;
    disconnect(connection_);
    document_ = view_.document();
    // Told before the view lays the change out, so that it is laid out in the mode it needs.
    connection_ =
        connect(document_, &QTextDocument::contentsChange, this, &LongWordWrapping::contentsChanged);
    // Raw, as a plain text makes no-break spaces blanks.
    setAnywhere(holdsLongWord(document_->toRawText()));
}

bool LongWordWrapping::holdsLongWord(QStringView text) {
    qsizetype run = 0;
    for (const QChar c : text) {
        run = breakabletext::breaksLine(c) ? 0 : run + 1;
        if (run > kLongestWrappedWord) return true;
    }
    return false;
}

void LongWordWrapping::contentsChanged(int position, int removed, int added) {
    Q_UNUSED(removed);
    QTextDocument *document = document_;
    if (!document) return;
    const int end = document->characterCount() - 1;
    // A text given anew is looked at whole; one added to, only where it grew (a transcript's new lines).
    if (position == 0 && added >= end) {
        setAnywhere(holdsLongWord(document->toRawText()));
        return;
    }
    if (anywhere_ || added == 0) return;
    QTextCursor around(document);
    around.setPosition(std::max(0, int(position - kLongestWrappedWord)));
    around.setPosition(std::min(end, int(position + added + kLongestWrappedWord)), QTextCursor::KeepAnchor);
    if (holdsLongWord(around.selectedText())) setAnywhere(true);
}

void LongWordWrapping::setAnywhere(bool anywhere) {
    anywhere_ = anywhere;
    view_.setWordWrapMode(anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
}
