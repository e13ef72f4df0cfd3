// The chat-room client against a real IRC server (ngircd, started by scripts/test).
#include "community/IRCTestFixtures.h"
#include "support/PlainIRCClient.h"

namespace {

namespace keys = irceventkeys;

// The port comes from the environment; an unset or non-numeric value reads as 0, which SetUp takes
// as no server, and the cast keeps only the low 16 bits.
quint16 serverPort() {
    return static_cast<quint16>(qEnvironmentVariableIntValue("ORVO_TEST_IRC_PORT"));
}
// An unset variable gives an empty password.
QString serverPassword() {
    return qEnvironmentVariable("ORVO_TEST_IRC_PASSWORD");
}

class IRCWithNgircd : public SessionFixture {
protected:
    // Each test uses its own nicks, so a connection the server has not yet cleaned up never collides.
    void SetUp() override {
        SessionFixture::SetUp();
        // Skipping in SetUp means the test body never runs.
        if (serverPort() == 0) GTEST_SKIP() << "ORVO_TEST_IRC_PORT is not set: run inside scripts/test";
    }
    void start(qint32 ownID, const QByteArray &plainNick) {
        // The user ID is set before the controller exists because the controller's own nick comes
        // from it: user 4202 is messaged as RE60_4202 below.
        session.setUserID(ownID);
        // The plain client logs in first so it can create rooms and set keys before the controller
        // arrives. An ASSERT here only leaves start(), which is why every caller wraps start() in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(plain.logIn(serverPort(), serverPassword().toUtf8(), plainNick));
        controller = new IRCController({.session = session, .camera = camera});
        controller->setupServerIPAddress(QStringLiteral("127.0.0.1"), serverPort(), serverPassword());
        // Join a room on every logged-in event, as the room controllers do.
        NotificationCenter::defaultCenter().addObserver(
            &room, QString::fromLatin1(kIRCEventNotification), nullptr, [this](const Notification &n) {
                // The observer lives as long as the room object. It joins every configured room on
                // each logged-in event, so a second login joins them all again.
                if (n.userInfo.value(keys::type) == irceventtype::LoggedIn)
                    for (const auto &[name, token] : rooms)
                        controller->joinRoom(name, token);
            });
    }
    void joinAll() {
        ASSERT_FALSE(rooms.empty());
        // Only the first room is joined directly, and that call starts the connection; the
        // logged-in observer joins the rest. The loop then waits for the controller's own join
        // event, type 2, in each room.
        controller->joinRoom(rooms.front().first, rooms.front().second);
        for (const auto &r : rooms)
            ASSERT_TRUE(
                waitForEvent({{keys::type, 2}, {keys::room, r.first}, {keys::source, session.userID()}}))
                << r.first.toStdString();
    }
    bool waitForEvent(const QVariantMap &event, int timeoutMs = 30000) {
        // Matches only an event whose map equals the expected one, so an event with extra keys
        // does not count.
        return QTest::qWaitFor([&] { return log.events.contains(event); }, timeoutMs);
    }

