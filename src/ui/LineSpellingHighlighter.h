#pragma once

#include "platform/SpellChecker.h"

#include <QList>
#include <QObject>

class QLineEdit;

// Continuous spell checking of a one-line field: while on, the words the checker does not know are
// underlined as the member types, and the field's context menu offers the checker's suggestions for the
// word under the pointer. It lives as the field's child; the checker is the one the chat views use unless
// another is given, and must outlive it.
class LineSpellingHighlighter : public QObject {
    Q_OBJECT
public:
    explicit LineSpellingHighlighter(QLineEdit *field, SpellChecker *checker = nullptr);

    void setContinuousSpellCheckingEnabled(bool enabled);
    bool isContinuousSpellCheckingEnabled() const { return enabled_; }
    // The underlined words of the text as it is now.
    const QList<SpellChecker::Range> &misspelledRanges() const { return ranges_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void checkSpelling();
    void underline();
    void showContextMenu(const class QContextMenuEvent &event);

    QLineEdit *field_;
    SpellChecker *checker_;
    bool enabled_ = false;
    QList<SpellChecker::Range> ranges_;
};
