// A line pasted into a chat room's entry with the window system's own pointer and keyboard, from a
// clipboard another program holds: it goes out as the entry shows it, on one line, without the controls
// the member cannot see, and the member's own transcript, the server and the other member all have that
// same line. The member's own way of sending an action still sends one, and a paste the entry cleaned is
// taken back by Undo as one step.
#include "support/DisplayClipboard.h"
#include "support/PlainIRCClient.h"
#include "support/RealInputMembers.h"
#include "support/WebScripts.h"

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const QString kRoom = QStringLiteral("Chat Room");
const QString kEntry = QStringLiteral("chatEntryView");

class PastedChatLine : public RealInputMembers {
protected:
    void SetUp() override {
        // Brian has no program: he talks on a plain connection.
        startMembers({kAlice.onService(), kBrian.onService()}, {&kAlice});
        ASSERT_TRUE(input->chooseFromMenu(main, QStringLiteral("Window"), kRoom));
        ASSERT_TRUE(input->waitUntilActive(kRoom));
        ASSERT_TRUE(input->click(kRoom, QStringLiteral("roomNameField")));
        ASSERT_TRUE(input->type(QStringLiteral("Lounge")));
        ASSERT_TRUE(input->click(kRoom, QStringLiteral("joinLeaveButton")));
        ASSERT_TRUE(driven->waitFor([&] { return transcript().contains("You have joined Lounge"); }, 20000))
            << transcript().toStdString() << driven->output().toStdString();
        ASSERT_NO_FATAL_FAILURE(brianJoins(QStringLiteral("Lounge")));
    }

    void brianJoins(const QString &room) {
        const auto login = webscripts::call(standIn->webHost(), QStringLiteral("authenticateUser"),
                                            webscripts::loginFields(kBrian.login, kBrian.password));
        const auto access =
            webscripts::call(standIn->webHost(), QStringLiteral("authenticateDirectoryChat"),
                             {{QStringLiteral("uidSessionID"), login.value(QStringLiteral("uidSessionID"))},
                              {QStringLiteral("lngUserID"), login.value(QStringLiteral("lngUserID"))},
                              {QStringLiteral("strDirServerHostname"), QStringLiteral("127.0.0.1")},
                              {QStringLiteral("lngDirServerPort"), QStringLiteral("5000")},
                              {QStringLiteral("roomDisplayName"), room}});
        ASSERT_EQ(access.value(QStringLiteral("intReturnCode")), "0");
        ASSERT_TRUE(brian.enter(standIn->chatPort(), access, kBrian.userID, kBrian.displayName, room));
        ASSERT_TRUE(driven->waitFor([&] { return transcript().contains("Brian has joined the room"); }))
            << transcript().toStdString();
    }

    QString transcript() {
        return driven->read(kRoom, QStringLiteral("chatTextView"), QStringLiteral("plainText"))
            .value("value")
            .toString();
    }
    QString lastLine() { return transcript().split(u'\n').last(); }
    // What Brian's connection heard Alice say in the room, as the server passed it on.
    QList<QByteArray> heardFromAlice() const {
        QList<QByteArray> said;
        for (const QByteArray &line : brian.lines)
            if (line.startsWith(":RE60_1001!") && line.contains(" PRIVMSG #Lounge :"))
                said << line.mid(line.indexOf(" :") + 2);
        return said;
    }
    testing::AssertionResult holds(const QString &line) {
        if (driven->waitFor([&] { return text(kEntry, kRoom) == line; })) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "the entry holds \"" << text(kEntry, kRoom).toStdString() << "\"";
    }

    PlainIRCClient brian;
};

} // namespace

