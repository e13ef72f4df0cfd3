/*
 * Underlines a line edit's misspelt words and adds the checker's suggestions to its context menu.
 * Each text change reruns the check into ranges_. underline hands those ranges to the field as an
 * input method event, and showContextMenu searches them for the word under the pointer. Turning
 * checking off empties ranges_ and sends an event with no formats, which takes the underlines
 * away.
 */
#include "ui/LineSpellingHighlighter.h"

#include "platform/windows/TextCommands.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTextCharFormat>
#include <memory>

LineSpellingHighlighter::LineSpellingHighlighter(QLineEdit *field, SpellChecker *checker)
    : QObject(field)
    , field_(field)
    , checker_(checker ? checker : &SpellChecker::shared()) {
    connect(field_, &QLineEdit::textChanged, this, &LineSpellingHighlighter::checkSpelling);
    field_->installEventFilter(this);
}

void LineSpellingHighlighter::setContinuousSpellCheckingEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    checkSpelling();
}

void LineSpellingHighlighter::checkSpelling() {
    ranges_ = enabled_ ? checker_->misspelledRanges(field_->text()) : QList<SpellChecker::Range>();
    underline();
}

// A line edit takes formats for its text only from the input method: the underlines go in as such an
// event, with nothing to insert, at places counted from the cursor.
void LineSpellingHighlighter::underline() {
    QTextCharFormat misspelled;
    misspelled.setUnderlineStyle(QTextCharFormat::SpellCheckUnderline);
    misspelled.setUnderlineColor(Qt::red);
    QList<QInputMethodEvent::Attribute> attributes;
    const int cursor = field_->cursorPosition();
    for (const SpellChecker::Range &range : std::as_const(ranges_))
        attributes.append(QInputMethodEvent::Attribute(QInputMethodEvent::TextFormat, range.start - cursor,
                                                       range.length, misspelled));
    QInputMethodEvent event(QString(), attributes);
    QCoreApplication::sendEvent(field_, &event);
}

bool LineSpellingHighlighter::eventFilter(QObject *watched, QEvent *event) {
    if (watched != field_ || event->type() != QEvent::ContextMenu) return false;
    showContextMenu(*static_cast<QContextMenuEvent *>(event));
    // Taking the event keeps the field from showing its own menu as well.
    return true;
}

void LineSpellingHighlighter::showContextMenu(const QContextMenuEvent &event) {
    std::unique_ptr<QMenu> menu(field_->createStandardContextMenu());
    // Paste as the key does, so that a field that looks at what is pasted into it sees this paste too.
    textcommands::pasteFromMenuAsTheKey(*menu, *field_);
    const int position = field_->cursorPositionAt(event.pos());
    for (const SpellChecker::Range &range : std::as_const(ranges_)) {
        // The end is inclusive, so a pointer just past the word's last letter still finds it; only
        // the first word found gets suggestions.
        if (position < range.start || position > range.start + range.length) continue;
        QAction *first = menu->actions().value(0);
        const QStringList suggestions = checker_->suggestions(field_->text().mid(range.start, range.length));
        if (suggestions.isEmpty()) {
            auto *none = new QAction(tr("No Guesses Found"), menu.get());
            none->setEnabled(false);
            menu->insertAction(first, none);
        }
        // At most eight suggestions are offered, each inserted before the first standard action,
        // so they keep their order above it.
        for (const QString &word : suggestions.mid(0, 8)) {
            auto *action = new QAction(word, menu.get());
            connect(action, &QAction::triggered, this, [this, range, word] {
                QString changed = field_->text();
                changed.replace(range.start, range.length, word);
                // Setting the text sends textChanged, which checks and underlines anew.
                field_->setText(changed);
                field_->setCursorPosition(range.start + int(word.size()));
            });
            menu->insertAction(first, action);
        }
        menu->insertSeparator(first);
        break;
    }
    // The menu and the actions added to it are deleted when exec returns and menu goes out of
    // scope.
    menu->exec(event.globalPos());
}
