/*
 * Tests the chat-room client at three levels: parseCommand turning one server line into at most
 * one event, the static nick and address helpers, and whole sessions against a scripted local
 * server. SessionFixture supplies the session, the camera and a log of every posted event.
 * IRCParse and IRCOnServer each build a controller that becomes the shared instance, and
 * IRCOnServer points it at a listening local server. Server tests connect through joinRoom and
 * compare the exact lines the server receives. Later tests cover reconnects, read passes and
 * disposal in the middle of a read.
 */
#include "community/IRCController.h"
#include "community/IRCEvent.h"
#include "community/IRCTestFixtures.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/QBSController.h"
#include "session/LoginSession.h"
#include "support/FakeIRCServer.h"
#include "support/FakePresenceServer.h"

#include <QCoreApplication>

#include <QDebug>
#include <QTest>
#include <gtest/gtest.h>
#include <type_traits>

namespace {

namespace keys = irceventkeys;

// ---- Reading lines ---------------------------------------------------------------------------

// The session is a reference: a client made without it does not compile.
static_assert(!std::is_default_constructible_v<IRCController::Collaborators>);

class IRCParse : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        // Built with new; the next test shows that it becomes the shared instance.
        controller = new IRCController({.session = session, .camera = camera});
    }
    IRCController *controller = nullptr;
};

TEST_F(IRCParse, IsTheSharedInstanceUntilDisposed) {
    EXPECT_EQ(IRCController::sharedInstance(), controller);
    // The static dispose() clears the shared instance.
    IRCController::dispose();
    EXPECT_EQ(IRCController::sharedInstance(), nullptr);
}

TEST_F(IRCParse, EveryCommandBecomesItsEvent) {
    // Both addresses in UserInfo travel scrambled, with the sender's user ID as key, here 5 for
    // RE60_5; the expected event shows them read back in plain form.
    const QString info =
        QStringLiteral("-1:0:%1:2001:%2:Lyon")
            .arg(IRCController::crypt("10.0.0.7", "5"), IRCController::crypt("198.51.100.9", "5"));
    // Only nicks of the form RE60_<n> give a source. Other senders still give events for PART,
    // QUIT, KICK and DisplayName, but no event for PRIVMSG, JOIN or UserInfo. Command names match
    // in any case, and a trailing space is dropped. The byte E9, which is not valid UTF-8, reads
    // as é. Doubled spaces in a name shrink to one. A 353 line keeps only member nicks, with the @
    // removed.
    const struct {
        QByteArray line;
        QVariantMap event; // empty: no event
    } cases[] = {
        {":RE60_42!ann@host PRIVMSG #abc :hello  there ",
         {{keys::type, 1}, {keys::source, 42}, {keys::message, "hello  there"}, {keys::room, "abc"}}},
        {":RE60_42!ann@host PRIVMSG RE60_7 :hi",
         {{keys::type, 1}, {keys::source, 42}, {keys::message, "hi"}, {keys::user, 7}}},
        {":RE60_42 privmsg someone :hi", {{keys::type, 1}, {keys::source, 42}, {keys::message, "hi"}}},
        {":RE60_42 PRIVMSG #abc :caf\xe9",
         {{keys::type, 1}, {keys::source, 42}, {keys::message, "caf\u00e9"}, {keys::room, "abc"}}},
        {":guest!g@host PRIVMSG #abc :hi", {}},
        {"PRIVMSG #abc :hi", {}},
        {":RE60_42!ann@host JOIN :#abc", {{keys::type, 2}, {keys::room, "abc"}, {keys::source, 42}}},
        {":guest JOIN #abc", {}},
        {":RE60_42 PART #abc :bye", {{keys::type, 3}, {keys::room, "abc"}, {keys::source, 42}}},
        {":guest PART #abc", {{keys::type, 3}, {keys::room, "abc"}}},
        {":irc 353 RE60_42 = #abc :@RE60_1 RE60_2 guest @op",
         {{keys::type, 4}, {keys::room, "abc"}, {keys::users, QVariantList{1, 2}}}},
        {":irc 357 RE60_5 UserState 102", {{keys::type, 5}, {keys::source, 5}, {keys::userState, 102}}},
        {":irc 357 RE60_5 UserInfo :" + info.toUtf8(),
         {{keys::type, 6},
          {keys::source, 5},
          {keys::hasAudio, true},
          {keys::hasVideo, false},
          {keys::localIPAddress, "10.0.0.7"},
          {keys::basePort, 2001},
          {keys::realIPAddress, "198.51.100.9"},
          {keys::location, "Lyon"}}},
        {":irc 357 RE60_5 userinfo :256:-1:10.1.1.1::203.0.113.1:Rue:9",
         {{keys::type, 6},
          {keys::source, 5},
          {keys::hasAudio, false},
          {keys::hasVideo, true},
          {keys::localIPAddress, "10.1.1.1"},
          {keys::basePort, 0},
          {keys::realIPAddress, "203.0.113.1"},
          {keys::location, "Rue"}}},
        {":irc 357 guest UserInfo :-1:-1:a:1:b:c", {}},
        {":irc 357 RE60_5 DisplayName :Bob  Ray",
         {{keys::type, 7}, {keys::source, 5}, {keys::name, "Bob Ray"}}},
        {":irc 357 guest DisplayName Bob", {{keys::type, 7}}},
        {":irc 357 RE60_5 VERSION 7.0", {{keys::type, 8}, {keys::source, 5}, {keys::version, "7.0"}}},
        {":irc 357 RE60_5 PicCacheID :abc ", {{keys::type, 9}, {keys::source, 5}, {keys::picCacheID, "abc"}}},
        {":irc 357 RE60_5 Colour red", {}},
        {":RE60_9!n@h QUIT :gone", {{keys::type, 10}, {keys::source, 9}}},
        {":guest QUIT", {{keys::type, 10}}},
        {":RE60_1!a@b KICK #abc RE60_2 :go away",
         {{keys::type, 11},
          {keys::room, "abc"},
          {keys::source, 1},
          {keys::target, 2},
          {keys::reason, "go away"}}},
        {":RE60_1 KICK #abc RE60_2",
         {{keys::type, 11}, {keys::room, "abc"}, {keys::source, 1}, {keys::target, 2}, {keys::reason, ""}}},
        {":RE60_1 KICK #abc guest :x", {{keys::type, 11}, {keys::room, "abc"}, {keys::source, 1}}},
        {":op KICK #abc RE60_2 :x", {{keys::type, 11}, {keys::room, "abc"}}},
        {"ERROR :Closing link: bad password",
         {{keys::type, 12}, {keys::reason, "Closing link: bad password"}}},
        {":irc TOPIC #abc :t", {}},
        {":irc MODE #abc +k x", {}},
        {":irc 332 RE60_42 #abc :t", {}},
        {":irc 001 RE60_42 :Welcome", {}},
        {":irc NOTICE * :hello", {}},
    };
    // Each line is parsed alone into a cleared log. An empty expectation requires no event at all;
    // otherwise exactly one event must equal the whole expected map, so extra keys fail too.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        log.events.clear();
        controller->parseCommand(c.line);
        if (c.event.isEmpty()) {
            EXPECT_TRUE(log.events.isEmpty()) << describe(log.events.value(0));
        } else {
            ASSERT_EQ(log.events.size(), 1);
            EXPECT_EQ(log.events.first(), c.event) << describe(log.events.first());
        }
    }
}

