// The in-call chat's logic over a transport that records what goes over which link.
#include "videochat/InCallChatController.h"
#include "support/EventWait.h"

#include "foundation/OrvoUtils.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

// Links stand for themselves only: the chat compares them, never follows them.
VCDataClientController *peer(quintptr id) {
    // peer(1) is logged back as "peer1", because the transport turns the pointer back into its
    // number.
    return reinterpret_cast<VCDataClientController *>(id);
}

// Logs each send instead of sending: "peerN from: text" for a peer link and "node <objectName>
// name: text" for a node; hosting and list are set by each test.
struct RecordingTransport final : InCallChatTransport {
    bool hosting = false;
    QList<Route> list;
    // Points at the fixture's list; chat is declared after it, so chat, which is handed the
    // transport by unique_ptr, is destroyed first.
    QStringList *sent;
    explicit RecordingTransport(QStringList *log)
        : sent(log) {}
    bool isHosting() const override { return hosting; }
    QList<Route> routes() const override { return list; }
    void sendOverPeerLink(VCDataClientController *link, const QString &text, const QString &from) override {
        sent->append(QStringLiteral("peer%1 %2: %3").arg(reinterpret_cast<quintptr>(link)).arg(from, text));
    }
    void sendOverNodeLink(QObject *node, const QString &text, const QString &name) override {
        sent->append(QStringLiteral("node %1 %2: %3").arg(node->objectName(), name, text));
    }
};

class InCallChatControllerTest : public ::testing::Test {
protected:
    // The raw transport pointer is kept before the move so tests can still set hosting and routes;
    // the node's name "N" appears in node log lines.
    InCallChatControllerTest() {
        session.reset();
        session.setUserName(QStringLiteral("alice"));
        session.setDisplayName(QStringLiteral("Alice"));
        auto recording = std::make_unique<RecordingTransport>(&sent);
        transport = recording.get();
        chat.setTransport(std::move(recording));
        node.setObjectName(QStringLiteral("N"));
    }
    // The three per-user keys are set to an empty QVariant so values a test stored do not reach
    // the next test.
    ~InCallChatControllerTest() override {
        UserDefaults &defaults = UserDefaults::standardUserDefaults();
        for (const QString &key :
             {userkeys::chatFontSize, userkeys::sendWelcomeMessageOnCall, userkeys::callWelcomeMessage})
            defaults.setObject(QVariant(), session.userDefaultsKey(key));
    }

    QStringList lines() const { return chat.transcript()->toPlainText().split(u'\n'); }
    // The format of the transcript's first character of the line that holds the text.
    QTextCharFormat formatOf(const QString &text) const {
        // Returns the format of the first fragment of the first block containing text, or a
        // default format when no block matches.
        for (QTextBlock block = chat.transcript()->begin(); block.isValid(); block = block.next())
            if (block.text().contains(text)) return block.begin().fragment().charFormat();
        return {};
    }

    LoginSession session;
    QStringList sent;
    RecordingTransport *transport = nullptr;
    QObject node;
    InCallChatController chat;
};

} // namespace

TEST_F(InCallChatControllerTest, ALineGoesOverEveryPeerLinkAndOnceThroughANode) {
    // The node appears in two routes; the expected log below holds a single entry for it.
    transport->list = {{peer(1), nullptr}, {nullptr, &node}, {peer(2), nullptr}, {nullptr, &node}};
    EXPECT_TRUE(chat.sendChat(QStringLiteral("hi <b>all</b>")));
    EXPECT_EQ(sent, (QStringList{QStringLiteral("peer1 Alice: hi <b>all</b>"),
                                 QStringLiteral("node N Alice: hi <b>all</b>")}));
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Alice: hi <b>all</b>")});
    // The member's own line is drawn in ownNameColor.
    EXPECT_EQ(formatOf(QStringLiteral("hi")).foreground().color(), InCallChatController::ownNameColor());

    // Only spaces: nothing goes out, nothing shows; a tab is a character like any other.
    sent.clear();
    // A text of spaces only, or a null one, is refused and sends nothing.
    EXPECT_FALSE(chat.sendChat(QStringLiteral("   ")));
    EXPECT_FALSE(chat.sendChat(QString()));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(chat.sendChat(QStringLiteral(" \t")));
    // " \t" counts as content and goes over the same routes, giving the same two entries as
    // before.
    EXPECT_EQ(sent.size(), 2);
}

