// The chat room against the chat-room client's events, offscreen, and a room on the real IRC server
// (ngircd, started by scripts/test) with a second member on a plain connection.
#include "community/windows/ChatRoomController.h"
#include "community/IRCTestFixtures.h"
#include "community/windows/ChatBurst.h"
#include "community/windows/ChatParticipantsDataSource.h"
#include "community/windows/ChatRoomWindowController.h"
#include "community/windows/ChatTranscript.h"
#include "foundation/OrvoUtils.h"
#include "protocols/ProfileNotifications.h"
#include "support/FakeIRCServer.h"
#include "support/PlainIRCClient.h"
#include "support/TextContrast.h"
#include "ui/ContentView.h"
#include "ui/ReadableColors.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <functional>

namespace {

namespace keys = irceventkeys;
namespace pkeys = chatparticipantkeys;
using namespace irceventtype;

// A room with every view, as a window would supply them; it records its hooks and web requests.
class TestRoom : public ChatRoomController {
public:
    // The views are constructed as members before awakeFromNib and reset run on them. Row
    // selection lets select() pick whole participant rows, which the member commands act on. The
    // join/leave button is enabled afterwards so the tests start from a pressable button.
    TestRoom() {
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        awakeFromNib();
        reset();
        button.setEnabled(true);
    }
    // Each accessor is const but hands out a mutable view, so the controller can change the member
    // widgets. The const_cast removes const from a member of this object itself.
    QWidget *window() const override { return const_cast<QWidget *>(&windowWidget); }
    QTableView *tableView() const override { return const_cast<QTableView *>(&table); }
    QTextEdit *chatTextView() const override { return const_cast<QTextEdit *>(&transcript); }
    QLineEdit *chatEntryView() const override { return const_cast<QLineEdit *>(&entry); }
    QLabel *imageView() const override { return const_cast<QLabel *>(&image); }
    QLabel *userNameTextField() const override { return const_cast<QLabel *>(&name); }
    QAbstractButton *joinLeaveButton() const override { return const_cast<QPushButton *>(&button); }
    QLabel *statusTextField() const override { return const_cast<QLabel *>(&status); }
    QLabel *userCountTextField() const override { return const_cast<QLabel *>(&count); }

    // Each transcript block comes back as one entry. The tests use mid(3) to skip the three lines
    // that entering the room writes.
    QStringList lines() const { return transcript.toPlainText().split(u'\n'); }
    // The colour of the transcript line that holds the text.
    // A line's colour as the transcript shows it: made readable on the transcript's own background.
    QColor shown(const QColor &color) const {
        // The colour is taken from the Base role, the same role the look tests later set on the
        // transcript. Expectations built with shown() therefore follow whichever palette is
        // current.
        return readablecolors::readableOn(color, transcript.palette().color(QPalette::Base));
    }
    // Only the first fragment of the first matching block is read, so for a chat line this is the
    // colour of the speaker's name, not of the message. If no block holds the text, the result is
    // an invalid QColor, which fails any comparison with a real colour.
    QColor colourOf(const QString &text) const {
        for (QTextBlock block = transcript.document()->begin(); block.isValid(); block = block.next())
            if (block.text().contains(text))
                return block.begin().fragment().charFormat().foreground().color();
        return {};
    }
    // The window is shown and the table focused so that the table is the focused widget, which the
    // member commands require. Every row whose record has the user ID is selected. With no match
    // the selection is left as it was.
    void select(qint32 userID) {
        windowWidget.show();
        table.setFocus();
        for (int row = 0; row < dataSource()->rowCount(); ++row)
            if (dataSource()->recordAt(row)->value(pkeys::userID).toInt() == userID) table.selectRow(row);
    }
    // The command name goes in the action's objectName, and validateMenuItem reads it from there.
    // Whatever title validateMenuItem writes into the action's text is handed back through title,
    // when title is given.
    bool validates(const QString &action, QString *title = nullptr) {
        QAction item;
        item.setObjectName(action);
        const bool enabled = validateMenuItem(item);
        if (title) *title = item.text();
        return enabled;
    }

    // The table, transcript and entry are children of windowWidget, so focus moves between widgets
    // of one window. windowWidget is declared first, so it is constructed before them and
    // destroyed after them. Its children are therefore gone before it could delete them a second
    // time.
    QWidget windowWidget;
    QTableView table{&windowWidget};
    QTextEdit transcript{&windowWidget};
    QLineEdit entry{&windowWidget};
    QLabel image, name, status, count;
    QPushButton button;
    // These counters only ever grow. They are never reset between steps, so each expectation
    // counts everything since the room was made, including enter().
    int notifications = 0;
    int joinLeaveChanges = 0;
    // Each entry holds, in order: user ID, large picture, small picture, text data, small-picture
    // cache ID. These are the arguments retrieveProfileData received.
    QList<QVariantList> requests;

protected:
    // These hooks are overridden so that nothing reaches a real window or the network. The tests
    // only count the calls or record their arguments.
    void performNotification() override { ++notifications; }
    void processJoinLeaveChange() override { ++joinLeaveChanges; }
    void retrieveProfileData(qint32 userID, bool largePic, bool smallPic, bool textData,
                             const QString &smallPicCacheID) override {
        requests.append({userID, largePic, smallPic, textData, smallPicCacheID});
    }
};

// The sender is null, as for an event from the client. The tests read the room straight after each
// call, so they rely on the room having handled the event before post returns.
void post(const QVariantMap &event) {
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kIRCEventNotification), nullptr, event);
}