TEST_F(PastedChatLine, GoesOutAsTheEntryShowsItToTheServerTheOtherMemberAndTheOwnTranscript) {
    DisplayClipboard clipboard(display);
    const struct {
        const char *how;
        QString copied;
        QByteArray line;
    } pastes[] = {
        {"Edit > Paste", QStringLiteral("first line\r\nsecond\tline \x01PING 12345\x01\n\nthird"),
         "first line second line PING 12345  third"},
        {"ctrl+v",
         QStringLiteral("\x01"
                        "ACTION dances\x01 \x02"
                        "bold\x1b"),
         "ACTION dances bold"},
    };
    for (const auto &paste : pastes) {
        SCOPED_TRACE(paste.how);
        ASSERT_TRUE(clipboard.fill(paste.copied));
        ASSERT_TRUE(input->click(kRoom, kEntry));
        if (QLatin1String(paste.how) == QLatin1String("ctrl+v"))
            ASSERT_TRUE(input->key(QStringLiteral("ctrl+v")));
        else
            ASSERT_TRUE(input->chooseFromMenu(kRoom, QStringLiteral("Edit"), QStringLiteral("Paste")));
        EXPECT_TRUE(holds(QString::fromUtf8(paste.line)));
        ASSERT_TRUE(input->key(QStringLiteral("Return")));
        EXPECT_TRUE(driven->waitFor([&] { return heardFromAlice().contains(paste.line); }))
            << heardFromAlice().join('|').toStdString();
        EXPECT_TRUE(driven->waitFor([&] { return lastLine() == "Alice: " + QString::fromUtf8(paste.line); }))
            << transcript().toStdString();
    }
    EXPECT_EQ(heardFromAlice().size(), 2) << "nothing else went out";

    // Typed, the member's own action goes out as an action.
    ASSERT_TRUE(input->type(QStringLiteral("/action waves")));
    ASSERT_TRUE(input->key(QStringLiteral("Return")));
    EXPECT_TRUE(driven->waitFor([&] {
        return heardFromAlice().contains("\x01"
                                         "ACTION waves\x01");
    })) << heardFromAlice().join('|').toStdString();
    EXPECT_TRUE(driven->waitFor([&] { return lastLine() == "Alice waves"; })) << transcript().toStdString();
    EXPECT_TRUE(driven->quit());
}

// A paste the entry cleaned is one step: Undo, from the Edit menu or with Ctrl+Z, takes it back and leaves
// what was typed before it, whether the paste came from the Edit menu, the key or the entry's own menu.
TEST_F(PastedChatLine, ACleanedPasteIsTakenBackByUndo) {
    DisplayClipboard clipboard(display);
    ASSERT_TRUE(clipboard.fill(QStringLiteral("two\r\nlines\x01")));
    const struct {
        const char *paste;
        const char *undo;
    } ways[] = {{"Edit > Paste", "ctrl+z"}, {"ctrl+v", "Edit > Undo"}, {"its menu > Paste", "Edit > Undo"}};
    ASSERT_TRUE(input->click(kRoom, kEntry));
    for (const auto &way : ways) {
        SCOPED_TRACE(std::string(way.paste) + ", " + way.undo);
        ASSERT_TRUE(input->type(QStringLiteral("typed ")));
        ASSERT_TRUE(holds(QStringLiteral("typed ")));
        if (QLatin1String(way.paste) == QLatin1String("ctrl+v")) {
            ASSERT_TRUE(input->key(QStringLiteral("ctrl+v")));
        } else if (QLatin1String(way.paste) == QLatin1String("its menu > Paste")) {
            ASSERT_TRUE(input->rightClick(kRoom, kEntry));
            ASSERT_TRUE(input->clickMenuItem(QStringLiteral("Paste")));
        } else {
            ASSERT_TRUE(input->chooseFromMenu(kRoom, QStringLiteral("Edit"), QStringLiteral("Paste")));
        }
        EXPECT_TRUE(holds(QStringLiteral("typed two lines")));
        if (QLatin1String(way.undo) == QLatin1String("ctrl+z"))
            ASSERT_TRUE(input->key(QStringLiteral("ctrl+z")));
        else
            ASSERT_TRUE(input->chooseFromMenu(kRoom, QStringLiteral("Edit"), QStringLiteral("Undo")));
        EXPECT_TRUE(holds(QStringLiteral("typed ")));
        ASSERT_TRUE(input->key(QStringLiteral("ctrl+a")));
        ASSERT_TRUE(input->key(QStringLiteral("BackSpace")));
        ASSERT_TRUE(holds(QString()));
    }
    EXPECT_TRUE(heardFromAlice().isEmpty()) << "nothing went out";
    EXPECT_TRUE(driven->quit());
}
