#pragma once

#include <QSyntaxHighlighter>

class SpellChecker;
class QTextDocument;

// Continuous spell checking of a text view: while on, the words the checker does not know are
// underlined with the platform's spelling underline. The checker is the one the chat views use unless
// another is given; it must outlive the highlighter.
class SpellingHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit SpellingHighlighter(QTextDocument *document, SpellChecker *checker = nullptr);

    void setContinuousSpellCheckingEnabled(bool enabled);
    bool isContinuousSpellCheckingEnabled() const { return enabled_; }

protected:
    void highlightBlock(const QString &text) override;

private:
    SpellChecker *checker_;
    bool enabled_ = false;
};
