#include "ui/ChatEntryValidator.h"

#include "platform/windows/TextCommands.h"
#include "ui/UTF8LengthFormatter.h"

#include <QChildEvent>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

namespace {

bool isLineBreak(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isControl(char16_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// Ctrl+Shift+Insert pastes the X selection, as it does in any line edit.
QClipboard::Mode modeOf(const QKeyEvent &key) {
    const bool selection = key.key() == Qt::Key_Insert &&
                           key.modifiers() == (Qt::ControlModifier | Qt::ShiftModifier) &&
                           QGuiApplication::clipboard()->supportsSelection();
    return selection ? QClipboard::Selection : QClipboard::Clipboard;
}

} // namespace

ChatEntryValidator::ChatEntryValidator(std::optional<quint32> maxBytes, QObject *parent)
    : QValidator(parent)
    , bound_(maxBytes ? new UTF8LengthFormatter(*maxBytes, this) : nullptr) {}

QString ChatEntryValidator::oneLine(const QString &text) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') continue; // one break, one blank
        if (isLineBreak(c) || c == u'\t')
            line.append(u' ');
        else if (!isControl(c))
            line.append(QChar(c));
    }
    return line;
}

void ChatEntryValidator::install(QLineEdit &entry, std::optional<quint32> maxBytes) {
    auto *validator = new ChatEntryValidator(maxBytes, &entry);
    entry.setValidator(validator);
    entry.installEventFilter(validator);
}

QValidator::State ChatEntryValidator::validate(QString &input, int &pos) const {
    QString line = oneLine(input);
    int unused = 0;
    if (bound_ && bound_->validate(line, unused) == Invalid) return Invalid; // the formatter beeps
    if (line != input) {
        // Only what came in some other way than a paste (text set or composed) is cleaned here; the entry
        // then starts its undo history afresh. The cursor stays after what came before it.
        pos = int(std::min(oneLine(input.left(pos)).size(), line.size()));
        input = line;
    }
    return Acceptable;
}

bool ChatEntryValidator::eventFilter(QObject *watched, QEvent *event) {
    auto *entry = qobject_cast<QLineEdit *>(watched);
    if (!entry || entry->isReadOnly()) return false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Only text that needs cleaning is taken from the entry: the rest goes in as the entry takes it.
    const auto needsCleaning = [](const QString &text) { return oneLine(text) != text; };
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto &key = *static_cast<QKeyEvent *>(event);
        if (!key.matches(QKeySequence::Paste)) return false;
        const QString text = clipboard->text(modeOf(key));
        if (!needsCleaning(text)) return false;
        paste(*entry, text);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto &click = *static_cast<QMouseEvent *>(event);
        if (click.button() != Qt::MiddleButton || !clipboard->supportsSelection()) return false;
        const QString text = clipboard->text(QClipboard::Selection);
        if (!needsCleaning(text)) return false;
        entry->deselect();
        paste(*entry, text);
        return true;
    }
    case QEvent::ChildPolished:
        // The entry's context menu, its own or one made from it, is polished as it opens, whoever shows it:
        // its Paste then pastes as the key does.
        if (auto *menu = qobject_cast<QMenu *>(static_cast<QChildEvent *>(event)->child()))
            textcommands::pasteFromMenuAsTheKey(*menu, *entry);
        return false;
    default:
        return false;
    }
}

void ChatEntryValidator::paste(QLineEdit &entry, const QString &text) {
    const QString line = oneLine(text);
    if (line.isEmpty() && !entry.hasSelectedText()) return; // as an empty paste: nothing happens
    separateUndo(entry);
    entry.insert(line);
    separateUndo(entry);
}

void ChatEntryValidator::separateUndo(QLineEdit &entry) {
    // Removing a selection starts a step by itself; elsewhere, a line edit starts one when its cursor
    // moves, so the cursor steps aside and back.
    if (entry.hasSelectedText() || entry.text().isEmpty()) return;
    const int at = entry.cursorPosition();
    entry.setCursorPosition(at > 0 ? at - 1 : at + 1);
    entry.setCursorPosition(at);
}
