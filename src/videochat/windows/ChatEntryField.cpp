/*
 * Underlines the words the spell checker reports in a line edit and offers its suggestions in the
 * context menu. Each text change asks the checker for misspelled ranges, stores them in ranges_
 * and pushes them as input-method formats. The context menu reads the same stored ranges, so it
 * matches the underlines of the last text seen. Turning checking off stores an empty list, which
 * removes the underlines.
 */
#include "videochat/windows/ChatEntryField.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QMenu>
#include <QTextCharFormat>
#include <memory>

// With no checker given, the field uses the shared spell checker.
ChatEntryField::ChatEntryField(QWidget *parent, SpellChecker *checker)
    : QLineEdit(parent)
    , checker_(checker ? checker : &SpellChecker::shared()) {
    connect(this, &QLineEdit::textChanged, this, &ChatEntryField::checkSpelling);
}

void ChatEntryField::setContinuousSpellCheckingEnabled(bool enabled) {
    // An unchanged setting returns early, so the text is not checked again.
    if (enabled == spellChecking_) return;
    spellChecking_ = enabled;
    checkSpelling();
}

void ChatEntryField::checkSpelling() {
    // With checking off the list is empty, so underline() sends an event with no formats, which
    // clears earlier underlines.
    ranges_ = spellChecking_ ? checker_->misspelledRanges(text()) : QList<SpellChecker::Range>();
    underline();
}

// A line edit takes formats for its text only from the input method: the underlines go in as such an
// event, with nothing to insert, at places counted from the cursor.
void ChatEntryField::underline() {
    QTextCharFormat misspelled;
    misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelled.setUnderlineColor(Qt::red);
    QList<QInputMethodEvent::Attribute> attributes;
    for (const SpellChecker::Range &range : std::as_const(ranges_))
        attributes.append(QInputMethodEvent::Attribute(
            QInputMethodEvent::TextFormat, range.start - cursorPosition(), range.length, misspelled));
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(this, &event);
}

void ChatEntryField::contextMenuEvent(QContextMenuEvent *event) {
    std::unique_ptr<QMenu> menu(createStandardContextMenu());
    const int position = cursorPositionAt(event->pos());
    for (const SpellChecker::Range &range : std::as_const(ranges_)) {
        // The end is inclusive, so a click just after the last letter still counts: for range 0
        // with length 4, position 4 matches. Only the first matching range is used.
        if (position < range.start || position > range.start + range.length) continue;
        QAction *first = menu->actions().value(0);
        const QStringList suggestions = checker_->suggestions(text().mid(range.start, range.length));
        if (suggestions.isEmpty()) {
            auto *none = new QAction(tr("No Guesses Found"), menu.get());
            none->setEnabled(false);
            menu->insertAction(first, none);
        }
        // At most eight suggestions go in, above the standard actions.
        for (const QString &word : suggestions.mid(0, 8)) {
            auto *action = new QAction(word, menu.get());
            connect(action, &QAction::triggered, this, [this, range, word] {
                QString changed = text();
                changed.replace(range.start, range.length, word);
                setText(changed);
                // The cursor lands after the new word: "hello" put in at 0 leaves it at 5. setText
                // also triggers a new spelling check.
                setCursorPosition(range.start + int(word.size()));
            });
            menu->insertAction(first, action);
        }
        menu->insertSeparator(first);
        break;
    }
    // exec blocks until the menu closes; the unique_ptr then deletes the menu together with the
    // actions parented to it.
    menu->exec(event->globalPos());
}