TEST_F(InCallChatControllerTest, TheHostForwardsAGuestsLineToTheOtherGuestsOnly) {
    transport->list = {{peer(1), nullptr}, {peer(2), nullptr}, {nullptr, &node}, {peer(3), nullptr}};
    transport->hosting = true;
    // What the guest wrote goes on as it came; the transcript shows it made fit to show.
    const QString hostile = QString::fromUtf16(u"hel\u202Elo\u0007\u001B");
    chat.processChatMessage(hostile, QStringLiteral("Bob\u202E"), false, peer(2));
    // Relayed participants get it from the node, not from here; the sender does not get it back.
    EXPECT_EQ(sent, (QStringList{QStringLiteral("peer1 Bob\u202E: ") + hostile,
                                 QStringLiteral("peer3 Bob\u202E: ") + hostile}));
    // A guest's name is bold and in otherNameColor.
    EXPECT_EQ(lines(), QStringList{QStringLiteral("Bob: hello")});
    EXPECT_EQ(formatOf(QStringLiteral("Bob")).foreground().color(), InCallChatController::otherNameColor());
    EXPECT_TRUE(formatOf(QStringLiteral("Bob")).font().bold());

    // A guest only shows what arrives; nobody forwards an own line.
    sent.clear();
    // The member's own line, with no link, is shown but not forwarded even while hosting; a
    // guest's incoming line is not forwarded either.
    chat.processChatMessage(QStringLiteral("mine"), QStringLiteral("Alice"), true, nullptr);
    transport->hosting = false;
    chat.processChatMessage(QStringLiteral("from the host"), QStringLiteral("Carl"), false, peer(1));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(lines().size(), 3);
}

TEST_F(InCallChatControllerTest, StatusLinesAreBoldInTheColourOfTheirType) {
    const struct {
        int type;
        QColor colour;
    } table[] = {{0, QColor::fromRgbF(1, 0, 0)},          {1, QColor::fromRgbF(0, 0.7f, 0)},
                 {2, QColor::fromRgbF(0.6f, 0.6f, 0.6f)}, {3, QColor::fromRgbF(0, 0, 1)},
                 {7, QColor::fromRgbF(0, 0.5f, 0)},       {-1, QColor::fromRgbF(0, 0.5f, 0)}};
    // Types 7 and -1 take the same dark green, so any type outside the table shares that colour.
    for (const auto &row : table) {
        const QString text = QStringLiteral("status %1").arg(row.type);
        chat.processAdminMessage(text, row.type);
        EXPECT_EQ(formatOf(text).foreground().color(), row.colour) << row.type;
        EXPECT_TRUE(formatOf(text).font().bold());
    }
    EXPECT_TRUE(sent.isEmpty()) << "status lines are never sent";
}

TEST_F(InCallChatControllerTest, ALongTranscriptKeepsItsLast32768CharactersBeforeTheNextLine) {
    const struct {
        int before;
        int after; // with the line break and "next: x"
    } cases[] = {{40000, 32768 + 1 + 7}, {36865, 32768 + 1 + 7}, {36864, 36864 + 1 + 7}, {0, 7}};
    // 40000 and 36865 are cut to 32768 characters before "\nnext: x" (1 + 7) is added; 36864,
    // which is 32768 + 4096, is kept whole, so cutting starts only past that point; an empty
    // transcript gets just the 7 characters.
    for (const auto &c : cases) {
        chat.clear();
        // The text ends in 'z' so the check can confirm the end survived the cut.
        if (c.before > 0) QTextCursor(chat.transcript()).insertText(QString(c.before - 1, u'a') + u'z');
        chat.processChatMessage(QStringLiteral("x"), QStringLiteral("next"), false, nullptr);
        EXPECT_EQ(chat.length(), c.after) << c.before;
        EXPECT_TRUE(chat.transcript()->toPlainText().endsWith(QStringLiteral("z\nnext: x")) || c.before == 0);
    }
}

