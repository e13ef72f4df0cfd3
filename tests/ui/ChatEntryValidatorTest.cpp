// A one-line chat entry's rule: what is typed or pasted is what the entry holds, shows and sends.
#include "ui/ChatEntryValidator.h"

#include "platform/windows/SystemBeep.h"
#include "platform/windows/TextCommands.h"
#include "support/ContextMenus.h"
#include "ui/LineSpellingHighlighter.h"
#include "ui/UTF8LengthFormatter.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

TEST(ChatEntryValidator, BreaksAndTabsBecomeBlanksOtherControlsGoTheRestStays) {
    const struct {
        const char *what;
        QString pasted;
        QString held;
    } cases[] = {
        {"plain", QStringLiteral("hello there"), QStringLiteral("hello there")},
        {"line feed", QStringLiteral("first line\nsecond line"), QStringLiteral("first line second line")},
        {"carriage return and line feed: one blank", QStringLiteral("a\r\nb"), QStringLiteral("a b")},
        {"carriage return alone, line feed then carriage return", QStringLiteral("a\rb\n\rc"),
         QStringLiteral("a b  c")},
        {"tab", QStringLiteral("name\tvalue"), QStringLiteral("name value")},
        {"line and paragraph separators, next line", QStringLiteral("a\u2028b\u2029c\u0085d"),
         QStringLiteral("a b c d")},
        {"a request framed by character 1", QStringLiteral("\x01PING 12345\x01"),
         QStringLiteral("PING 12345")},
        {"an action framed by character 1",
         QStringLiteral("\x01"
                        "ACTION waves\x01"),
         QStringLiteral("ACTION waves")},
        {"bold, colour, escape, delete, a C1 control",
         QStringLiteral("\x02"
                        "bold\x03"
                        "4red\x1b[0m\x7f\u009b!"),
         QStringLiteral("bold4red[0m!")},
        {"the member's own action stays as typed", QStringLiteral("/action waves"),
         QStringLiteral("/action waves")},
        {"marks a right-to-left writer types, emoji, accents",
         QStringLiteral("\u200f\u05e9\u05dc\u05d5\u05dd \U0001F600 e\u0301"),
         QStringLiteral("\u200f\u05e9\u05dc\u05d5\u05dd \U0001F600 e\u0301")},
        {"a trailing break", QStringLiteral("hello\n"), QStringLiteral("hello ")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ChatEntryValidator::oneLine(c.pasted), c.held);
        EXPECT_EQ(ChatEntryValidator::oneLine(c.held), c.held) << "cleaning a clean line changes nothing";
        // In an entry, a paste lands as the rule makes it, the cursor after it.
        QLineEdit entry;
        ChatEntryValidator::install(entry, 420);
        entry.insert(QStringLiteral(">"));
        entry.insert(c.pasted);
        entry.insert(QStringLiteral("<"));
        EXPECT_EQ(entry.text(), QStringLiteral(">") + c.held + QStringLiteral("<"));
        entry.setText(c.pasted);
        EXPECT_EQ(entry.text(), c.held) << "set, not pasted";
    }
}

// A paste into the middle keeps the cursor after what was pasted; the bound counts the line as held.
TEST(ChatEntryValidator, TheCursorStaysAfterThePasteAndTheBoundCountsTheLineAsHeld) {
    int beeps = 0;
    systembeep::Observer previous = systembeep::setObserver([&] { ++beeps; });
    QLineEdit entry;
    ChatEntryValidator::install(entry, 10);
    entry.setText(QStringLiteral("ab"));
    entry.setCursorPosition(1);
    entry.insert(QStringLiteral("\x01x\r\ny\x01"));
    EXPECT_EQ(entry.text(), QStringLiteral("ax yb"));
    EXPECT_EQ(entry.cursorPosition(), 4);
    entry.insert(QStringLiteral("\x01\x01\x01\x01\x01\x01\x01\x01\x01\x01xyz")); // 13 characters, 3 kept: 8
    EXPECT_EQ(entry.text(), QStringLiteral("ax yxyzb"));
    EXPECT_EQ(beeps, 0);
    entry.insert(QStringLiteral("\u00e9\u00e9")); // 4 bytes more: 12
    EXPECT_EQ(entry.text(), QStringLiteral("ax yxyzb")) << "a paste too long is refused as a whole";
    EXPECT_EQ(beeps, 1);
    systembeep::setObserver(std::move(previous));

    QLineEdit unbounded;
    ChatEntryValidator::install(unbounded);
    unbounded.setText(QString(5000, u'a') + QStringLiteral("\t"));
    EXPECT_EQ(unbounded.text().size(), 5001);
}