// Every text of an event is made fit to show as its kind where the line is read: overrides, controls and
// piles of marks reach no room, transcript or notice.
TEST_F(IRCParse, EveryTextOfAnEventIsMadeFitToShow) {
    const QByteArray rlo = "\xe2\x80\xae";
    const QByteArray marks = QByteArray("\xcc\x81").repeated(5000);
    // kept is "a" followed by 30 U+0301, so the 5000 marks after the "a" in the cases come out
    // capped at 30.
    const QString kept = QStringLiteral("a") + QString(30, QChar(0x0301));
    const QByteArray privmsg = ":RE60_42 PRIVMSG #abc :";
    // Colour codes: a colour byte takes at most two digits, then optionally a comma and two more,
    // so "123" leaves "3". A comma with no digit after it stays: "04,x" gives ",x". The hex form
    // needs six hex digits, so "FF00 short" stays whole. A bare colour byte or a reset is simply
    // removed.
    const QByteArray bold = "\x02", colour = "\x03", hexColour = "\x04", reset = "\x0f";
    // The override and control bytes such as BEL and ESC are removed from every field shown:
    // message, room, reason, name, location and version. A CTCP ACTION keeps its \x01 framing and
    // gains a missing closing one. In a reason, an opened embedding gets its closing character
    // added, as the KICK case shows.
    const struct {
        QByteArray line;
        const QString &key;
        QString text;
    } cases[] = {
        {":RE60_42 PRIVMSG #abc :" + rlo + "\x07\x1b" + "a" + marks, keys::message, kept},
        {":RE60_42 PRIVMSG #abc :\x01"
         "ACTION wa" +
             rlo + "\x07ves\x01",
         keys::message,
         QStringLiteral("\x01"
                        "ACTION waves\x01")},
        {":RE60_42 PRIVMSG #abc :\x01"
         "ACTION waves",
         keys::message,
         QStringLiteral("\x01"
                        "ACTION waves\x01")},
        {":RE60_42 PRIVMSG #ab" + rlo + "c\x07 :hi", keys::room, "abc"},
        {"ERROR :" + rlo + "Closing\x1b link a" + marks, keys::reason, "Closing link " + kept},
        {":RE60_1 KICK #abc RE60_2 :go" + rlo + "\x07 away \xe2\x80\xab" + "a", keys::reason,
         QString::fromUtf16(u"go away \u202Ba\u202C")},
        {":irc 357 RE60_5 DisplayName :Bob--" + rlo + "Ray\x07", keys::name, "Bob-Ray"},
        {":irc 357 RE60_5 UserInfo :-1:0:10.0.0.7:2001:198.51.100.9:Ly" + rlo + "on\x07", keys::location,
         "Lyon"},
        {":irc 357 RE60_5 Version 7.0" + rlo + "\x07", keys::version, "7.0"},
        // Another chat program's styling goes whole, a colour's numbers with it.
        {privmsg + colour + "04,12red on blue", keys::message, "red on blue"},
        {privmsg + bold + "bold" + bold + " \x1d" + "italic\x1d \x1f" + "under\x1f \x1e" + "strike\x1e \x11" +
             "mono\x11 \x16" + "reverse\x16 " + reset + "plain",
         keys::message, "bold italic under strike mono reverse plain"},
        {privmsg + colour + "4red" + colour + " none " + colour + "123", keys::message, "red none 3"},
        {privmsg + colour + "04,x " + colour + ",12y", keys::message, ",x ,12y"},
        {privmsg + hexColour + "FF0000,00ff00hex " + hexColour + "FF00 short", keys::message,
         "hex FF00 short"},
        {privmsg + "\x01" + "ACTION " + colour + "04waves" + reset + "\x01", keys::message,
         QStringLiteral("\x01"
                        "ACTION waves\x01")},
        {":RE60_1 KICK #abc RE60_2 :" + bold + "go" + bold + " " + colour + "04away", keys::reason,
         "go away"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.left(80).toStdString());
        log.events.clear();
        controller->parseCommand(c.line);
        ASSERT_EQ(log.events.size(), 1);
        // Only the one named field of the single event is compared.
        EXPECT_EQ(log.events.first().value(c.key).toString(), c.text) << describe(log.events.first());
    }
}

