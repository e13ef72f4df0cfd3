#include "platform/windows/TextCommands.h"

#include "platform/windows/FirstResponder.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <optional>

namespace textcommands {

namespace {

constexpr char kTextCommandProperty[] = "orvoTextCommand";

enum class Command { Undo, Redo, Cut, Copy, Paste, Delete, SelectAll };

std::optional<Command> commandOf(const QString &action) {
    static const struct {
        const char *action;
        Command command;
    } commands[] = {{kUndo, Command::Undo},          {kRedo, Command::Redo},   {kCut, Command::Cut},
                    {kCopy, Command::Copy},          {kPaste, Command::Paste}, {kDelete, Command::Delete},
                    {kSelectAll, Command::SelectAll}};
    for (const auto &c : commands)
        if (action == QLatin1String(c.action)) return c.command;
    return std::nullopt;
}

// The field of a spin box or an editable pop-up is where their text is; a text view or field is its own.
QWidget *textOf(QWidget *view) {
    if (qobject_cast<QLineEdit *>(view) || qobject_cast<QTextEdit *>(view) ||
        qobject_cast<QPlainTextEdit *>(view))
        return view;
    if (auto *popUp = qobject_cast<QComboBox *>(view)) return popUp->lineEdit();
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(view))
        return spin->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
    return nullptr;
}

// Plain text to paste; asked of the clipboard only for an editable field, as its menu opens.
bool clipboardHasText() {
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    return data && data->hasText();
}

// What a field shows as dots is never handed out: no Copy or Cut there, as the field itself refuses.
bool canPerformOn(const QLineEdit &field, Command command) {
    const bool editable = !field.isReadOnly() && field.isEnabled();
    const bool handsOut = field.hasSelectedText() && field.echoMode() == QLineEdit::Normal;
    switch (command) {
    case Command::Undo:
        return editable && field.isUndoAvailable();
    case Command::Redo:
        return editable && field.isRedoAvailable();
    case Command::Cut:
        return editable && handsOut;
    case Command::Copy:
        return handsOut;
    case Command::Paste:
        return editable && clipboardHasText();
    case Command::Delete:
        return editable && field.hasSelectedText();
    case Command::SelectAll:
        return !field.text().isEmpty();
    }
    return false;
}

// QTextEdit and QPlainTextEdit answer the same questions.
template <class View> bool canPerformOn(const View &view, Command command) {
    const bool editable = !view.isReadOnly() && view.isEnabled();
    const bool selected = view.textCursor().hasSelection();
    const QTextDocument *document = view.document();
    switch (command) {
    case Command::Undo:
        return editable && document->isUndoAvailable();
    case Command::Redo:
        return editable && document->isRedoAvailable();
    case Command::Cut:
    case Command::Delete:
        return editable && selected;
    case Command::Copy:
        return selected;
    case Command::Paste:
        return editable && view.canPaste();
    case Command::SelectAll:
        return !document->isEmpty();
    }
    return false;
}

void performOn(QLineEdit &field, Command command) {
    switch (command) {
    case Command::Undo:
        return field.undo();
    case Command::Redo:
        return field.redo();
    case Command::Cut:
        return field.cut();
    case Command::Copy:
        return field.copy();
    case Command::Paste:
        return pasteInto(field);
    case Command::Delete:
        return field.del(); // with a selection, deletes just that
    case Command::SelectAll:
        return field.selectAll();
    }
}

template <class View> void performOn(View &view, Command command) {
    switch (command) {
    case Command::Undo:
        return view.undo();
    case Command::Redo:
        return view.redo();
    case Command::Cut:
        return view.cut();
    case Command::Copy:
        return view.copy();
    case Command::Paste:
        return view.paste();
    case Command::Delete: {
        QTextCursor cursor = view.textCursor();
        cursor.removeSelectedText();
        return view.setTextCursor(cursor);
    }
    case Command::SelectAll:
        return view.selectAll();
    }
}

// Calls the function with the text view or field as its own type.
template <class Function> auto visit(QWidget &text, Function function) {
    if (auto *field = qobject_cast<QLineEdit *>(&text)) return function(*field);
    if (auto *view = qobject_cast<QTextEdit *>(&text)) return function(*view);
    return function(*qobject_cast<QPlainTextEdit *>(&text));
}

} // namespace

void pasteInto(QLineEdit &field) {
    const QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Paste);
    if (keys.isEmpty()) return field.paste();
    const QKeyCombination key = keys.first()[0];
    QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
    QCoreApplication::sendEvent(&field, &press);
}

void pasteFromMenuAsTheKey(QMenu &menu, QLineEdit &field) {
    // Not every Qt names the item, nor is its text the same in every language: it is the item the menu
    // wired to the field's paste, by the slot's name (as this Qt does) or by its address.
    const auto wiredToPaste = [&field](QAction *item) {
        return QObject::disconnect(item, SIGNAL(triggered()), &field, SLOT(paste())) ||
               QObject::disconnect(item, SIGNAL(triggered(bool)), &field, SLOT(paste())) ||
               QObject::disconnect(item, &QAction::triggered, &field, &QLineEdit::paste);
    };
    for (QAction *item : menu.actions())
        if (wiredToPaste(item))
            QObject::connect(item, &QAction::triggered, &field, [&field] { pasteInto(field); });
}

bool isTextCommand(const QString &action) {
    return commandOf(action).has_value();
}

void markAsTextCommand(QAction &item) {
    item.setProperty(kTextCommandProperty, true);
}

bool isTextCommandItem(const QObject *sender) {
    return sender && sender->property(kTextCommandProperty).toBool();
}

QWidget *target(const QString &action, const QWidget *window) {
    if (!window || !isTextCommand(action)) return nullptr;
    return textOf(FirstResponder::viewOf(window));
}

bool canPerform(const QString &action, QWidget &text) {
    const std::optional<Command> command = commandOf(action);
    if (!command || textOf(&text) != &text) return false;
    return visit(text, [&](const auto &view) { return canPerformOn(view, *command); });
}

void perform(const QString &action, QWidget &text) {
    if (!canPerform(action, text)) return;
    visit(text, [&](auto &view) { performOn(view, *commandOf(action)); });
}

} // namespace textcommands
