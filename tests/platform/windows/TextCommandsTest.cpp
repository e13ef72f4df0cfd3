#include "platform/windows/TextCommands.h"

#include "platform/windows/ActionResponder.h"
#include "platform/windows/ActionRouter.h"
#include "platform/windows/FirstResponder.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTextEdit>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

namespace {

using namespace textcommands;

// A window's delegate that deletes in its list.
class ListDelegate : public ActionResponder {
public:
    bool respondsToAction(const QString &action) const override { return action == QLatin1String(kDelete); }
    void performAction(const QString &action, QObject *) override { performed << action; }
    QStringList performed;
};

// A window with two fields, a password, a read-only transcript and a list, and the Edit menu's items.
struct Window {
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    QLineEdit *other = new QLineEdit(&window);
    QLineEdit *password = new QLineEdit(&window);
    QTextEdit *transcript = new QTextEdit(&window);
    QListWidget *list = new QListWidget(&window);
    ListDelegate delegate;
    std::map<QString, std::unique_ptr<QAction>> items;

    Window() {
        auto *layout = new QHBoxLayout(&window);
        for (QWidget *w : std::initializer_list<QWidget *>{field, other, password, transcript, list})
            layout->addWidget(w);
        password->setEchoMode(QLineEdit::Password);
        transcript->setReadOnly(true);
        transcript->setPlainText(QStringLiteral("Dana: hello\nEric: hi"));
        list->addItem(QStringLiteral("Brian"));
        ActionRouter::setWindowDelegate(&window, &delegate);
        for (const char *action : {kUndo, kRedo, kCut, kCopy, kPaste, kDelete, kSelectAll}) {
            auto item = std::make_unique<QAction>();
            item->setObjectName(QLatin1String(action));
            markAsTextCommand(*item);
            items[QLatin1String(action)] = std::move(item);
        }
        window.show();
        QApplication::clipboard()->clear();
    }
    ~Window() { ActionRouter::setWindowDelegate(&window, nullptr); }

    void choose(QWidget *view) { ASSERT_TRUE(FirstResponder::of(&window)->makeFirstResponder(view)); }
    // The Edit items that are enabled now, as the menu shows them.
    QStringList enabled() {
        QStringList on;
        for (const auto &[action, item] : items)
            if (ActionRouter::sharedRouter().validate(item.get(), &window)) on << action;
        on.sort();
        return on;
    }
    void perform(const char *action) {
        const QString name = QLatin1String(action);
        ASSERT_TRUE(ActionRouter::sharedRouter().validate(items[name].get(), &window)) << action << " is off";
        ActionRouter::sharedRouter().sendAction(name, items[name].get(), &window);
    }
};

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

} // namespace

// Each item is on only where the first responder can carry it out: a selection to copy, an editable text
// to cut, paste or undo in, something on the clipboard to paste; never a password handed out.
TEST(TextCommands, EachItemIsOnOnlyWhereTheFirstResponderCanCarryItOut) {
    Window w;
    w.field->insert(QStringLiteral("hello")); // as typed: undoable
    w.password->insert(QStringLiteral("secret"));
    w.password->selectAll();
    const struct {
        const char *what;
        QWidget *view;
        std::function<void()> before;
        QStringList on;
    } cases[] = {
        {"a typed field, nothing selected", w.field, [&] { w.field->deselect(); }, {kUndo, kSelectAll}},
        {"its text selected",
         w.field,
         [&] { w.field->selectAll(); },
         {kUndo, kCut, kCopy, kDelete, kSelectAll}},
        {"a password selected", w.password, {}, {kUndo, kDelete, kSelectAll}},
        {"an empty field", w.other, {}, {}},
        {"a read-only transcript", w.transcript, {}, {kSelectAll}},
        {"its text selected", w.transcript, [&] { w.transcript->selectAll(); }, {kCopy, kSelectAll}},
        {"something to paste, in an empty field",
         w.other,
         [] { QApplication::clipboard()->setText(QStringLiteral("pasted")); },
         {kPaste}},
        {"and in a read-only transcript", w.transcript, {}, {kCopy, kSelectAll}},
        // Delete on a list is the window's: here it deletes the selected row.
        {"a list", w.list, {}, {kDelete}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        w.choose(c.view);
        EXPECT_EQ(w.enabled(), sorted(c.on));
    }
}

// Copy and Paste carry a text from one field to another, Cut and Delete take the selection only, Undo and
// Redo step through it, and Select All then Copy takes a whole read-only transcript.
TEST(TextCommands, TheItemsDoWhatTheFieldsOwnKeysDo) {
    Window w;
    w.choose(w.field);
    w.field->insert(QStringLiteral("good morning"));
    w.field->setSelection(0, 4);
    w.perform(kCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), "good");
    w.choose(w.other);
    w.perform(kPaste);
    EXPECT_EQ(w.other->text(), "good");
    w.perform(kUndo);
    EXPECT_EQ(w.other->text(), "");
    w.perform(kRedo);
    EXPECT_EQ(w.other->text(), "good");

    w.choose(w.field);
    w.field->setSelection(4, 4); // " mor"
    w.perform(kDelete);
    EXPECT_EQ(w.field->text(), "goodning");
    EXPECT_EQ(QApplication::clipboard()->text(), "good") << "Delete leaves the clipboard";
    w.perform(kSelectAll);
    w.perform(kCut);
    EXPECT_EQ(w.field->text(), "");
    EXPECT_EQ(QApplication::clipboard()->text(), "goodning");

    w.choose(w.transcript);
    w.perform(kSelectAll);
    w.perform(kCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), "Dana: hello\nEric: hi");
    EXPECT_EQ(w.transcript->toPlainText(), "Dana: hello\nEric: hi");
    EXPECT_TRUE(w.delegate.performed.isEmpty());
}

// Paste comes to a field as its own paste key does, so that what watches the field's keys (a chat entry
// cleaning what is pasted into it) sees the menu's paste too.
TEST(TextCommands, PasteComesAsTheFieldsPasteKey) {
    struct PasteKeys : QObject {
        int seen = 0;
        bool eventFilter(QObject *, QEvent *event) override {
            seen += event->type() == QEvent::KeyPress &&
                    static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste);
            return false;
        }
    } keys;
    Window w;
    w.field->installEventFilter(&keys);
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    w.choose(w.field);
    w.perform(kPaste);
    EXPECT_EQ(keys.seen, 1);
    EXPECT_EQ(w.field->text(), "pasted");
}

// Delete keeps its meaning on a list, and only the Edit menu's items go to a text: a toolbar's or a list
// menu's Delete acts on the list wherever the keyboard is.
TEST(TextCommands, DeleteOutsideATextAndOtherItemsGoToTheWindow) {
    Window w;
    w.choose(w.list);
    w.perform(kDelete);
    EXPECT_EQ(w.delegate.performed, QStringList{kDelete});

    w.choose(w.field);
    w.field->insert(QStringLiteral("typed"));
    w.field->selectAll();
    QAction toolbarDelete;
    toolbarDelete.setObjectName(QLatin1String(kDelete));
    EXPECT_TRUE(ActionRouter::sharedRouter().validate(&toolbarDelete, &w.window));
    ActionRouter::sharedRouter().sendAction(toolbarDelete.objectName(), &toolbarDelete, &w.window);
    EXPECT_EQ(w.delegate.performed, (QStringList{kDelete, kDelete}));
    EXPECT_EQ(w.field->text(), "typed");
}