// Each line lacks a field its command needs, so parseCommand throws instead of posting;
// ABadLineIsDroppedAndTheNextOneHandled shows that a thrown line is dropped while reading goes on.
TEST_F(IRCParse, MalformedLinesThrowForTheGuard) {
    const QByteArray lines[] = {
        ":irc 357 RE60_5 UserInfo :-1:-1:a:1:b", // five fields
        ":RE60_1 PRIVMSG #abc",                  // no text
        ":prefix-only",
        ":irc 353 RE60_42 = #abc",
        "KICK",
        "ERROR",
    };
    for (const QByteArray &line : lines) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_ANY_THROW(controller->parseCommand(line));
    }
    // No line posted anything before it threw.
    EXPECT_TRUE(log.events.isEmpty());
}

// Only the exact prefix RE60_, after an optional @, counts; lowercase, a + or another prefix give
// no ID. Digits are read up to the first non-digit, so RE60_12ab gives 12. No digits or a minus
// sign gives 0, and 2147483648 is clamped to 2147483647.
TEST(IRCNick, UserIDsOfMemberNicksOnly) {
    const struct {
        const char *nick;
        std::optional<qint32> id;
    } cases[] = {
        {"RE60_42", 42},  {"@RE60_42", 42},    {"RE60_42!u@host", 42},
        {"RE60_", 0},     {"RE60_12ab!x", 12}, {"re60_42", {}},
        {"+RE60_42", {}}, {"RE61_42", {}},     {"RE60_2147483648", 2147483647},
        {"RE60_-3", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.nick);
        EXPECT_EQ(IRCController::getUserIDFromIRC(QString::fromLatin1(c.nick)), c.id);
    }
    // No nick at all gives no ID.
    EXPECT_EQ(IRCController::getUserIDFromIRC(std::nullopt), std::nullopt);
}

// Every scrambled address must decode back with the same key and stay within printable ASCII, with
// no colon or dot, so it cannot break the colon-separated UserInfo value. This holds for the empty
// address and the extreme keys too.
TEST(IRCScrambler, RoundTripsAndStaysInsideTheUserInfoValue) {
    const char *keysToTry[] = {"1", "42", "987654321", "2147483647", "-2147483648"};
    const char *addresses[] = {"0.0.0.0", "127.0.0.1", "255.255.255.255", "10.20.30.40", ""};
    for (const char *key : keysToTry) {
        for (const char *address : addresses) {
            SCOPED_TRACE(std::string(key) + " " + address);
            const QString scrambled = IRCController::crypt(address, key);
            EXPECT_EQ(IRCController::decrypt(scrambled, key), QString::fromLatin1(address));
            for (const QChar c : scrambled) {
                EXPECT_GT(c.unicode(), 0x20);
                EXPECT_LT(c.unicode(), 0x7F);
                EXPECT_NE(c, QLatin1Char(':'));
                EXPECT_NE(c, QLatin1Char('.'));
            }
        }
    }
    // Every client of the service must agree on these; a change breaks reading others' addresses.
    EXPECT_EQ(IRCController::crypt("127.0.0.1", "42"), QStringLiteral("RCaJCIHOB"));
}

