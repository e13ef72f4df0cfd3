#include "ui/LongWordWrapping.h"
#include "ui/URLTextView.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

const QString kLongWord(LongWordWrapping::kLongestWrappedWord + 1, QLatin1Char('w'));
const QString kLongestWord(LongWordWrapping::kLongestWrappedWord, QLatin1Char('w'));

void append(QTextEdit &view, const QString &text) {
    QTextCursor end(view.document());
    end.movePosition(QTextCursor::End);
    end.insertText(text);
}

} // namespace

// A text view wraps anywhere exactly while its text holds a word too long to lay out between words:
// whether the text was given whole, grew line by line (a transcript), or grew inside one word.
TEST(LongWordWrapping, AViewWrapsAnywhereExactlyWhileItsTextHoldsAWordTooLong) {
    const struct {
        const char *what;
        QStringList pieces; // given whole first, then added at the end one by one
        bool anywhere;
    } cases[] = {
        {"words", {QStringLiteral("Hello there, how are you?")}, false},
        {"the longest word laid out between words", {kLongestWord + QStringLiteral(" and more")}, false},
        {"a word one longer", {QStringLiteral("see ") + kLongWord}, true},
        {"a long word in a later line",
         {QStringLiteral("first line"), QStringLiteral("\n") + kLongWord},
         true},
        {"a word that grows too long", {kLongestWord, QStringLiteral("w")}, true},
        {"a word that stays short", {kLongestWord, QStringLiteral(" w")}, false},
        {"words joined by no-break spaces", {QStringLiteral("word\u00A0").repeated(300)}, true},
        {"words apart", {QStringLiteral("word\u00A0and ").repeated(300)}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        URLTextView view;
        view.setPlainText(c.pieces.first());
        for (const QString &piece : c.pieces.mid(1))
            append(view, piece);
        EXPECT_EQ(view.wordWrapMode(),
                  c.anywhere ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
        // A text given anew is looked at anew.
        view.setPlainText(QStringLiteral("Hello"));
        EXPECT_EQ(view.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    }
}

TEST(LongWordWrapping, TheViewFollowsADocumentItIsGiven) {
    URLTextView view;
    QTextDocument transcript;
    transcript.setPlainText(kLongWord);
    view.setDocument(&transcript);
    EXPECT_EQ(view.wordWrapMode(), QTextOption::WrapAnywhere);
    QTextDocument words;
    words.setPlainText(QStringLiteral("short words"));
    view.setDocument(&words);
    EXPECT_EQ(view.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextCursor(&words).insertText(kLongWord);
    EXPECT_EQ(view.wordWrapMode(), QTextOption::WrapAnywhere);
}
