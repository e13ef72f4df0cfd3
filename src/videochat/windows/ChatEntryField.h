#pragma once

#include "platform/SpellChecker.h"

#include <QLineEdit>

// The one-line chat entry. With continuous spell checking on, words the dictionary does not know are
// underlined as the member types, and the context menu offers the dictionary's suggestions for the word
// under the pointer.
class ChatEntryField : public QLineEdit {
    Q_OBJECT
public:
    explicit ChatEntryField(QWidget *parent = nullptr, SpellChecker *checker = nullptr);

    void setContinuousSpellCheckingEnabled(bool enabled);
    bool isContinuousSpellCheckingEnabled() const { return spellChecking_; }
    // The underlined words of the text as it is now.
    const QList<SpellChecker::Range> &misspelledRanges() const { return ranges_; }

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void checkSpelling();
    void underline();

    SpellChecker *checker_;
    bool spellChecking_ = false;
    QList<SpellChecker::Range> ranges_;
};
