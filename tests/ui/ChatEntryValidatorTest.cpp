// A one-line chat entry's rule: what is typed or pasted is what the entry holds, shows and sends.
#include "ui/ChatEntryValidator.h"

#include "platform/windows/SystemBeep.h"

#include <QLineEdit>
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