// A line longer than the room the transcript makes for one is cut before it is decorated, and no undo
// history keeps what the transcript cut or cleared away.
TEST_F(InCallChatControllerTest, ALongLineIsCutBeforeDecorationAndNothingIsKeptForUndo) {
    QList<int> decorated;
    // characterCount counts the document's closing paragraph separator, hence the minus one.
    chat.setLineDecorator([&](QTextDocument *text) { decorated << text->characterCount() - 1; });
    chat.processChatMessage(QString(100000, u'w'), QString(100000, u'B'), false, nullptr);
    EXPECT_EQ(decorated, QList<int>{InCallChatController::kMaxLineCharacters});
    // The name is cut to kMaxDisplayNameLength, then ": " (2 characters) and the text cut to
    // kMaxLineCharacters follow.
    EXPECT_EQ(chat.length(), orvoutils::kMaxDisplayNameLength + 2 + InCallChatController::kMaxLineCharacters);

    // 3000 lines force trimming before the oversized status line is added.
    for (int i = 0; i < 3000; ++i)
        chat.processChatMessage(QStringLiteral("line %1").arg(i), QStringLiteral("Bob"), false, nullptr);
    chat.processAdminMessage(QString(100000, u's'), 2);
    EXPECT_EQ(chat.transcript()->lastBlock().text(), QString(InCallChatController::kMaxLineCharacters, u's'));
    EXPECT_EQ(chat.transcript()->availableUndoSteps(), 0);
    chat.clear();
    EXPECT_EQ(chat.transcript()->availableUndoSteps(), 0);
}

// A line cut to the room the transcript makes for one, a peer's, the member's own or a status line, closes
// every embedding and isolate it cuts through.
TEST_F(InCallChatControllerTest, ACutLineClosesWhatItCuts) {
    // RLI, RLE and FSI open; the closers PDI, PDF and PDI close them innermost first.
    const QString openers = QString::fromUtf16(u"\u2067\u202B\u2068");
    const QString closers = QString::fromUtf16(u"\u2069\u202C\u2069");
    const QString line = openers + QString(40000, u'x');
    // The 3 openers and 3 closers take 6 of the kMaxLineCharacters, so the cut line keeps its
    // length.
    const QString shown = openers + QString(InCallChatController::kMaxLineCharacters - 6, u'x') + closers;
    chat.processChatMessage(line, QStringLiteral("Bob"), false, peer(1));
    EXPECT_EQ(chat.transcript()->lastBlock().text(), QStringLiteral("Bob: ") + shown);
    chat.processChatMessage(line, QStringLiteral("Alice"), true, nullptr);
    EXPECT_EQ(chat.transcript()->lastBlock().text(), QStringLiteral("Alice: ") + shown);
    chat.processAdminMessage(line, 1);
    EXPECT_EQ(chat.transcript()->lastBlock().text(), shown);
}