class ChatRoomEvents : public SessionFixture {
protected:
    // The session fixture is set up before the room is created, so a new TestRoom starts from the
    // fixture's session in every test.
    void SetUp() override {
        SessionFixture::SetUp();
        room = std::make_unique<TestRoom>();
    }
    // In room "abc" with Bob (7, named) and Cy (8, still pending), both there before the member.
    void enter(const QString &roomName = QStringLiteral("abc")) {
        // The Names event lists 7, 42 and 8. Only 7 then gets a DisplayName, so 8 stays pending.
        // 42 is the member itself: it is the one whose name the tests expect to be "Ann Lee".
        room->join(roomName, QStringLiteral("token"), QStringLiteral("The ABC Room"));
        post({{keys::type, Names}, {keys::room, roomName}, {keys::users, QVariantList{7, 42, 8}}});
        post({{keys::type, DisplayName}, {keys::source, 7}, {keys::name, "Bob"}});
    }
    std::unique_ptr<TestRoom> room;
};

} // namespace

// Joining shows three status lines. Only the member and named Bob become participants, and pending
// Cy waits in newParticipants. The count reads 2. The participant list begins with the member's
// own record.
TEST_F(ChatRoomEvents, EnteringListsTheOwnRecordAndMembersOnlyOnceTheirNamesArrive) {
    enter();
    EXPECT_EQ(room->lines(), QStringList({"*** Connecting to Server... ***", "*** Success! ***",
                                          "You have joined The ABC Room"}));
    EXPECT_EQ(room->participants().size(), 2); // the member and Bob; Cy is pending
    EXPECT_EQ(room->newParticipants().size(), 1);
    EXPECT_EQ(room->count.text(), "2 Users");
    EXPECT_EQ(room->button.text(), "Leave Chat");
    EXPECT_TRUE(room->button.isEnabled());
    EXPECT_EQ(room->status.text(), "Chatting in The ABC Room");
    EXPECT_EQ(room->nameForUserID(42), "Ann Lee");
    EXPECT_EQ(room->participants().first()->value(pkeys::version), "7.0");
    EXPECT_GE(room->joinLeaveChanges, 2);

    // Cy (pending) speaks: not shown. A newcomer joins, then its name arrives: one join line.
    post({{keys::type, Message}, {keys::source, 8}, {keys::room, "abc"}, {keys::message, "too early"}});
    // The Join names the room "ABC" while the room joined is "abc". Dee's join line still appears,
    // so room names are matched regardless of case.
    post({{keys::type, Join}, {keys::room, "ABC"}, {keys::source, 9}});
    post({{keys::type, UserState}, {keys::source, 9}, {keys::userState, 99}});
    post({{keys::type, DisplayName}, {keys::source, 9}, {keys::name, "Dee"}});
    post({{keys::type, DisplayName}, {keys::source, 7}, {keys::name, "Bobby"}}); // a rename: no line
    // Cy's early message, the UserState and the rename add nothing. The only new line is Dee's
    // join, shown once her name is known.
    EXPECT_EQ(room->lines().mid(3), QStringList({"Dee has joined the room"}));
    EXPECT_EQ(room->colourOf("Dee has joined"), room->shown(chattranscript::statusColor(1)));
    EXPECT_EQ(room->nameForUserID(9), "Dee");
    // After the rename the rows read Ann Lee, Bobby, Dee, so row 1 is Bobby. A rename re-sorts the
    // list rather than leaving the record where it was.
    EXPECT_EQ(room->dataSource()->recordAt(1)->value(pkeys::name), "Bobby"); // sorted by name
    EXPECT_EQ(room->lastName(), "Dee");
    // One notification is counted across entering and all five events above.
    EXPECT_EQ(room->notifications, 1);
    const auto dee = room->participants().last();
    EXPECT_EQ(dee->value(pkeys::userState), 99);
    // The showJoin mark is gone once the join line has been written, so a later rename of Dee
    // cannot announce her again.
    EXPECT_FALSE(dee->contains(pkeys::showJoin));
    EXPECT_EQ(room->count.text(), "3 Users");
}

// Six messages are posted. Three are dropped: the empty action, the one for another room and the
// one with no sender. That leaves three lines.
TEST_F(ChatRoomEvents, MessagesActionsAndPrivateLinesFromListedMembersOnly) {
    enter();
    post({{keys::type, Message},
          {keys::source, 7},
          {keys::room, "abc"},
          {keys::message, "hi :) see www.x.org"}});
    post({{keys::type, Message},
          {keys::source, 7},
          {keys::room, "abc"},
          {keys::message, "\x01"
                          "ACTION waves\x01"}});
    // A message with a user and no room is addressed to the member and shows with the "(private)"
    // marker.
    post({{keys::type, Message}, {keys::source, 7}, {keys::user, 42}, {keys::message, "psst"}});
    // An action with nothing after the keyword produces no line at all.
    post({{keys::type, Message},
          {keys::source, 7},
          {keys::room, "abc"},
          {keys::message, "\x01"
                          "ACTION \x01"}});
    post({{keys::type, Message}, {keys::source, 7}, {keys::room, "other"}, {keys::message, "elsewhere"}});
    post({{keys::type, Message}, {keys::room, "abc"}, {keys::message, "no sender"}});
    const QStringList lines = room->lines().mid(3);
    ASSERT_EQ(lines.size(), 3) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Bob: hi ")) << lines[0].toStdString();
    // The web address gives no such character. Only the ":)" becomes an embedded image, one
    // object-replacement character for one emoticon.
    EXPECT_EQ(lines[0].count(QChar::ObjectReplacementCharacter), 1); // the smile is a picture
    EXPECT_EQ(lines[1], "Bob waves");
    EXPECT_EQ(room->colourOf("Bob waves"), room->shown(chattranscript::actionColor()));
    EXPECT_EQ(lines[2], "Bob (private): psst");
    EXPECT_EQ(room->colourOf("Bob: hi"), room->shown(chattranscript::otherNameColor()));
    EXPECT_EQ(room->lastUserID(), 7);
    // Bob's picture is asked for once while it is on its way, and again once it came without one.
    EXPECT_EQ(room->requests, QList<QVariantList>({{7, false, true, false, QString()}}));
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kProfileNotification), nullptr,
                                             {{profilenotificationkeys::userID, 7}});
    post({{keys::type, Message}, {keys::source, 7}, {keys::room, "abc"}, {keys::message, "again"}});
    EXPECT_EQ(room->requests.size(), 2);

    // A refused member is not heard.
    session.setRefusedUsers(
        std::make_shared<RecordList>(RecordList{QVariantMap{{"userID", 7}, {"name", "Bob"}}}));
    post({{keys::type, Message}, {keys::source, 7}, {keys::room, "abc"}, {keys::message, "ignored"}});
    EXPECT_EQ(room->lines().size(), 7);
}

