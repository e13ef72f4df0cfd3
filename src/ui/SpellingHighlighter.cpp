/*
 * While checking is enabled, underlines in red the ranges the spell checker reports in each text
 * block. Toggling the setting re-highlights the whole document, which also clears the underlines
 * when it is turned off.
 */
#include "ui/SpellingHighlighter.h"

#include "platform/SpellChecker.h"

#include <QTextCharFormat>

SpellingHighlighter::SpellingHighlighter(QTextDocument *document, SpellChecker *checker)
    : QSyntaxHighlighter(document)
    , checker_(checker ? checker : &SpellChecker::shared()) {}

void SpellingHighlighter::setContinuousSpellCheckingEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    rehighlight();
}

void SpellingHighlighter::highlightBlock(const QString &text) {
    if (!enabled_) return;
    QTextCharFormat misspelled;
    misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelled.setUnderlineColor(Qt::red);
    for (const SpellChecker::Range &range : checker_->misspelledRanges(text))
        setFormat(range.start, range.length, misspelled);
}