TEST_F(InCallChatControllerTest, TheWelcomeLineGreetsTheOnlyParticipantOverItsPeerLink) {
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString enabledKey = session.userDefaultsKey(userkeys::sendWelcomeMessageOnCall);
    const QString textKey = session.userDefaultsKey(userkeys::callWelcomeMessage);
    const struct {
        const char *name;
        QList<InCallChatTransport::Route> routes;
        bool enabled;
        QString text;
        QStringList sent;
        bool shown;
    } cases[] = {
        {"one guest",
         {{peer(1), nullptr}},
         true,
         QStringLiteral("Hi!"),
         {QStringLiteral("peer1 Alice: Hi!")},
         true},
        {"two guests", {{peer(1), nullptr}, {peer(2), nullptr}}, true, QStringLiteral("Hi!"), {}, false},
        {"turned off", {{peer(1), nullptr}}, false, QStringLiteral("Hi!"), {}, false},
        {"no text", {{peer(1), nullptr}}, true, QString(), {}, false},
        {"relayed", {{nullptr, &node}}, true, QStringLiteral("Hi!"), {}, true},
    };
    // Only a single route that is a peer link, with the greeting on and text set, sends; a relayed
    // route shows the line without sending it, and two guests get nothing.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        chat.clear();
        transport->list = c.routes;
        // Both keys are written in every case so no case inherits the previous one's settings.
        defaults.setBool(c.enabled, enabledKey);
        defaults.setObject(c.text, textKey);
        chat.sendWelcomeMessage();
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(chat.transcript()->toPlainText(), c.shown ? QStringLiteral("Alice: Hi!") : QString());
    }
}

TEST_F(InCallChatControllerTest, TheTranscriptTakesTheMembersChatSize) {
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString key = session.userDefaultsKey(userkeys::chatFontSize);
    defaults.setDouble(20, key);
    chat.processAdminMessage(QStringLiteral("big"), 0);
    EXPECT_DOUBLE_EQ(formatOf(QStringLiteral("big")).font().pointSizeF(), 20);
    // Outside 9 to 48 points the small system size stands in.
    defaults.setDouble(60, key);
    // 60 is outside 9 to 48, so the fallback is used, and it is smaller than 20.
    const qreal fallback = chat.fontSize();
    EXPECT_LT(fallback, 20);
    defaults.setDouble(9, key);
    // 9 is accepted, so the lower bound is inclusive.
    EXPECT_DOUBLE_EQ(chat.fontSize(), 9);
    defaults.setDouble(30, key);
    // updatePreferences restyles lines already shown, and keeps them bold.
    chat.updatePreferences();
    EXPECT_DOUBLE_EQ(formatOf(QStringLiteral("big")).font().pointSizeF(), 30);
    EXPECT_TRUE(formatOf(QStringLiteral("big")).font().bold());
}

TEST_F(InCallChatControllerTest, TheSavedTranscriptReadsBackAsOpenDocumentText) {
    chat.processAdminMessage(QStringLiteral("VideoChat started"), 0);
    chat.processChatMessage(QStringLiteral("see you <b>soon</b>"), QStringLiteral("Bob"), false, nullptr);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("VideoChat Text.odt"));
    ASSERT_TRUE(chat.saveTranscript(path));
    // Saving again replaces the file with the transcript of the moment.
    chat.processAdminMessage(QStringLiteral("VideoChat ended"), 0);
    // The second save overwrites the first, and odt2txt must then find the later line.
    ASSERT_TRUE(chat.saveTranscript(path));
    QProcess reader;
    reader.start(QStringLiteral("odt2txt"), {path});
    ASSERT_TRUE(reader.waitForFinished(kEventWaitMs)) << "odt2txt is part of the test set-up";
    const QString text = QString::fromUtf8(reader.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("VideoChat started"))) << text.toStdString();
    // Markup in a chat line is kept as literal text in the saved document.
    EXPECT_TRUE(text.contains(QStringLiteral("Bob: see you <b>soon</b>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("VideoChat ended"))) << text.toStdString();
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{QStringLiteral("VideoChat Text.odt")})
        << "no temporary file left behind";

    // A save that cannot be written leaves what was there.
    EXPECT_FALSE(chat.saveTranscript(folder.filePath(QStringLiteral("missing/VideoChat Text.odt"))));
    // A path that is a folder fails too, and the folder is left in place.
    EXPECT_FALSE(chat.saveTranscript(folder.path()));
    EXPECT_TRUE(QFileInfo(folder.path()).isDir());
}