    PlainIRCClient plain;
    QObject room;
    // Room names with their keys, read by the logged-in observer.
    std::vector<std::pair<QString, QString>> rooms;
    IRCController *controller = nullptr;
};

TEST_F(IRCWithNgircd, LogsInAnswersPingJoinsWithAKeyAndReadsTheNames) {
    ASSERT_NO_FATAL_FAILURE(start(4201, "RE60_7701"));
    // The plain client creates the room and so may set its key to s3cret. It waits for the MODE
    // echo so that the key is in force before the controller tries to join.
    plain.send("JOIN #keyed");
    plain.send("MODE #keyed +k s3cret");
    ASSERT_TRUE(plain.waitFor([](const QByteArray &l) { return l.contains("MODE #keyed +k"); }));
    rooms = {{QStringLiteral("keyed"), QStringLiteral("s3cret")}};
    // The server registers the client only after the PONG to its first PING; the JOIN sent with the
    // login gets 451, the client logs in again once and the room joins on the second logged-in event.
    joinAll();
    EXPECT_EQ(log.types().count(irceventtype::LoggedIn), 2);
    // Type 4 is the names list; it holds the controller's own ID 4201 and 7701, taken from the
    // plain client's nick RE60_7701.
    EXPECT_TRUE(
        waitForEvent({{keys::type, 4}, {keys::room, "keyed"}, {keys::users, QVariantList{4201, 7701}}}));
    // The plain client also sees the controller's JOIN, which shows that the server accepted the
    // key.
    EXPECT_TRUE(plain.waitForSuffix("JOIN :#keyed"));
    EXPECT_FALSE(log.types().contains(irceventtype::Error));
}

TEST_F(IRCWithNgircd, ExchangesRoomAndPrivateMessages) {
    ASSERT_NO_FATAL_FAILURE(start(4202, "RE60_7702"));
    plain.send("JOIN #talk");
    rooms = {{QStringLiteral("talk"), QStringLiteral("tok")}};
    joinAll();

    // The double space survives into the event, so text after the colon passes through without
    // being split.
    plain.send("PRIVMSG #talk :hello  there");
    // A message to the controller's nick produces an event that carries the user 4202 instead of a
    // room.
    plain.send("PRIVMSG RE60_4202 :psst");
    EXPECT_TRUE(waitForEvent(
        {{keys::type, 1}, {keys::source, 7702}, {keys::message, "hello  there"}, {keys::room, "talk"}}));
    EXPECT_TRUE(
        waitForEvent({{keys::type, 1}, {keys::source, 7702}, {keys::message, "psst"}, {keys::user, 4202}}));

    // The é must reach the server as its UTF-8 bytes, as the expected suffix shows.
    controller->sendMessage(QStringLiteral("hi all \u00e9"), std::nullopt, QStringLiteral("talk"));
    // With a user ID and an empty room, the message goes to that member's nick.
    controller->sendMessage(QStringLiteral("back"), 7702, QString());
    EXPECT_TRUE(plain.waitForSuffix(" PRIVMSG #talk :hi all \xc3\xa9"));
    EXPECT_TRUE(plain.waitForSuffix(" PRIVMSG RE60_7702 :back"));

    plain.send("PART #talk :later");
    EXPECT_TRUE(waitForEvent({{keys::type, 3}, {keys::room, "talk"}, {keys::source, 7702}}));
    // The plain client rejoins before quitting so that it shares a room with the controller, which
    // then receives the QUIT as type 10.
    plain.send("JOIN #talk");
    plain.send("QUIT :gone");
    EXPECT_TRUE(waitForEvent({{keys::type, 10}, {keys::source, 7702}}));
}

TEST_F(IRCWithNgircd, SeesItselfKicked) {
    ASSERT_NO_FATAL_FAILURE(start(4203, "RE60_7703"));
    plain.send("JOIN #ring");
    // The plain client waits for its own join echo, so it holds the room before the controller
    // arrives and is allowed to kick.
    ASSERT_TRUE(plain.waitForSuffix("JOIN :#ring"));
    rooms = {{QStringLiteral("ring"), QStringLiteral("tok")}};
    joinAll();
    plain.send("KICK #ring RE60_4203 :bye now");
    // The kick event names the plain client, 7703, as source and the controller, 4203, as target,
    // with the reason text.
    EXPECT_TRUE(waitForEvent({{keys::type, 11},
                              {keys::room, "ring"},
                              {keys::source, 7703},
                              {keys::target, 4203},
                              {keys::reason, "bye now"}}));
    // Being kicked from a room leaves the connection to the server open.
    EXPECT_TRUE(controller->isConnected());
}

// A token the server no longer takes (it restarted and hands out new ones) is not tried again: the rooms
// hear the refusal and ask the service for a new token, with which the client logs in.
TEST_F(IRCWithNgircd, ARefusedTokenIsReportedAndNotRetriedAndANewOneLogsIn) {
    ASSERT_NO_FATAL_FAILURE(start(4204, "RE60_7704"));
    // A short retry delay, so any retry that had been scheduled would have happened within the 400
    // ms wait below.
    controller->setReconnectDelay(200);
    // Replaces the right password set by start(), so the next login is refused.
    controller->setupServerIPAddress(QStringLiteral("127.0.0.1"), serverPort(), QStringLiteral("wrong"));
    rooms = {{QStringLiteral("again"), QStringLiteral("tok")}};
    controller->joinRoom(QStringLiteral("again"), QStringLiteral("tok"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.types().contains(irceventtype::LoginRefused); }, 30000));
    // The server's error must mention the password, and its reason is carried over into the
    // LoginRefused event, which must be the last event posted.
    const auto error = std::find_if(log.events.cbegin(), log.events.cend(), [](const QVariantMap &e) {
        return e.value(keys::type) == irceventtype::Error;
    });
    ASSERT_NE(error, log.events.cend());
    EXPECT_TRUE(error->value(keys::reason).toString().contains(QStringLiteral("password")))
        << describe(*error);
    EXPECT_EQ(log.events.last(), (QVariantMap{{keys::type, irceventtype::LoginRefused},
                                              {keys::reason, error->value(keys::reason)}}));
    // A refusal is not reported as a lost connection and leaves no retry pending.
    EXPECT_FALSE(log.types().contains(irceventtype::ConnectionLost));
    EXPECT_FALSE(controller->isReconnectPending());
    QTest::qWait(400);
    EXPECT_FALSE(controller->isConnected()) << "the refused token is not tried again";