// ---- Talking to a server ---------------------------------------------------------------------

class IRCOnServer : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        // The server must be listening before the controller is pointed at its port, with the
        // password tok.
        ASSERT_TRUE(server.listen());
        controller = new IRCController({.session = session, .camera = camera});
        controller->setupServerIPAddress(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("tok"));
    }
    // Connects through a JOIN and waits for the login lines (and their 357 echoes).
    void logIn() {
        controller->joinRoom(QStringLiteral("abc"), QStringLiteral("key"));
        // Eight lines: PASS, USER, NICK, PROTOCTL and four SET lines, as the next test spells out.
        ASSERT_TRUE(server.waitForLines(8));
        ASSERT_TRUE(log.waitForCount(5)); // logged in, then the four relayed properties
        // Clearing both leaves each test with only what it causes itself.
        server.clearReceived();
        log.events.clear();
    }
    // The lines an action sends: a PART of a marker room closes the list.
    QList<QByteArray> linesOf(const std::function<void()> &action) {
        server.clearReceived();
        action();
        // Lines go out in order, so once the PART of #end arrives, every line of the action has
        // arrived too; the PART itself is removed before returning.
        controller->leaveRoom(QStringLiteral("end"));
        EXPECT_TRUE(server.waitForLine("PART #end"));
        QList<QByteArray> lines = server.received();
        lines.removeLast();
        return lines;
    }

    FakeIRCServer server;
    IRCController *controller = nullptr;
};

TEST_F(IRCOnServer, LogsInWithTheExactLinesAndPostsLoggedIn) {
    // With a camera present, the UserInfo read back reports hasVideo as true.
    camera.present = true;
    controller->joinRoom(QStringLiteral("abc"), QStringLiteral("key"));
    ASSERT_TRUE(server.waitForLines(8));
    // The own addresses are scrambled with the user ID 42 as key, while the USER line carries them
    // in plain form, real address before local.
    const QByteArray local = IRCController::crypt("127.0.0.1", "42").toUtf8();
    const QByteArray real = IRCController::crypt("203.0.113.5", "42").toUtf8();
    EXPECT_EQ(server.received(), (QList<QByteArray>{
                                     "PASS tok",
                                     "USER 42 203.0.113.5 127.0.0.1 :Ann Lee",
                                     "NICK RE60_42",
                                     "PROTOCTL FIELD",
                                     "SET RE60_42 DisplayName Ann Lee",
                                     "SET RE60_42 UserInfo -1:-1:" + local + ":2000:" + real + ":Paris",
                                     "SET RE60_42 UserState 101",
                                     "SET RE60_42 Version 7.0",
                                 }));
    ASSERT_TRUE(log.waitForCount(5));
    // The first event is the bare logged-in event, type 0.
    EXPECT_EQ(log.events.first(), (QVariantMap{{keys::type, 0}}));
    // The server relays the properties back as 357: the own addresses come out unscrambled.
    ASSERT_TRUE(log.waitForCount(5));
    // The four echoed properties arrive as types 7, 6, 5 and 8, in the order the SET lines went
    // out: DisplayName, UserInfo, UserState, Version.
    EXPECT_EQ(log.types(), (QList<int>{0, 7, 6, 5, 8}));
    EXPECT_EQ(log.events.at(1).value(keys::name), "Ann Lee");
    EXPECT_EQ(log.events.at(2), (QVariantMap{{keys::type, 6},
                                             {keys::source, 42},
                                             {keys::hasAudio, true},
                                             {keys::hasVideo, true},
                                             {keys::localIPAddress, "127.0.0.1"},
                                             {keys::basePort, 2000},
                                             {keys::realIPAddress, "203.0.113.5"},
                                             {keys::location, "Paris"}}));
    EXPECT_EQ(log.events.at(3).value(keys::userState), 101);
}

