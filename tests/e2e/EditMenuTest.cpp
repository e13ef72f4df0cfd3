// The Edit menu's text commands with the window system's own pointer and keyboard, in the Chat Room window
// of a freshly started program: they act on the text view or field the member last chose, each is greyed
// where it cannot act, and the desktop's keys for them work in the fields as before.
#include "support/RealInputMembers.h"

namespace {

const E2EMember &kAlice = e2emembers::alice;
const QString kRoom = QStringLiteral("Chat Room");
const QString kNameField = QStringLiteral("roomNameField");
const QString kEntry = QStringLiteral("chatEntryView");
const QString kTranscript = QStringLiteral("chatTextView");
const QStringList kTextItems = {
    QStringLiteral("Undo"),  QStringLiteral("Redo"),   QStringLiteral("Cut"),       QStringLiteral("Copy"),
    QStringLiteral("Paste"), QStringLiteral("Delete"), QStringLiteral("Select All")};

class EditMenu : public RealInputMembers {
protected:
    void SetUp() override {
        startMembers({kAlice.onService()}, {&kAlice});
        ASSERT_TRUE(input->chooseFromMenu(main, QStringLiteral("Window"), kRoom));
        ASSERT_TRUE(input->waitUntilActive(kRoom));
    }

    QString value(const QString &widget, const QString &property = {}) {
        return driven->read(kRoom, widget, property).value("value").toString();
    }
    QString clipboard() { return driven->send({{"cmd", "clipboard"}}).value("text").toString(); }

    // The text items of the Edit menu that are on, as the menu shows them when the pointer opens it. A
    // second click on the title closes it: Escape would leave the menu bar with the keyboard, and a field
    // that loses the keyboard so loses its selection.
    QStringList enabledTextItems() {
        if (!input->clickMenuTitle(kRoom, QStringLiteral("Edit"))) return {QStringLiteral("(no menu)")};
        QStringList on;
        for (const QString &item : kTextItems) {
            const std::optional<bool> enabled = input->menuItemEnabled(item);
            if (!enabled) on << QStringLiteral("(no %1)").arg(item);
            if (enabled.value_or(false)) on << item;
        }
        if (!input->clickMenuTitle(kRoom, QStringLiteral("Edit")) || !driven->waitFor([&] {
                return !succeeded(driven->send({{"cmd", "popup"}}));
            }))
            on << QStringLiteral("(the menu stays open)");
        return on;
    }
    testing::AssertionResult choose(const QString &item) {
        return input->chooseFromMenu(kRoom, QStringLiteral("Edit"), item);
    }
    testing::AssertionResult holds(const QString &widget, const QString &text) {
        if (driven->waitFor([&] { return value(widget) == text; })) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << widget.toStdString() << " holds \"" << value(widget).toStdString() << "\", not \""
               << text.toStdString() << "\"";
    }
};

} // namespace

// Copy and Paste through the menu with the pointer carry the room's name into the entry, and the keys do
// the same; Undo takes a paste back. Nothing to paste, nothing selected, nothing typed: those items are off.
TEST_F(EditMenu, CopyAndPasteBetweenTwoFieldsWithThePointerAndWithTheKeys) {
    ASSERT_TRUE(input->click(kRoom, kNameField));
    EXPECT_EQ(enabledTextItems(), QStringList()) << "an empty field, an empty clipboard";
    ASSERT_TRUE(input->type(QStringLiteral("Lounge")));
    ASSERT_TRUE(holds(kNameField, QStringLiteral("Lounge")));
    EXPECT_EQ(enabledTextItems(), (QStringList{QStringLiteral("Undo"), QStringLiteral("Select All")}));

    ASSERT_TRUE(choose(QStringLiteral("Select All")));
    EXPECT_EQ(enabledTextItems(),
              (QStringList{QStringLiteral("Undo"), QStringLiteral("Cut"), QStringLiteral("Copy"),
                           QStringLiteral("Delete"), QStringLiteral("Select All")}));
    ASSERT_TRUE(choose(QStringLiteral("Copy")));
    EXPECT_TRUE(driven->waitFor([&] { return clipboard() == "Lounge"; })) << clipboard().toStdString();
    ASSERT_TRUE(input->click(kRoom, kEntry));
    EXPECT_EQ(enabledTextItems(), QStringList{QStringLiteral("Paste")});
    ASSERT_TRUE(choose(QStringLiteral("Paste")));
    EXPECT_TRUE(holds(kEntry, QStringLiteral("Lounge")));
    ASSERT_TRUE(choose(QStringLiteral("Undo")));
    EXPECT_TRUE(holds(kEntry, QString()));
    EXPECT_EQ(value(kNameField), "Lounge") << "the commands act on the field chosen last only";

    // The desktop's keys, which the fields take themselves.
    ASSERT_TRUE(input->click(kRoom, kNameField));
    ASSERT_TRUE(input->key({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+x")}));
    EXPECT_TRUE(holds(kNameField, QString()));
    EXPECT_TRUE(driven->waitFor([&] { return clipboard() == "Lounge"; })) << clipboard().toStdString();
    ASSERT_TRUE(input->click(kRoom, kEntry));
    ASSERT_TRUE(input->key({QStringLiteral("ctrl+v"), QStringLiteral("ctrl+v")}));
    EXPECT_TRUE(holds(kEntry, QStringLiteral("LoungeLounge")));
    ASSERT_TRUE(input->key(QStringLiteral("ctrl+z")));
    EXPECT_TRUE(holds(kEntry, QStringLiteral("Lounge")));
    EXPECT_TRUE(driven->quit());
}

// In the room's read-only transcript Cut, Delete, Paste and Undo are greyed; Select All then Copy takes the
// whole transcript.
TEST_F(EditMenu, ATranscriptIsSelectedAndCopiedButNeverCut) {
    ASSERT_TRUE(input->click(kRoom, kNameField));
    ASSERT_TRUE(input->type(QStringLiteral("Lounge")));
    ASSERT_TRUE(input->click(kRoom, QStringLiteral("joinLeaveButton")));
    ASSERT_TRUE(driven->waitFor(
        [&] { return value(kTranscript, QStringLiteral("plainText")).contains("You have joined"); }, 20000))
        << driven->output().toStdString();
    ASSERT_TRUE(input->click(kRoom, kTranscript));
    ASSERT_TRUE(driven->waitFor([&] {
        return driven->send({{"cmd", "focus"}, {"window", kRoom}}).value("firstResponder") == kTranscript;
    }));
    EXPECT_EQ(enabledTextItems(), QStringList{QStringLiteral("Select All")});
    ASSERT_TRUE(choose(QStringLiteral("Select All")));
    EXPECT_EQ(enabledTextItems(), (QStringList{QStringLiteral("Copy"), QStringLiteral("Select All")}))
        << "Cut and Delete greyed on read-only text";
    ASSERT_TRUE(choose(QStringLiteral("Copy")));
    const QString transcript = value(kTranscript, QStringLiteral("plainText"));
    EXPECT_TRUE(driven->waitFor([&] { return clipboard().trimmed() == transcript.trimmed(); }))
        << clipboard().toStdString();
    EXPECT_TRUE(clipboard().contains("You have joined")) << clipboard().toStdString();
    // With something to paste, Paste stays greyed there too.
    EXPECT_EQ(enabledTextItems(), (QStringList{QStringLiteral("Copy"), QStringLiteral("Select All")}));
    EXPECT_EQ(value(kTranscript, QStringLiteral("plainText")), transcript);
    EXPECT_TRUE(driven->quit());
}