// What a server or member sends is bounded: a name and a line in markup show as written, a line longer
// than the transcript makes room for is cut before its emoticons are read, the transcript keeps no undo
// history, and members announced but never named stop piling up.
TEST_F(ChatRoomEvents, MarkupShowsAsWrittenAndWhatOutsidersSendStaysBounded) {
    // Both the display name and the message hold markup. The last line compares equal to the raw
    // text joined by ": ", so neither is read as HTML.
    enter();
    const QString name = QStringLiteral("<img src=\"/dev/zero\"><b>Bob</b>");
    const QString markup = QStringLiteral("<a href=\"file:///etc/passwd\">x</a>");
    post({{keys::type, DisplayName}, {keys::source, 7}, {keys::name, name}});
    post({{keys::type, Message}, {keys::source, 7}, {keys::room, "abc"}, {keys::message, markup}});
    EXPECT_EQ(room->lines().last(), name + QStringLiteral(": ") + markup);
    // This text is 90000 characters of ":) " units. Each unit makes one picture, so the number of
    // pictures equals kMaxLineCharacters / 3. That shows the message was cut to the line length
    // before emoticons were read.
    post({{keys::type, Message},
          {keys::source, 7},
          {keys::room, "abc"},
          {keys::message, QStringLiteral(":) ").repeated(30000)}});
    EXPECT_EQ(room->lines().last().count(QChar::ObjectReplacementCharacter),
              chattranscript::kMaxLineCharacters / 3);
    // Lines enough to be cut back more than once.
    const QString line = QStringLiteral("line ").repeated(20);
    for (int i = 0; i < 600; ++i)
        post({{keys::type, Message}, {keys::source, 7}, {keys::room, "abc"}, {keys::message, line}});
    // After all of them, the transcript holds at most the threshold plus one line: the name, the
    // line and a few characters of separator.
    EXPECT_LE(room->transcript.document()->characterCount(),
              chattranscript::kTrimThreshold + name.size() + line.size() + 4);
    // Appending records no undo steps, and clearing records none either.
    EXPECT_EQ(room->transcript.document()->availableUndoSteps(), 0);
    room->clear();
    EXPECT_EQ(room->transcript.document()->availableUndoSteps(), 0);

    // The IDs run from 1000 upward, ten more than the pending limit. None of them ever gets a
    // name.
    for (int id = 1000; id < 1000 + ChatRoomController::kMaxPendingParticipants + 10; ++id)
        post({{keys::type, Join}, {keys::room, "abc"}, {keys::source, id}});
    // The list is held at the limit by dropping the oldest first. The ten entries 1000 to 1009 are
    // gone, so the first one left is 1010.
    EXPECT_EQ(room->newParticipants().size(), ChatRoomController::kMaxPendingParticipants);
    EXPECT_EQ(room->newParticipants().first()->value(pkeys::userID).toInt(), 1010) << "the oldest went first";
}

// The room's name is Bob's ID, 7, so Bob is marked owner.
TEST_F(ChatRoomEvents, LeavingKicksQuitsAndALostConnection) {
    enter(QStringLiteral("7")); // a MyPlace-style room named by its owner's ID: Bob owns it
    // Index 1 is Bob because the list sorts Ann Lee before Bob.
    EXPECT_TRUE(room->participants()[1]->value(pkeys::isOwner).toBool());
    EXPECT_TRUE(room->ownerIsPresent());
    room->select(7);
    // The member is not the owner, so kicking stays off even with Bob selected.
    EXPECT_FALSE(room->validates(QStringLiteral("kickOut:")));            // only the owner kicks
    EXPECT_FALSE(room->validates(QStringLiteral("sendPrivateMessage:"))); // Bob reported no version yet
    // Once Bob reports a version, private messages to him are allowed and the menu title reads
    // "Send Private Message".
    post({{keys::type, Version}, {keys::source, 7}, {keys::version, "7.0"}});
    QString title;
    EXPECT_TRUE(room->validates(QStringLiteral("sendPrivateMessage:"), &title));
    EXPECT_EQ(title, "Send Private Message");
    // Private mode sets the receiver to 7 and tints the entry's background.
    room->sendPrivateMessage();
    EXPECT_EQ(room->privateReceiver(), 7);
    EXPECT_EQ(room->entry.palette().color(QPalette::Base), QColor::fromRgbF(1.0f, 0.8f, 0.8f));
    // After selecting Bob again, the same command's title turns into "Don't Send Private Message".
    room->select(7);
    EXPECT_TRUE(room->validates(QStringLiteral("sendPrivateMessage:"), &title));
    EXPECT_EQ(title, "Don't Send Private Message");
    EXPECT_TRUE(room->validates(QStringLiteral("showFullProfile:")));
    EXPECT_TRUE(room->validates(QStringLiteral("clear:")));

    // Kicking pending Cy removes Cy from the pending list without writing a line.
    post({{keys::type, Kick}, {keys::room, "7"}, {keys::source, 7}, {keys::target, 8}, {keys::reason, ""}});
    EXPECT_EQ(room->newParticipants().size(), 0); // Cy was only pending: no line
    // Bob's Part writes a leave line and brings the count down to the singular "1 User".
    post({{keys::type, Part}, {keys::room, "7"}, {keys::source, 7}});
    EXPECT_EQ(room->lines().last(), "Bob has left the room");
    EXPECT_EQ(room->colourOf("Bob has left"), room->shown(chattranscript::statusColor(2)));
    EXPECT_EQ(room->count.text(), "1 User");

    // A lost connection empties the participant list, keeps the room name, resets the button and
    // writes a retry line.
    post({{keys::type, ConnectionLost}});
    EXPECT_TRUE(room->participants().isEmpty());
    EXPECT_EQ(room->roomName(), "7"); // entered again after the reconnect
    EXPECT_EQ(room->button.text(), "Join Chat");
    EXPECT_EQ(room->lines().last(), "Server connection lost... retrying in 15 seconds.");

    // After the reconnect, Names lists only the member. The Error event shows its reason in status
    // colour 0.
    post({{keys::type, Names}, {keys::room, "7"}, {keys::users, QVariantList{42}}});
    post({{keys::type, Error}, {keys::reason, "Closing Link"}});
    EXPECT_EQ(room->lines().last(), "A server error occurred: Closing Link");
    EXPECT_EQ(room->colourOf("A server error"), room->shown(chattranscript::statusColor(0)));
    // The member kicking itself out clears the room name, writes the kicked line with the room's
    // title and resets the status field.
    post({{keys::type, Kick}, {keys::room, "7"}, {keys::source, 7}, {keys::target, 42}});
    EXPECT_FALSE(room->roomName());
    EXPECT_TRUE(room->lines().contains("You have been kicked out of The ABC Room"));
    EXPECT_EQ(room->status.text(), "Not connected to a Chat Room");
}

