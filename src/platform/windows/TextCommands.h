#pragma once

#include <QString>

class QAction;
class QLineEdit;
class QMenu;
class QObject;
class QWidget;

// The Edit menu's text commands (Undo, Redo, Cut, Copy, Paste, Delete, Select All), which act on a window's
// first responder when it is a text view or field: each is enabled only where the view can carry it out
// (nothing to undo, no selection, read-only text, a password, nothing to paste) and does what the view's
// own key does. Delete on a text view deletes the selection; on anything else it is no text command and
// goes on down the responder chain. Only the items marked as the Edit menu's take this road: a toolbar's
// or a list menu's Delete keeps acting on its list wherever the keyboard is. Main thread only.
namespace textcommands {

inline constexpr char kUndo[] = "undo:";
inline constexpr char kRedo[] = "redo:";
inline constexpr char kCut[] = "cut:";
inline constexpr char kCopy[] = "copy:";
inline constexpr char kPaste[] = "paste:";
inline constexpr char kDelete[] = "delete:";
inline constexpr char kSelectAll[] = "selectAll:";

// Whether the action is one of the text commands.
bool isTextCommand(const QString &action);
// Marks a menu item as the Edit menu's text command, which goes to a text first responder first.
void markAsTextCommand(QAction &item);
// Whether the sender of an action is such an item.
bool isTextCommandItem(const QObject *sender);
// The text view or field of the window's first responder that a text command acts on (the field of a
// spin box or of an editable pop-up), or nullptr: then the command is not one for the text.
QWidget *target(const QString &action, const QWidget *window);
// Whether the command can act on the text view or field now.
bool canPerform(const QString &action, QWidget &text);
// Pastes into the field as its own paste key does, so that a field that looks at what is pasted into it
// (a chat entry cleans it) sees a paste from a menu too.
void pasteInto(QLineEdit &field);
// Has the Paste item of the field's own context menu (its createStandardContextMenu) paste as pasteInto
// does; nothing when the menu has no such item or it does so already.
void pasteFromMenuAsTheKey(QMenu &menu, QLineEdit &field);
// Carries the command out on the text view or field; nothing when it cannot act now.
void perform(const QString &action, QWidget &text);

} // namespace textcommands