// A chat room's entry is held to its bound by the formatter that counts UTF-8 bytes, after the clean-up.
TEST(ChatEntryValidator, TheBoundIsTheEntrysUTF8LengthFormatter) {
    QLineEdit entry;
    ChatEntryValidator::install(entry, 420);
    const auto *validator = qobject_cast<const ChatEntryValidator *>(entry.validator());
    ASSERT_TRUE(validator);
    ASSERT_TRUE(validator->bound());
    EXPECT_EQ(validator->bound()->maxLength(), 420u);

    int beeps = 0;
    systembeep::Observer previous = systembeep::setObserver([&] { ++beeps; });
    entry.insert(QString(420, u'a'));
    EXPECT_EQ(entry.text().size(), 420) << "420 ASCII characters are taken";
    entry.insert(QStringLiteral("b"));
    EXPECT_EQ(entry.text(), QString(420, u'a'));
    EXPECT_EQ(beeps, 1);
    entry.clear();
    for (int i = 0; i < 211; ++i)
        QTest::sendKeyEvent(QTest::Click, &entry, Qt::Key_Eacute, QStringLiteral("\u00e9"), Qt::NoModifier);
    EXPECT_EQ(entry.text(), QString(210, QChar(0xe9))) << "the 211th is 422 bytes";
    EXPECT_EQ(beeps, 2);
    systembeep::setObserver(std::move(previous));

    QLineEdit unbounded;
    ChatEntryValidator::install(unbounded);
    EXPECT_FALSE(qobject_cast<const ChatEntryValidator *>(unbounded.validator())->bound());
}

// A paste the entry cleans is one step: Undo takes it back and leaves what was typed before it, whether it
// came by the paste key, by the Edit menu, by the entry's own menu (with the spelling suggestions, as the
// directory chat's, a MyPlace's and the in-call chat's entries have it, or without, as a Chat Room's) or
// over a selection; what is typed after it is a step of its own.
TEST(ChatEntryValidator, ACleanedPasteIsOneStepThatUndoTakesBack) {
    const auto fromItsMenu = [](QLineEdit &e) {
        ASSERT_TRUE(contextmenus::choose(e, QStringLiteral("Paste")));
    };
    const struct {
        const char *how;
        bool spellingChecked;
        std::function<void(QLineEdit &)> paste;
    } ways[] = {
        {"ctrl+v", false, [](QLineEdit &e) { QTest::keyClick(&e, Qt::Key_V, Qt::ControlModifier); }},
        {"shift+insert", false, [](QLineEdit &e) { QTest::keyClick(&e, Qt::Key_Insert, Qt::ShiftModifier); }},
        {"Edit > Paste", false,
         [](QLineEdit &e) { textcommands::perform(QLatin1String(textcommands::kPaste), e); }},
        {"its menu's Paste", false, fromItsMenu},
        {"its menu's Paste, with the spelling suggestions", true, fromItsMenu},
    };
    QGuiApplication::clipboard()->setText(QStringLiteral("a\r\nb\tc\x01"));
    for (const auto &way : ways) {
        SCOPED_TRACE(way.how);
        QLineEdit entry;
        ChatEntryValidator::install(entry, 420);
        if (way.spellingChecked) new LineSpellingHighlighter(&entry);
        QTest::keyClicks(&entry, QStringLiteral("hello "));
        way.paste(entry);
        EXPECT_EQ(entry.text(), QStringLiteral("hello a b c"));
        QTest::keyClicks(&entry, QStringLiteral("!"));
        ASSERT_TRUE(entry.isUndoAvailable());
        entry.undo();
        EXPECT_EQ(entry.text(), QStringLiteral("hello a b c")) << "what was typed after it goes first";
        entry.undo();
        EXPECT_EQ(entry.text(), QStringLiteral("hello "));
        EXPECT_EQ(entry.cursorPosition(), 6);
        entry.redo();
        EXPECT_EQ(entry.text(), QStringLiteral("hello a b c"));

        entry.setSelection(0, 5);
        way.paste(entry);
        EXPECT_EQ(entry.text(), QStringLiteral("a b c a b c"));
        entry.undo();
        EXPECT_EQ(entry.text(), QStringLiteral("hello a b c")) << "the selection it replaced comes back";
    }
}