// A new cache ID for Bob causes a full profile request: large picture, small picture and text,
// carrying "c2".
TEST_F(ChatRoomEvents, APictureChangeAsksForTheProfileOnceAndSaysSo) {
    enter();
    post({{keys::type, PicCacheID}, {keys::source, 7}, {keys::picCacheID, "c2"}});
    // The cache ID for pending 8 is ignored.
    post({{keys::type, PicCacheID}, {keys::source, 8}, {keys::picCacheID, "c3"}}); // pending: not considered
    // The empty ID posted next adds no second request. The only line the exchange leaves is
    // "profile has been updated" for Bob.
    post({{keys::type, PicCacheID}, {keys::source, 7}, {keys::picCacheID, ""}});
    EXPECT_EQ(room->lines().last(), "Bob's profile has been updated");
    EXPECT_EQ(room->colourOf("profile has been updated"), room->shown(chattranscript::statusColor(3)));
    EXPECT_EQ(room->requests, QList<QVariantList>({{7, true, true, true, "c2"}}));
}

TEST_F(ChatRoomEvents, SendingShowsTheOwnLineAndClearsTheEntry) {
    enter();
    // A "/action" prefix turns the text into the member's own action line, in the action colour,
    // under the member's name.
    room->entry.setText(QStringLiteral("/action dances"));
    room->sendChat();
    EXPECT_EQ(room->lines().last(), "Ann Lee dances");
    EXPECT_EQ(room->colourOf("Ann Lee dances"), room->shown(chattranscript::actionColor()));
    // A plain line shows under the member's name in the own-name colour, and sending empties the
    // entry.
    room->entry.setText(QStringLiteral("hello all"));
    room->sendChat();
    EXPECT_EQ(room->lines().last(), "Ann Lee: hello all");
    EXPECT_EQ(room->colourOf("Ann Lee: hello"), room->shown(chattranscript::ownNameColor()));
    EXPECT_TRUE(room->entry.text().isEmpty());
    // A pasted line shows here as the entry holds it: on one line, without what cannot be seen.
    room->entry.insert(QStringLiteral("first line\r\nsecond\tline \x01PING 12345\x01"));
    room->sendChat();
    EXPECT_EQ(room->lines().last(), "Ann Lee: first line second line PING 12345");

    // Blanks only: nothing is sent or shown, and private mode ends.
    post({{keys::type, Version}, {keys::source, 7}, {keys::version, "7.0"}});
    room->select(7);
    room->sendPrivateMessage();
    const qsizetype before = room->lines().size();
    // A send of spaces alone adds no line. It also ends private mode, both on the room and on
    // Bob's record, index 1.
    room->entry.setText(QStringLiteral("   "));
    room->sendChat();
    EXPECT_EQ(room->lines().size(), before);
    EXPECT_FALSE(room->privateReceiver());
    EXPECT_FALSE(room->participants()[1]->contains(pkeys::privateReceiver));
}

// The trim check looks at the length before a line is added. Filler of threshold minus 2, plus
// separator and "y", gives exactly the threshold. The next "y" brings it to threshold + 2 with no
// cut. Only the third append finds the transcript already over the threshold: it keeps
// kKeptCharacters and then adds "\ny".
TEST(ChatTranscript, KeepsItsLastPartAndLinksOnlyWebAndMail) {
    QTextDocument transcript;
    const QFont font;
    QTextDocument filler;
    filler.setPlainText(QString(chattranscript::kTrimThreshold - 2, u'x'));
    chattranscript::append(&transcript, filler, font);
    QTextDocument line;
    line.setPlainText(QStringLiteral("y"));
    chattranscript::append(&transcript, line, font); // exactly at the threshold: no cut
    EXPECT_EQ(chattranscript::length(transcript), chattranscript::kTrimThreshold);
    chattranscript::append(&transcript, line, font);
    EXPECT_EQ(chattranscript::length(transcript), chattranscript::kTrimThreshold + 2);
    chattranscript::append(&transcript, line, font); // over it: the last 32768 stay, then the line
    EXPECT_EQ(chattranscript::length(transcript), chattranscript::kKeptCharacters + 2);
    EXPECT_TRUE(transcript.toPlainText().endsWith("y\ny\ny"));

    auto chat = chattranscript::chatLine(
        QStringLiteral("go http://a.org/x orvo://call/1 mailto:b@c.org javascript://x ftp.d.org"), "Bob",
        false, false, font, font);
    // Anchors are collected from every fragment of every block, so a link anywhere in the line is
    // counted.
    QStringList links;
    for (QTextBlock block = chat->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor()) links << it.fragment().charFormat().anchorHref();
    EXPECT_EQ(links, QStringList({"http://a.org/x", "mailto:b@c.org", "ftp://ftp.d.org"}));
}