// The member's own name, location and comment that a directory server brings back are the member's as
// typed: the next directory login and the chat login send them unchanged.
TEST_F(IRCOnServer, TheOwnNameADirectoryServerBringsBackIsSentAsTyped) {
    FakePresenceServer directory;
    ASSERT_TRUE(directory.listen());
    // The home directory points the QBSController at the local presence server.
    session.setHomeDirectory(
        QVariantMap{{"ip_address", "127.0.0.1"}, {"port", directory.port()}, {"description", "Home"}});
    // Builds the directory login line from name, location and comment; the rest of the line stays
    // fixed in this test.
    const auto login = [](const QByteArray &name, const QByteArray &location, const QByteArray &comment) {
        const QByteArray version = QCoreApplication::applicationVersion().toUtf8();
        return "LGN;42;" + name + ";;" + location + ";" + comment + ";1;NO;YES;" + version + " (Mac v" +
               version + ");NO;YES;1.2;2000;101:127.0.0.1;";
    };
    // The answer to the first login changes the name, location and comment to text with doubled
    // dashes, doubled spaces and exclamation marks. The second login must send that text
    // unchanged, so the session keeps it as typed.
    directory.expect(login("Ann Lee", "Paris", ""), {"CUI;Ann--Lee;Rome  --;new!!;Changed;"});
    directory.expect("INT;");
    directory.expect(login("Ann--Lee", "Rome  --", "new!!"));
    directory.expect("INT;");
    auto *qbs = new QBSController({.session = session});
    qbs->reconnect();
    EXPECT_TRUE(directory.waitUntilDone()) << directory.failures().join('\n').toStdString();
    QBSController::dispose();
    EXPECT_EQ(session.displayName(), "Ann--Lee");

    controller->joinRoom(QStringLiteral("abc"), QStringLiteral("key"));
    ASSERT_TRUE(server.waitForLines(8));
    // The chat login uses the name brought back by the directory, with its dashes kept.
    EXPECT_EQ(server.received().at(1), "USER 42 203.0.113.5 127.0.0.1 :Ann--Lee");
    EXPECT_EQ(server.received().at(4), "SET RE60_42 DisplayName Ann--Lee");
}

TEST_F(IRCOnServer, SendsTheCommandsLinesByteForByte) {
    logIn();
    EXPECT_EQ(linesOf([&] {
                  controller->joinRoom(QStringLiteral("INTEREST_Jazz"), QStringLiteral("t0k"));
                  controller->sendMessage(QStringLiteral("hi there"), std::nullopt,
                                          QStringLiteral("INTEREST_Jazz"));
                  // With a user ID, the room argument is ignored and the message goes to the nick
                  // RE60_7.
                  controller->sendMessage(QStringLiteral("psst"), 7, QStringLiteral("ignored"));
                  // The kick goes to room #1234 for RE60_7, and the own nick RE60_42 is sent as
                  // the reason text.
                  controller->kickOut(7, QStringLiteral("1234"), 42);
                  controller->leaveRoom(QStringLiteral("INTEREST_Jazz"));
                  // After setOnlineState(1), the UserState line carries 102 instead of the 101
                  // sent at login.
                  session.setOnlineState(1);
                  controller->setUserState();
                  // Three equal PicCacheID calls go out as pc1, then pc1 with a trailing blank,
                  // then pc1, so that no line repeats the one sent just before it.
                  controller->setPicCacheID(QStringLiteral("pc1"));
                  controller->setPicCacheID(QStringLiteral("pc1"));
                  controller->setPicCacheID(QStringLiteral("pc1"));
              }),
              (QList<QByteArray>{
                  "JOIN #INTEREST_Jazz t0k",
                  "PRIVMSG #INTEREST_Jazz :hi there",
                  "PRIVMSG RE60_7 :psst",
                  "KICK #1234 RE60_7 :RE60_42",
                  "PART #INTEREST_Jazz",
                  "SET RE60_42 UserState 102",
                  "SET RE60_42 PicCacheID pc1",
                  "SET RE60_42 PicCacheID pc1 ",
                  "SET RE60_42 PicCacheID pc1",
              }));
}

TEST_F(IRCOnServer, CutsLongMessagesToTheLineLimitAtCharacterBoundaries) {
    logIn();
    const QString ascii(600, QLatin1Char('a'));
    const QString twoByte(400, QChar(0xE9));
    const QString fourByte =
        QString(150, QChar(0x263A)) + QString::fromUtf8("\xF0\x9F\x98\x80").repeated(100);
    const QList<QByteArray> lines = linesOf([&] {
        controller->sendMessage(ascii, std::nullopt, QStringLiteral("abc"));
        controller->sendMessage(twoByte, 77, QString());
        controller->sendMessage(fourByte, std::nullopt, QStringLiteral("abc"));
        controller->sendMessage(QStringLiteral("short"), std::nullopt, QStringLiteral("abc"));
    });
    ASSERT_EQ(lines.size(), 4);
    // A line may take 508 bytes counting CR LF, leaving 506; "PRIVMSG #abc :" is 14 bytes, so 492
    // 'a's fit.
    EXPECT_EQ(lines[0], "PRIVMSG #abc :" + QByteArray(508 - 2 - 14, 'a'));
    // "PRIVMSG RE60_77 :" is 17 bytes, leaving 489 for é at two bytes each: 244 fit in 488 bytes,
    // giving 505 bytes plus 2 for the line end, which is 507.
    EXPECT_EQ(lines[1].size() + 2, 507); // a whole two-byte character no longer fits
    for (const QByteArray &line : lines.mid(0, 3)) {
        EXPECT_LE(line.size() + 2, 508);
        EXPECT_GE(line.size() + 2, 505);
        // Decoding and re-encoding gives back the same bytes only if no character was cut in half.
        EXPECT_EQ(QString::fromUtf8(line).toUtf8(), line); // never cut inside a character
        EXPECT_FALSE(QString::fromUtf8(line).contains(QChar::ReplacementCharacter));
    }
    EXPECT_EQ(lines[3], "PRIVMSG #abc :short");

    // A room name that fills the line on its own: nothing goes out longer than the limit.
    const QString longRoom(500, QLatin1Char('r'));
    const QList<QByteArray> longRoomLines = linesOf([&] {
        controller->joinRoom(longRoom, QStringLiteral("key"));
        controller->sendMessage(QStringLiteral("hello"), std::nullopt, longRoom);
        controller->leaveRoom(longRoom);
    });
    ASSERT_EQ(longRoomLines.size(), 2); // the message has no room left and is not sent
    for (const QByteArray &line : longRoomLines)
        EXPECT_LE(line.size() + 2, 508);
}