    // With the right password back, a new join logs in, and the logged-in observer joins the room.
    controller->setupServerIPAddress(QStringLiteral("127.0.0.1"), serverPort(), serverPassword());
    controller->joinRoom(QStringLiteral("again"), QStringLiteral("tok"));
    EXPECT_TRUE(waitForEvent({{keys::type, 2}, {keys::room, "again"}, {keys::source, 4204}}));
}

TEST_F(IRCWithNgircd, PropertyLinesAreRefusedWithoutHarm) {
    ASSERT_NO_FATAL_FAILURE(start(4205, "RE60_7705"));
    plain.send("JOIN #props");
    rooms = {{QStringLiteral("props"), QStringLiteral("tok")}};
    joinAll();
    // These send property lines the server does not know. The test checks that the server's
    // refusals raise no error event and that the connection still carries the next message.
    controller->setDisplayName();
    controller->setUserInfo();
    controller->setUserState();
    controller->setVersion();
    controller->setPicCacheID(QStringLiteral("abc"));
    controller->sendMessage(QStringLiteral("still here"), std::nullopt, QStringLiteral("props"));
    EXPECT_TRUE(plain.waitForSuffix(" PRIVMSG #props :still here"));
    EXPECT_TRUE(controller->isConnected());
    EXPECT_FALSE(log.types().contains(irceventtype::Error));
    EXPECT_FALSE(log.types().contains(irceventtype::ConnectionLost));
}

TEST_F(IRCWithNgircd, LineBreaksInARoomNameSendNoExtraMessage) {
    ASSERT_NO_FATAL_FAILURE(start(4206, "RE60_7706"));
    plain.send("JOIN #victim");
    rooms = {{QStringLiteral("victim"), QStringLiteral("tok")}};
    joinAll();
    // The room name holds CR LF and a second PRIVMSG; if the line break went through, the server
    // would read that PRIVMSG as a separate command.
    const QString evil = QStringLiteral("x\r\nPRIVMSG #victim :evil");
    controller->joinRoom(evil, QStringLiteral("k"));
    controller->sendMessage(QStringLiteral("hi"), std::nullopt, evil);
    controller->leaveRoom(evil);
    // Line breaks in the text of a private message are checked too.
    controller->sendMessage(QStringLiteral("hi\r\nPRIVMSG #victim :evil"), 7706, QString());
    // Lines reach the server in order, so once the plain client sees this marker, every earlier
    // line has already been handled.
    controller->sendMessage(QStringLiteral("marker"), std::nullopt, QStringLiteral("victim"));
    ASSERT_TRUE(plain.waitForSuffix(" PRIVMSG #victim :marker"));
    // A short extra wait to catch any line that arrives late.
    QTest::qWait(100);
    for (const QByteArray &line : plain.lines)
        EXPECT_FALSE(line.contains(" PRIVMSG #victim :evil")) << line.toStdString();
}

} // namespace