// A chat line is cleaned where it enters as a long text; the transcript cuts it to a line's length, and
// the cut closes the isolates it cuts through rather than leaving them open past the line.
TEST(ChatTranscript, ALineCutToItsLengthClosesWhatItCuts) {
    // The text has 30 right-to-left isolates (U+2067) with no closers, then 20000 letters. After
    // cleanup it is still longer than a line.
    QString words;
    for (int i = 0; i < 30; ++i)
        words += QChar(0x2067) + QStringLiteral("word ");
    words += QString(20000, u'w');
    const QString cleaned = orvoutils::cleanUpOutsideText(words, orvoutils::OutsideText::MessageText);
    ASSERT_GT(cleaned.size(), chattranscript::kMaxLineCharacters);
    const QFont font;
    const auto line = chattranscript::chatLine(cleaned, QStringLiteral("Bob"), false, false, font, font);
    // The raw text is examined, so the format and isolate characters are counted as well. The test
    // expects 30 openers and 30 closers (U+2069) within a line's length.
    const QString shown = line->toRawText();
    EXPECT_LE(shown.size(), chattranscript::kMaxLineCharacters + 5);
    EXPECT_EQ(shown.count(QChar(0x2067)), 30);
    EXPECT_EQ(shown.count(QChar(0x2069)), 30);
}

// Lines added together come out as the same lines added one by one would: their styles, links and
// pictures, and the cut of the front, however often they would have cut it.
TEST(ChatTranscript, LinesAddedTogetherReadAsAddedOneByOne) {
    // Status lines use bold and chat lines regular with a bold name.
    QFont bold;
    bold.setBold(true);
    const QFont regular;
    const auto styled = [&] {
        std::vector<std::unique_ptr<QTextDocument>> lines;
        // All six status types are built.
        for (int type = 0; type <= 5; ++type)
            lines.push_back(chattranscript::statusLine(QStringLiteral("status %1").arg(type), type, bold));
        // The chat lines take both booleans in all four combinations, and the actions come from
        // both speakers. An empty status line is included as well.
        lines.push_back(chattranscript::chatLine(QStringLiteral("see www.a.org :) and mailto:b@c.org ;)"),
                                                 "Bob", false, false, regular, bold));
        lines.push_back(
            chattranscript::chatLine(QStringLiteral("mine :D"), "Ann", true, false, regular, bold));
        lines.push_back(chattranscript::chatLine(QStringLiteral("psst"), "Ann", true, true, regular, bold));
        lines.push_back(
            chattranscript::chatLine(QStringLiteral("psst :("), "Bob", false, true, regular, bold));
        lines.push_back(chattranscript::actionLine(QStringLiteral("waves :)"), "Bob", false, regular));
        lines.push_back(chattranscript::actionLine(QStringLiteral("nods"), "Bob", true, regular));
        lines.push_back(chattranscript::statusLine(QString(), 0, bold));
        return lines;
    };
    // Long lines, each with a link and a picture somewhere, past the cut again and again.
    const auto long_ = [&] {
        std::vector<std::unique_ptr<QTextDocument>> lines;
        for (int i = 0; i < 30; ++i) {
            const QString words = QStringLiteral("word ").repeated(80 + 37 * i);
            lines.push_back(chattranscript::chatLine(
                words.left(7 * i) + QStringLiteral(" http://x.org/%1 :) ").arg(i) + words, "Bob", false,
                false, regular, bold));
            if (i % 7 == 0) lines.push_back(chattranscript::statusLine(QStringLiteral("short"), 1, bold));
        }
        return lines;
    };
    // Each row runs the same lines into two transcripts: one appended line by line, one in a
    // single batch.
    const struct {
        const char *what;
        int before; // characters in the transcript first
        std::function<std::vector<std::unique_ptr<QTextDocument>>()> lines;
    } rows[] = {
        {"styled lines into an empty transcript", 0, styled},
        {"styled lines after others", 100, styled},
        {"styled lines into a transcript at the cut", chattranscript::kTrimThreshold, styled},
        {"long lines into an empty transcript", 0, long_},
        {"long lines into a transcript near the cut", chattranscript::kTrimThreshold - 50, long_},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.what);
        QTextDocument oneByOne, together;
        // Both transcripts get the same filler first, so the cut falls in the same place for both.
        if (row.before > 0) {
            QTextDocument filler;
            filler.setPlainText(QString(row.before, u'f'));
            chattranscript::append(&oneByOne, filler, regular);
            chattranscript::append(&together, filler, regular);
        }
        // The documents are made once and shared. The batch only borrows raw pointers to them, so
        // lines must outlive the second append.
        const auto lines = row.lines();
        std::vector<const QTextDocument *> added;
        for (const auto &line : lines) {
            chattranscript::append(&oneByOne, *line, regular);
            added.push_back(line.get());
        }
        // The batch call returns where its lines begin.
        const int start = chattranscript::append(&together, added, regular);
        // Comparing HTML covers styles, anchors and images, not just the text.
        EXPECT_EQ(together.toHtml(), oneByOne.toHtml());
        EXPECT_LE(chattranscript::length(together),
                  chattranscript::kTrimThreshold + chattranscript::kMaxLineCharacters);
        // Only in the row with 100 characters of filler is the start checked. Nothing is cut
        // there, so the start equals the filler's length.
        if (row.before == 100) {
            EXPECT_EQ(start, row.before);
        }
    }
}