TEST_F(IRCOnServer, ScrambledAddressesNeverHoldALineEnd) {
    // An address whose scrambled form holds a line feed, a carriage return or a NUL.
    QString address;
    // Tries each character from U+0080 to U+07FF appended to an address until one scrambles to
    // text holding LF, CR or NUL; the test only means something if such a character is found.
    for (char16_t c = 0x80; c < 0x800 && address.isEmpty(); ++c) {
        const QString candidate = QStringLiteral("1.2.3.4") + QChar(c);
        const QString scrambled = IRCController::crypt(candidate, QStringLiteral("42"));
        if (scrambled.contains(QLatin1Char('\n')) || scrambled.contains(QLatin1Char('\r')) ||
            scrambled.contains(QChar(0)))
            address = candidate;
    }
    ASSERT_FALSE(address.isEmpty());
    session.setRealIPAddress(address);
    controller->joinRoom(QStringLiteral("abc"), QStringLiteral("key"));
    ASSERT_TRUE(server.waitForLines(8));
    const QList<QByteArray> lines = server.received();
    // Index 5 is the UserInfo SET line. It must hold none of those bytes, and the UserState line
    // still being next shows that nothing was split off from it.
    EXPECT_TRUE(lines.at(5).startsWith("SET RE60_42 UserInfo -1:")) << lines.at(5).toStdString();
    EXPECT_FALSE(lines.at(5).contains('\0') || lines.at(5).contains('\r') || lines.at(5).contains('\n'));
    EXPECT_EQ(lines.at(6), "SET RE60_42 UserState 101");
}

TEST_F(IRCOnServer, LineBreaksInFieldsNeverMakeAnExtraCommand) {
    logIn();
    const QList<QByteArray> lines = linesOf([&] {
        // CR, LF and NUL are removed from every field, not replaced, so the pieces run together,
        // as the expected lines show.
        controller->joinRoom(QStringLiteral("r\r\nPRIVMSG #victim :spam"), QStringLiteral("k\nQUIT"));
        controller->sendMessage(QStringLiteral("hi\r\nQUIT :x"), std::nullopt, QStringLiteral("abc\nQUIT"));
        controller->leaveRoom(QStringLiteral("abc\r\nQUIT") + QChar(0));
    });
    EXPECT_EQ(lines, (QList<QByteArray>{
                         "JOIN #rPRIVMSG #victim :spam kQUIT",
                         "PRIVMSG #abcQUIT :hiQUIT :x",
                         "PART #abcQUIT",
                     }));
    // The display name is cleaned the same way when it is sent.
    session.setDisplayName(QStringLiteral("Ann\r\nQUIT"));
    controller->setDisplayName();
    EXPECT_TRUE(server.waitForLine("SET RE60_42 DisplayName AnnQUIT"));
    // What the server sends back is cleaned the same way.
    server.send("PING :irc\nQUIT");
    EXPECT_TRUE(server.waitForLine("PONG :ircQUIT"));
}

TEST_F(IRCOnServer, AnswersPingAndFramesAcrossReads) {
    logIn();
    // Two whole lines and part of a third arrive in one read; the part waits in the buffer until
    // its line end comes.
    server.sendRaw("PING :irc.one\r\nPING :irc.two\r\nPING :irc.th");
    ASSERT_TRUE(server.waitForLines(2));
    QTest::qWait(50);
    EXPECT_EQ(server.received(), (QList<QByteArray>{"PONG :irc.one", "PONG :irc.two"}));
    // The CR and LF of the third line arrive in separate reads 50 ms apart, and the line is
    // answered only once both are in.
    server.sendRaw("ree\r");
    QTest::qWait(50);
    server.sendRaw("\n");
    ASSERT_TRUE(server.waitForLines(3));
    EXPECT_EQ(server.received().last(), "PONG :irc.three");
}

TEST_F(IRCOnServer, ABadLineIsDroppedAndTheNextOneHandled) {
    logIn();
    // A UserInfo short of fields and a prefix-only line both throw and are dropped, the empty line
    // gives nothing, and the JOIN after them is still handled with the connection kept open.
    server.sendRaw(":irc 357 RE60_5 UserInfo :-1:-1\r\n:prefix-only\r\n\r\n:RE60_5 JOIN #abc\r\n");
    ASSERT_TRUE(log.waitForCount(1));
    QTest::qWait(50);
    ASSERT_EQ(log.events.size(), 1);
    EXPECT_EQ(log.events.first(), (QVariantMap{{keys::type, 2}, {keys::room, "abc"}, {keys::source, 5}}));
    EXPECT_TRUE(controller->isConnected());
}

TEST_F(IRCOnServer, LogsInAgainOnceAfter451) {
    logIn();
    // The first 451 makes the client log in again, so PASS comes once more; the second 451 must
    // not do the same.
    server.send(":chat.fake 451 * :You have not registered");
    ASSERT_TRUE(server.waitForLine("PASS tok"));
    server.send(":chat.fake 451 * :You have not registered");
    // Lines are handled in order: once the PONG is back, a second login would have been sent.
    server.send("PING :marker");
    ASSERT_TRUE(server.waitForLine("PONG :marker"));
    EXPECT_EQ(server.received().count("PASS tok"), 1);
    EXPECT_EQ(log.types().count(0), 1);
}

TEST_F(IRCOnServer, DropsNothingWhileUnconnectedButJoinConnects) {
    // None of these calls opens a connection before a join, and after 50 ms the server has counted
    // none.
    controller->sendMessage(QStringLiteral("lost"), std::nullopt, QStringLiteral("abc"));
    controller->leaveRoom(QStringLiteral("abc"));
    controller->setPicCacheID(QStringLiteral("p"));
    controller->setUserInfo();
    QTest::qWait(50);
    EXPECT_EQ(server.connectionCount(), 0);
    controller->joinRoom(QStringLiteral("abc"), QStringLiteral("k"));
    ASSERT_TRUE(server.waitForLines(8));
    EXPECT_EQ(server.received().first(), "PASS tok");
    // The JOIN that opened the connection is not among the login lines the server received first.
    EXPECT_FALSE(server.received().contains("JOIN #abc k"));
    // The first PicCacheID line sent has no trailing blank: unsent lines do not count.
    EXPECT_EQ(linesOf([&] { controller->setPicCacheID(QStringLiteral("p")); }),
              QList<QByteArray>{"SET RE60_42 PicCacheID p"});
}

// ---- Losing the connection -------------------------------------------------------------------

TEST_F(IRCOnServer, ALostConnectionIsAnnouncedAndRetried) {
    // A 100 ms retry delay keeps the reconnect within the test's waits.
    controller->setReconnectDelay(100);
    logIn();
    server.disconnectClient();
    ASSERT_TRUE(log.waitForCount(1));
    // A disconnect from the server side is announced as type 13, the ConnectionLost event, and
    // leaves a retry pending.
    EXPECT_EQ(log.events.first(), (QVariantMap{{keys::type, 13}}));
    EXPECT_TRUE(controller->isReconnectPending());
    ASSERT_TRUE(server.waitForConnections(2));
    ASSERT_TRUE(server.waitForLine("PASS tok"));
    ASSERT_TRUE(log.waitForCount(2));
    EXPECT_EQ(log.events.at(1), (QVariantMap{{keys::type, 0}}));
}

TEST_F(IRCOnServer, ConnectErrorsRetryWithoutAnEvent) {
    controller->setReconnectDelay(100);
    // With the server closed, the connect attempt fails; this only schedules a retry and posts no
    // event.
    server.close();
    controller->joinRoom(QStringLiteral("abc"), QStringLiteral("k"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller->isReconnectPending(); }, 30000));
    EXPECT_TRUE(log.events.isEmpty());
    ASSERT_TRUE(server.listen());
    // The server listens again and may use a new port, so the controller is pointed at it and the
    // pending retry logs in there.
    controller->setupServerIPAddress(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("tok"));
    ASSERT_TRUE(server.waitForLine("PASS tok"));

    // A time-out closes the attempt and retries the same way.
    log.events.clear();
    // Called with no socket, it closes the current attempt and schedules a retry, again with no
    // event.
    controller->socketTimedOut(nullptr);
    EXPECT_FALSE(controller->isConnected());
    EXPECT_TRUE(controller->isReconnectPending());
    EXPECT_TRUE(log.events.isEmpty());
}