TEST_F(ChatRoomEvents, TheTranscriptSavesAsOpenDocumentTextAndPrintsToPDF) {
    enter();
    // The line includes an emoticon, so the saved document has a picture to carry.
    post({{keys::type, Message}, {keys::source, 7}, {keys::room, "abc"}, {keys::message, "smile :)"}});
    QTemporaryDir folder;
    const QString odt = folder.filePath(QStringLiteral("Chat Text.odt"));
    // The file starts as a zip ("PK") holding the OpenDocument text mimetype and a Pictures/
    // folder.
    ASSERT_TRUE(room->saveTranscript(odt));
    QFile saved(odt);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray bytes = saved.readAll();
    EXPECT_TRUE(bytes.startsWith("PK"));
    EXPECT_TRUE(bytes.contains("application/vnd.oasis.opendocument.text"));
    EXPECT_TRUE(bytes.contains("Pictures/")); // the emoticon travels with the text

    // Printing goes to a PDF file. The test expects margins of 72 points, one inch on every side.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath(QStringLiteral("chat.pdf")));
    room->printTranscript(&printer);
    QFile pdf(printer.outputFileName());
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF"));
    EXPECT_EQ(printer.pageLayout().margins(QPageLayout::Point), QMarginsF(72, 72, 72, 72));
}

// The room on a real IRC server: it joins with its token, lists a member who arrives on a plain
// connection once that member's name is published, and the two exchange lines.
TEST_F(ChatRoomEvents, ARoomOnTheRealServerWithAPlainMember) {
    // The server's port and password come from the environment. Without a port the test is
    // skipped.
    const auto port = quint16(qEnvironmentVariableIntValue("ORVO_TEST_IRC_PORT"));
    if (port == 0) GTEST_SKIP() << "ORVO_TEST_IRC_PORT is not set: run inside scripts/test";
    // The session's user ID is set before the client is created from the session.
    session.setUserID(4301);
    auto *client = new IRCController({.session = session, .camera = camera});
    client->setupServerIPAddress(QStringLiteral("127.0.0.1"), port,
                                 qEnvironmentVariable("ORVO_TEST_IRC_PASSWORD"));
    // The plain member's nickname ends in 7801, the user ID the room later names "Pat".
    PlainIRCClient plain;
    ASSERT_TRUE(plain.logIn(port, qEnvironmentVariable("ORVO_TEST_IRC_PASSWORD").toUtf8(), "RE60_7801"));
    // The plain member joins and is confirmed in the room before the room joins, so it is among
    // the names the room receives.
    plain.send("JOIN #roomtest");
    ASSERT_TRUE(plain.waitForSuffix("JOIN :#roomtest"));
    room->join(QStringLiteral("roomtest"), QStringLiteral("tok"), QStringLiteral("Room Test"));
    // Joining is waited on through the status text, for up to 30 seconds. On failure the
    // transcript is printed.
    ASSERT_TRUE(QTest::qWaitFor([&] { return room->status.text() == "Chatting in Room Test"; }, 30000))
        << room->lines().join(u'|').toStdString();
    EXPECT_EQ(room->newParticipants().size(), 1); // the plain member, until its name arrives
    // The plain server relays no properties; the member's name comes as the service's servers send it.
    client->processCommand(
        QStringLiteral("357"), QStringLiteral("chat"),
        {QStringLiteral("RE60_7801"), QStringLiteral("DisplayName"), QStringLiteral("Pat")});
    // The reply is fed to the client by hand, and the name reaches the room before processCommand
    // returns.
    EXPECT_EQ(room->nameForUserID(7801), "Pat");
    // Lines travel both ways. The plain member's line shows under its name, and the room's line
    // reaches the plain connection as a PRIVMSG to the channel.
    plain.send("PRIVMSG #roomtest :hello from pat");
    EXPECT_TRUE(QTest::qWaitFor([&] { return room->lines().last() == "Pat: hello from pat"; }, 30000));
    room->entry.setText(QStringLiteral("hi Pat"));
    room->sendChat();
    EXPECT_TRUE(plain.waitForSuffix(" PRIVMSG #roomtest :hi Pat"));
    // Leaving is asynchronous. The room name clears only after the server answers, and the
    // transcript then ends with the leave line.
    room->leaveChat();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !room->roomName(); }, 30000));
    EXPECT_TRUE(room->transcript.toPlainText().endsWith("You have left Room Test\n"));
}