TEST_F(IRCOnServer, OutsideASessionNothingIsRetriedOrAnnounced) {
    logIn();
    // With no login session, neither the disconnect nor a later time-out posts an event or
    // schedules a retry.
    session.setLoginState(LoginSession::NoSession);
    server.disconnectClient();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !controller->isConnected(); }, 30000));
    QTest::qWait(50);
    EXPECT_TRUE(log.events.isEmpty());
    EXPECT_FALSE(controller->isReconnectPending());
    controller->socketTimedOut(nullptr);
    EXPECT_FALSE(controller->isReconnectPending());
}

TEST_F(IRCOnServer, AnEndlessLineDropsTheConnectionAndRetries) {
    controller->setReconnectDelay(100);
    logIn();
    // kMaxLineBytes + 100 bytes with no line end go over the line limit; the client drops the
    // connection, announces it as type 13 and connects again.
    server.sendRaw(QByteArray(IRCController::kMaxLineBytes + 100, 'x'));
    ASSERT_TRUE(log.waitForCount(1));
    EXPECT_EQ(log.events.first(), (QVariantMap{{keys::type, 13}}));
    ASSERT_TRUE(server.waitForConnections(2));
}

// A burst is handled in passes that give the event loop back: the events of each pass come between the
// batch's notifications, all in order, and the close that ends the burst comes after its last line.
TEST_F(IRCOnServer, ABurstIsHandledInPassesInOrderAndTheCloseAfterIt) {
    logIn();
    QObject observer;
    int begun = 0;
    int ended = 0;
    int outside = 0; // events posted outside a batch
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(&observer, QString::fromLatin1(kIRCEventBatchBeginNotification), nullptr,
                       [&](const Notification &) { ++begun; });
    center.addObserver(&observer, QString::fromLatin1(kIRCEventBatchEndNotification), nullptr,
                       [&](const Notification &) { ++ended; });
    center.addObserver(&observer, QString::fromLatin1(kIRCEventNotification), nullptr,
                       [&](const Notification &) { outside += begun == ended ? 1 : 0; });
    // Three full passes plus five lines means at least four passes, hence begun >= 4.
    const int lines = IRCController::kLinesPerPass * 3 + 5;
    QByteArray burst;
    for (int i = 0; i < lines; ++i)
        burst += ":RE60_5 PRIVMSG #abc :" + QByteArray::number(i) + "\r\n";
    server.sendRaw(burst);
    // The disconnect follows the burst at once, yet its event must come after the last line's
    // event and never between them.
    server.disconnectClient();
    ASSERT_TRUE(log.waitForCount(lines + 1));
    for (int i = 0; i < lines; ++i)
        ASSERT_EQ(log.events.at(i).value(keys::message), QString::number(i)) << describe(log.events.at(i));
    EXPECT_EQ(log.events.at(lines), (QVariantMap{{keys::type, irceventtype::ConnectionLost}}));
    EXPECT_GE(begun, 4);
    EXPECT_EQ(ended, begun);
    EXPECT_EQ(outside, 1); // the lost connection
}

// The client disposed of by a room in the middle of what it read, in the pass that the data's arrival
// ran and in a later pass of a burst, which the event loop ran: it reads nothing more, and nothing it
// left scheduled runs.
TEST_F(IRCOnServer, DisposingFromAnEventHandlerStopsReadingSafely) {
    // With at = 1, disposal happens in the pass started by the data's arrival; with kLinesPerPass
    // + 10 it falls in the second pass, which the event loop runs later.
    for (const int at : {1, IRCController::kLinesPerPass + 10}) {
        SCOPED_TRACE(at);
        // After the first round the controller is gone, so a new one is made and pointed at the
        // same server.
        if (!IRCController::sharedInstance()) {
            controller = new IRCController({.session = session, .camera = camera});
            controller->setupServerIPAddress(QStringLiteral("127.0.0.1"), server.port(),
                                             QStringLiteral("tok"));
        }
        logIn();
        QObject observer;
        int handled = 0;
        NotificationCenter::defaultCenter().addObserver(&observer, QString::fromLatin1(kIRCEventNotification),
                                                        nullptr, [&](const Notification &) {
                                                            // Disposes from inside the handler; handled must
                                                            // then stay at exactly the value of at, so no later
                                                            // line of the buffer is read.
                                                            if (++handled == at) IRCController::dispose();
                                                        });
        server.sendRaw(QByteArray(":RE60_5 JOIN #abc\r\n:RE60_6 JOIN #abc\r\n").repeated(at));
        ASSERT_TRUE(QTest::qWaitFor([&] { return handled >= at; }, kEventWaitMs));
        QTest::qWait(50);
        EXPECT_EQ(handled, at);
        EXPECT_EQ(IRCController::sharedInstance(), nullptr);
        // The server sees the connection close once the controller is disposed.
        EXPECT_TRUE(server.waitForDisconnect());
    }
}

} // namespace