// The member commands act on the participant selected while the table is the window's first responder:
// with the keyboard in the entry or the transcript they are off, though the row stays selected through
// the room's reloads, and a click back on the table turns them on for it again.
TEST_F(ChatRoomEvents, MemberCommandsNeedTheTableAsFirstResponderAndTheSelectionOutlivesReloads) {
    // With Bob selected and the table focused, all six member commands start out enabled.
    enter();
    room->select(7);
    const QStringList commands{"showFullProfile:",       "sendQuickMessage:", "sendVideoChatInvitation:",
                               "sendMyPlaceInvitation:", "viewAccountInfo:",  "refuseUser:"};
    const auto enabled = [&] {
        QStringList on;
        for (const QString &command : commands)
            if (room->validates(command)) on << command;
        return on.join(u' ').toStdString();
    };
    EXPECT_EQ(enabled(), commands.join(u' ').toStdString());
    // Focusing the entry or the transcript turns every command off. sendPrivateMessage then sets
    // no receiver, and focusing the table again turns all six back on.
    for (QWidget *elsewhere : std::initializer_list<QWidget *>{&room->entry, &room->transcript}) {
        SCOPED_TRACE(elsewhere->metaObject()->className());
        elsewhere->setFocus();
        EXPECT_EQ(enabled(), "");
        room->sendPrivateMessage();
        EXPECT_FALSE(room->privateReceiver());
        room->table.setFocus();
        EXPECT_EQ(enabled(), commands.join(u' ').toStdString());
    }

    // The name is read only when exactly one row is selected. No selection or several rows give an
    // empty string, which fails the comparison with "Bob".
    const auto selectedName = [this] {
        const auto rows = room->table.selectionModel()->selectedRows();
        return rows.size() == 1
                   ? room->dataSource()->recordAt(rows.first().row())->value(pkeys::name).toString()
                   : QString();
    };
    // Each step changes the room in a way that reloads the table. After every one, Bob must still
    // be the single selected row.
    const struct {
        const char *step;
        std::function<void()> run;
    } steps[] = {
        {"a line sent",
         [this] {
             room->entry.setText(QStringLiteral("hi"));
             room->sendChat();
         }},
        {"a state change",
         [] {
             post({{keys::type, UserState}, {keys::source, 7}, {keys::userState, 102}});
         }},
        {"a newcomer's name",
         [] {
             // Naming pending Cy adds a row after Bob, so Bob's row survives an insertion.
             post({{keys::type, DisplayName}, {keys::source, 8}, {keys::name, "Cy"}});
         }},
        {"a private receiver",
         [this] {
             // The table is focused again because sendPrivateMessage needs it. The last check then
             // shows the receiver set to Bob.
             room->table.setFocus();
             room->sendPrivateMessage();
         }},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.step);
        step.run();
        EXPECT_EQ(selectedName(), "Bob");
    }
    EXPECT_EQ(room->privateReceiver(), 7);
}

TEST_F(ChatRoomEvents, ASaveThatFailsSaysSoInTheRoomsWindow) {
    enter();
    QTemporaryDir folder;
    // The file's folder does not exist, so the save must fail and fill in the error text.
    const QString path = folder.filePath(QStringLiteral("no such folder/Chat Text.odt"));
    QString error;
    EXPECT_FALSE(room->saveTranscript(path, &error));
    EXPECT_FALSE(error.isEmpty());
    // The window is shown so the alert can appear on it. Only visible message boxes that are
    // children of the room's window are collected, and exactly one must say "not saved".
    room->windowWidget.show();
    room->saveTranscriptTo(path);
    QStringList alerts;
    for (const QMessageBox *box : room->windowWidget.findChildren<QMessageBox *>())
        if (box->isVisible()) alerts << box->text() + QLatin1Char(' ') + box->informativeText();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_TRUE(alerts.first().contains(QStringLiteral("not saved"))) << alerts.first().toStdString();
    // Where it can be written, it is, whole.
    const QString good = folder.filePath(QStringLiteral("Chat Text.odt"));
    EXPECT_TRUE(room->saveTranscript(good));
    EXPECT_TRUE(QFile(good).size() > 0);
    // Only the finished file is in the folder afterwards, with no second file beside it.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("Chat Text.odt")})
        << "no temporary file left behind";
}

// Every kind of line of the transcript, drawn on a dark, a mid-grey and a light palette: each stands out
// from the background.
TEST_F(ChatRoomEvents, TranscriptLinesReadInEveryLook) {
    // Each look sets only the transcript's own palette, Base and Text.
    const struct {
        const char *what;
        QColor base, text;
    } looks[] = {
        {"dark", QColor(0x1e, 0x1e, 0x1e), QColor(0xe8, 0xe8, 0xe8)},
        {"mid grey", QColor(0x7f, 0x7f, 0x7f), Qt::black},
        {"light", Qt::white, Qt::black},
    };
    enter();
    room->windowWidget.resize(640, 480);
    room->transcript.setGeometry(0, 0, 640, 480);
    room->windowWidget.show();
    for (const auto &look : looks) {
        SCOPED_TRACE(look.what);
        QPalette palette;
        palette.setColor(QPalette::Base, look.base);
        palette.setColor(QPalette::Text, look.text);
        room->transcript.setPalette(palette);
        // The transcript is cleared for each look. It then gets one message with a link and six
        // status lines, seven lines in all, which is what the lower bound counts.
        room->transcript.clear();
        post({{keys::type, Message},
              {keys::source, 7},
              {keys::room, "abc"},
              {keys::message, "see http://a.org"}});
        for (int type = 0; type <= 5; ++type)
            room->processAdminMessage(QStringLiteral("status line %1").arg(type), type);
        // Pending events are processed so the viewport is laid out and painted before it is
        // grabbed.
        QCoreApplication::processEvents();
        const QImage shot = room->transcript.viewport()->grab().toImage();
        // Screenshots go to ORVO_SCREENSHOT_DIR, or to the temporary folder when that is unset,
        // and the folder is created if needed.
        const QString folder = qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QDir::tempPath());
        QDir().mkpath(folder);
        shot.save(folder + QStringLiteral("/chat-transcript-%1.png").arg(QLatin1String(look.what)));

        // For every line in view, the strongest pixel contrast against the base must reach the
        // minimum. No text run may be reported as hard to read.
        const auto lines = textcontrast::linesInSight(room->transcript);
        for (const auto &[text, line] : lines)
            EXPECT_GE(textcontrast::strongest(shot, line, look.base), readablecolors::kMinimumContrast)
                << text.toStdString();
        EXPECT_GE(lines.size(), 7);
        EXPECT_EQ(textcontrast::runsHardToRead(room->transcript), QStringList());
    }
}

// The look changes under an open Chat Room: the lines already shown are coloured again for the new
// background, from the colours they were given, in one edit of the transcript, so each line reads from its
// pixels as new lines do; back in the first look they show exactly as given.
TEST_F(ChatRoomEvents, ALookChangedUnderAnOpenRoomColoursItsLinesAgain) {
    const QPalette first = QApplication::palette();
    // Each look starts from the application's first palette and replaces only Window, Base,
    // WindowText and Text.
    const auto look = [&](const QColor &window, const QColor &base, const QColor &text) {
        QPalette palette = first;
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::Base, base);
        for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text})
            palette.setColor(role, text);
        return palette;
    };
    const struct {
        const char *what;
        QPalette palette;
    } looks[] = {
        {"dark", look(QColor(0x35, 0x35, 0x35), QColor(0x23, 0x23, 0x23), QColor(0xe6, 0xe6, 0xe6))},
        {"mid grey", look(QColor(0x7f, 0x7f, 0x7f), QColor(0x7f, 0x7f, 0x7f), Qt::black)},
        {"first", first},
    };
    // A real room window is used so the look comes through the application palette rather than
    // being set on the view.
    ChatRoomWindowController window;
    window.showChatRoom();
    QTextEdit *view = window.chatTextView();
    ASSERT_TRUE(view && view->isVisible());
    window.window()->resize(640, 480);
    window.join(QStringLiteral("abc"), QStringLiteral("token"), QStringLiteral("The ABC Room"));
    post({{keys::type, Names}, {keys::room, "abc"}, {keys::users, QVariantList{7, 42}}});
    post({{keys::type, DisplayName}, {keys::source, 7}, {keys::name, "Bob"}});
    post(
        {{keys::type, Message}, {keys::source, 7}, {keys::room, "abc"}, {keys::message, "see http://a.org"}});
    post({{keys::type, Message},
          {keys::source, 7},
          {keys::room, "abc"},
          {keys::message, "\x01"
                          "ACTION waves\x01"}});
    // The transcript now holds the three entering lines, Bob's link line, his action and six
    // status lines. The bound of 9 lines in sight leaves room for some to scroll away.
    for (int type = 0; type <= 5; ++type)
        window.processAdminMessage(QStringLiteral("status line %1").arg(type), type);
    const QString shownFirst = view->toPlainText();
    const auto blueStatusLine = [&] {
        for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
            if (block.text() == QLatin1String("status line 3"))
                return block.begin().fragment().charFormat().foreground().color();
        return QColor();
    };
    ASSERT_EQ(blueStatusLine(), chattranscript::statusColor(3)) << "it reads on white as given";

    for (const auto &[what, palette] : looks) {
        SCOPED_TRACE(what);
        int edits = 0;
        // Every contentsChange of the document is counted while the palette is applied and its
        // events are handled. At most one edit is allowed for re-colouring every line.
        const QMetaObject::Connection counting =
            QObject::connect(view->document(), &QTextDocument::contentsChange, [&] { ++edits; });
        QApplication::setPalette(palette);
        QCoreApplication::processEvents();
        QObject::disconnect(counting);
        EXPECT_LE(edits, 1);
        const QColor base = palette.color(QPalette::Base);
        ASSERT_EQ(view->palette().color(QPalette::Base), base);
        // The grab is converted to RGB32 before its inks are read. Each line must show at least
        // one ink, and every ink must reach the minimum contrast against the new base.
        const QImage shot = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        shot.save(QDir(qEnvironmentVariable("ORVO_SCREENSHOT_DIR", QDir::tempPath()))
                      .filePath(QStringLiteral("chat-room-look-changed-%1.png").arg(QLatin1String(what))));
        const auto lines = textcontrast::linesInSight(*view);
        EXPECT_GE(lines.size(), 9);
        for (const auto &[text, line] : lines) {
            const QList<textcontrast::Ink> inks = textcontrast::inks(shot, line, base);
            EXPECT_FALSE(inks.isEmpty()) << text.toStdString();
            for (const textcontrast::Ink &ink : inks)
                EXPECT_GE(readablecolors::contrastRatio(ink.color, base), readablecolors::kMinimumContrast)
                    << text.toStdString() << ": " << ink.color.name().toStdString() << " on "
                    << base.name().toStdString();
        }
        EXPECT_EQ(textcontrast::runsHardToRead(*view).join(u'|').toStdString(), "");
        // Re-colouring changes no text.
        EXPECT_EQ(view->toPlainText(), shownFirst);
    }
    EXPECT_EQ(blueStatusLine(), chattranscript::statusColor(3));
    // The application palette is put back as the test found it.
    QApplication::setPalette(first);
}

// A server that floods the room window with long lines never holds the window for long: the lines come
// in order, the transcript keeps its last part, and the memory stays bounded.
TEST_F(ChatRoomEvents, ABurstOfLongLinesKeepsTheRoomWindowAnsweringAndTheMemoryBounded) {
    // The fixture's log stops observing here, so the burst's events are not kept.
    NotificationCenter::defaultCenter().removeObserver(&log); // the burst's events are not kept
    FakeIRCServer server;
    ASSERT_TRUE(server.listen());
    // The client connects to the fake server, and the window's join must reach that server as a
    // JOIN with the key.
    auto *client = new IRCController({.session = session, .camera = camera});
    client->setupServerIPAddress(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("tok"));
    ChatRoomWindowController window;
    window.showChatRoom();
    window.join(QStringLiteral("abc"), QStringLiteral("k"), QStringLiteral("The ABC Room"));
    ASSERT_TRUE(server.waitForLine("JOIN #abc k"));
    ChatBurst burst(server, QStringLiteral("abc"));
    // The burst enters Bob into the room. The wait on his name makes sure the room has listed him
    // before the lines are sent.
    burst.enter();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.nameForUserID(7) == "Bob"; }, kEventWaitMs));
    QTextEdit *view = window.chatTextView();
    ASSERT_TRUE(view && view->isVisible());
    // The burst's own checks decide the outcome. The lines must be shown in order, and the
    // document must stay within its bound.
    ASSERT_TRUE(burst.send(*view));
    burst.expectAllInOrderAndBounded(*view->document());
}
