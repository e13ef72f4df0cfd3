/*
 * Drives DTSController, the presence-server client, against a scripted fake server through the
 * DTSControllerTest fixture. The tests cover login with redirect, reconnection, the heartbeat,
 * pushes applied to the session (pal states, user status, server time, ratings, messages and
 * forced log-off), the relay of call invitations in both directions, and malformed input. Most
 * tests call logIn first. They then either script the lines the client must send with expect,
 * optionally with replies, or push messages with send and sendRaw. The client reacts on the event
 * loop, so results are awaited with waitFor or QTest::qWait before they are checked.
 */
#include "DTSTestFakes.h"
#include "support/EventWait.h"

#include "protocols/DTSNotifications.h"
#include "session/SessionNotifications.h"

#include <type_traits>

using namespace std::chrono_literals;

namespace {
// Polls the event loop until the condition holds or the timeout passes, so socket reads and queued
// signals are processed while waiting; returns whether the condition held.
bool waitFor(const std::function<bool()> &condition, int timeoutMs = kEventWaitMs) {
    return QTest::qWaitFor(condition, timeoutMs);
}
} // namespace

// Login, redirect and reconnection.

TEST_F(DTSControllerTest, LoginThenRedirectMovesToTheNamedPortAndReconnectReturnsToTheDefault) {
    // A second listener receives the client after the redirect. Two pals are added so the accepted
    // login is followed by a CHK listing them in the order they were added.
    FakePresenceServer moved;
    ASSERT_TRUE(moved.listen());
    addPal(7, QStringLiteral("Bob"));
    addPal(9, QStringLiteral("Carol"));
    record(QString::fromLatin1(kDTSLoginNotification));
    record(QString::fromLatin1(kNetworkingStateNotification));

    // The first login is answered with code 140 and a redirect port on the same host. The client
    // then logs in again at the moved server, whose reply carries the session ID and the address
    // the server sees.
    server.expect(loginLine(), {"LGN\r\nintReturnValue:140\r\nlngRedirectPort:" +
                                QByteArray::number(moved.port()) + "\r\nstrInternetIPAddress:198.51.100.7"});
    moved.expect(loginLine(), {"LGN\r\nintReturnValue:0\r\nstrDTSSessionID:D%2b1\r\nstrInternetIPAddress:"
                               "198.51.100.8"});
    moved.expect("CHK\r\nintCount:2\r\nlID1:7\r\nlID2:9");
    moved.expect("GMT");
    dts->connectToServer();
    ASSERT_TRUE(server.waitUntilDone());
    ASSERT_TRUE(moved.waitUntilDone());
    ASSERT_TRUE(waitFor([&] { return posted.contains(QString::fromLatin1(kDTSLoginNotification)); }));

    // The host stays the loopback address and only the port changes to the moved server's.
    EXPECT_EQ(dts->hostString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dts->portNumber(), moved.port());
    // The session ID arrives form-encoded and is stored decoded, with %2b becoming '+'. The local
    // address is the socket's own, not one taken from the reply.
    EXPECT_EQ(session->dtsSessionID(), QStringLiteral("D+1"));
    EXPECT_EQ(session->realIPAddress(), QStringLiteral("198.51.100.8"));
    EXPECT_EQ(session->localIPAddress(), QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(dts->connected());
    EXPECT_GE(posted.count(QString::fromLatin1(kNetworkingStateNotification)), 2);

    server.expect(loginLine());
    // reconnect returns to the default port rather than the redirect port, giving the first server
    // its second connection.
    dts->reconnect();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(dts->portNumber(), server.port());
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST_F(DTSControllerTest, RefusedLoginClosesTheConnectionAndKeepsThePort) {
    const struct {
        const char *name;
        QByteArray reply;
    } cases[] = {
        {"no return value", "LGN\r\nstrDTSSessionID:X"},
        {"error code", "LGN\r\nintReturnValue:3"},
        {"redirect without address", "LGN\r\nintReturnValue:140\r\nlngRedirectPort:1"},
        {"redirect to no port",
         "LGN\r\nintReturnValue:140\r\nlngRedirectPort:70000\r\nstrInternetIPAddress:1.2.3.4"},
    };
    // Each row is a login reply the client must refuse: no return value, a failure code, a
    // redirect without an address, and a redirect port above 65535. In every row the connection is
    // closed and the port stays the default.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.expect(loginLine(), {c.reply});
        dts->connectToServer();
        ASSERT_TRUE(server.waitUntilDone());
        EXPECT_TRUE(server.waitForDisconnect());
        EXPECT_EQ(dts->portNumber(), server.port());
        EXPECT_FALSE(dts->connected());
    }
    // Only the first row carries a session ID, and it is stored although that login failed; no
    // later row replaces it.
    EXPECT_EQ(session->dtsSessionID(), QStringLiteral("X")) << "stored whatever the code";
}

TEST_F(DTSControllerTest, LostConnectionIsRetriedOnlyWhileTheSessionRuns) {
    logIn();
    server.expect(loginLine());
    // While the session runs, a dropped connection is followed by a fresh login on a second
    // connection.
    server.disconnectClient();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(server.connectionCount(), 2);

    session->setLoginState(LoginSession::Authenticating);
    server.disconnectClient();
    ASSERT_TRUE(waitFor([&] { return !dts->connected(); }));
    // Gives a retry time to happen before checking that none did, once the session is back in
    // Authenticating.
    QTest::qWait(150);
    EXPECT_FALSE(dts->isReconnectPending());
    EXPECT_EQ(server.connectionCount(), 2);
}

// Heartbeat.

TEST_F(DTSControllerTest, SilentServerIsLeftOnTheThirdTick) {
    logIn();
    server.expect("HBT");
    server.expect("HBT");
    // Each tick sends HBT, and with the server silent it stays unanswered. The third tick, with
    // two unanswered, drops the connection and logs in again, which resets the count.
    dts->idleTimer();
    dts->idleTimer();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(dts->unansweredHeartbeats(), 2);

    server.expect(loginLine());
    dts->idleTimer();
    ASSERT_TRUE(server.waitUntilDone());
    EXPECT_EQ(server.connectionCount(), 2);
    EXPECT_EQ(dts->unansweredHeartbeats(), 0);
}

TEST_F(DTSControllerTest, AnsweredHeartbeatsAskForServerTimeEveryFifthTick) {
    logIn();
    for (int tick = 1; tick <= 10; ++tick) {
        // A reply in lower case counts as well, whatever its return value.
        server.expect("HBT", {tick % 2 ? QByteArray("hbt\r\nintReturnValue:0") : QByteArray("HBT")});
        // Every fifth tick also asks for the server time after the heartbeat. Every heartbeat is
        // answered, so ten ticks never reach the reconnect.
        if (tick % 5 == 0) server.expect("GMT");
        dts->idleTimer();
        ASSERT_TRUE(server.waitUntilDone());
        // Waiting for the count to return to zero makes sure the reply was read before the next
        // tick sends again.
        ASSERT_TRUE(waitFor([&] { return dts->unansweredHeartbeats() == 0; }));
    }
    EXPECT_EQ(server.connectionCount(), 1);
}

// Pushes applied to the session.

TEST_F(DTSControllerTest, PalStatesFromTheCheckReplyChangeSilentlyAndFromUpdatesWithNotifications) {
    PalUserPtr bob = addPal(7, QStringLiteral("Bob"));
    PalUserPtr carol = addPal(9, QStringLiteral("Carol"));
    // Carol is set to 'e' before login, so the check reply that gives her no state visibly turns
    // her to 'b'.
    session->updatePalState(carol, 'e', false);
    logIn({"CHK\r\nintCount:2\r\nlID1:7\r\nlID2:9", "GMT"});
    record(QString::fromLatin1(kWillChangePalsNotification));
    record(QString::fromLatin1(kDidChangePalsNotification));

    // Numbered fields beyond the count are dropped; the rest applies.
    server.send(
        "CHK\r\nintReturnValue:0\r\nintUserCount:2\r\nlID1:7\r\nsIP1:1.2.3.4\r\nsLIP1:10.0.0.2\r\nlBP1:"
        "2100\r\niST1:101\r\nlID2:9\r\nlID1000000:5\r\nIST1000000:101");
    // The check reply applies all its states under one pair of pal notifications and produces no
    // per-pal events, unlike the PSU pushes below. State 101 gives 'e'.
    ASSERT_TRUE(waitFor([&] { return posted.size() == 2; }));
    EXPECT_EQ(posted, (QStringList{QStringLiteral("willChangePalsNotification"),
                                   QStringLiteral("didChangePalsNotification")}));
    EXPECT_EQ(bob->onlineState(), 'e');
    EXPECT_EQ(bob->ipAddress(), QStringLiteral("1.2.3.4"));
    EXPECT_EQ(bob->localIPAddress(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(bob->basePort(), 2100);
    EXPECT_EQ(carol->onlineState(), 'b') << "no state means offline";
    EXPECT_TRUE(palEvents.events.isEmpty());

    // A failed check changes nothing.
    server.send("CHK\r\nintUserCount:1\r\nlID1:7\r\niST1:98");
    // An update push posts its own pair of notifications and a pal event. State 102 gives 'f',
    // reported as away.
    server.send("PSU\r\nlID:7\r\nsIP:5.6.7.8\r\nlBP:2200\r\niST:102");
    ASSERT_TRUE(waitFor([&] { return posted.size() == 4; }));
    EXPECT_EQ(bob->onlineState(), 'f');
    EXPECT_EQ(bob->basePort(), 2200);
    EXPECT_EQ(palEvents.events, QStringList{QStringLiteral("away Bob")});

    server.send("PSU\r\nlID:9\r\niST:101");
    server.send("PSU\r\nlID:1234\r\niST:101"); // no pal: nothing
    ASSERT_TRUE(waitFor([&] { return palEvents.events.size() == 2; }));
    // Gives the push for the unknown user time to arrive, so the six posts counted below also show
    // that it posted nothing.
    QTest::qWait(50);
    EXPECT_EQ(palEvents.events.last(), QStringLiteral("online Carol"));
    EXPECT_EQ(posted.size(), 6);
}

TEST_F(DTSControllerTest, NoPalsMeansNoCheck) {
    // With no pals the login is followed by GMT alone.
    logIn({"GMT"}); // the script fails on a CHK
}

TEST_F(DTSControllerTest, StatusReplyFillsTheCacheAndIsPosted) {
    logIn();
    record(QString::fromLatin1(kCheckUserNotification));
    // A reply with return value 1 is ignored. The successful reply is posted under readable keys,
    // with the base port and status read as numbers, and stored in the presence cache.
    server.send("COS\r\nintReturnValue:1\r\nlngAccountID:77");
    server.send(
        "COS\r\nintReturnValue:0\r\nlngAccountID:77\r\nstrInternetIPAddress:1.2.3.4\r\nstrLocalIP:10.0.0.9"
        "\r\nlngBasePort:2300\r\nintStatus:102");
    ASSERT_TRUE(waitFor([&] { return !posted.isEmpty(); }));
    const QVariantMap expected{{QStringLiteral("userID"), 77},
                               {QStringLiteral("ipAddress"), QStringLiteral("1.2.3.4")},
                               {QStringLiteral("localIPAddress"), QStringLiteral("10.0.0.9")},
                               {QStringLiteral("basePort"), 2300},
                               {QStringLiteral("state"), 102}};
    EXPECT_EQ(lastUserInfo, expected);
    EXPECT_EQ(posted.size(), 1) << "a failed reply posts nothing";
    const auto cached = presenceCache.objectForUserID(77);
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->value(QStringLiteral("ipAddress")), QStringLiteral("1.2.3.4"));
}

TEST_F(DTSControllerTest, ServerTimeSetsTheClockOffset) {
    logIn();
    const QDateTime serverTime(QDate(2008, 1, 2), QTime(10, 11, 12), Qt::UTC);
    // Setting a value of 1 first gives waitFor a change to watch for.
    session->setGMTDelta(1);
    // The unknown line is skipped and the field name is matched regardless of case. gmtDelta is
    // the number of seconds from now to the server time, so the expectation is computed the same
    // way and allowed two seconds of drift.
    server.send("GMT\r\nfoo\r\nDTESYSTEMDATETIME:01/02/2008 10:11:12");
    ASSERT_TRUE(waitFor([&] { return session->gmtDelta() != 1; }));
    const qint64 expected = QDateTime::currentDateTimeUtc().secsTo(serverTime);
    EXPECT_NEAR(double(session->gmtDelta()), double(expected), 2.0);

    session->setGMTDelta(1);
    // An impossible month and day leave the delta unchanged.
    server.send("GMT\r\ndteSystemDateTime:13/45/2008 10:11:12");
    server.send("HBT"); // a marker: the bad time was handled before it
    QTest::qWait(100);
    EXPECT_EQ(session->gmtDelta(), 1);
}

TEST_F(DTSControllerTest, RatingsUpdateTheProfileAndPlayTheSoundOnlyWhenPositiveRatingsRise) {
    logIn();
    record(QString::fromLatin1(kRatingsHaveChangedNotification));
    session->profile()->insert(QStringLiteral("positiveRating"), 3);
    // The first push leaves the positive rating at 3, so no sound plays. The overall rating and
    // level are posted, but the negative rating is not stored in the profile.
    server.send(
        "URU\r\nlngOverallRating:50\r\nlngDailyPosRating:3\r\nintRatingLevel:7\r\nlngDailyNegRating:2");
    ASSERT_TRUE(waitFor([&] { return posted.size() == 1; }));
    EXPECT_TRUE(facade.sounds.isEmpty());
    EXPECT_EQ(lastUserInfo.value(QStringLiteral("overallRating")), 50);
    EXPECT_EQ(lastUserInfo.value(QStringLiteral("ratingLevel")), 7);
    EXPECT_FALSE(session->profile()->contains(QStringLiteral("negativeRating")));

    // Raising the positive rating from 3 to 4 plays the sound once and stores the new value.
    server.send("URU\r\nlngDailyPosRating:4");
    ASSERT_TRUE(waitFor([&] { return posted.size() == 2; }));
    EXPECT_EQ(facade.sounds, QStringList{QStringLiteral("positiveRatingSound")});
    EXPECT_EQ(session->profile()->value(QStringLiteral("positiveRating")), 4);

    // RLV sets both daily ratings in the profile to zero.
    server.send("RLV");
    ASSERT_TRUE(waitFor([&] { return posted.size() == 3; }));
    EXPECT_EQ(session->profile()->value(QStringLiteral("positiveRating")), 0);
    EXPECT_EQ(session->profile()->value(QStringLiteral("negativeRating")), 0);
}

TEST_F(DTSControllerTest, MessageAndProfilePushesCallTheirServices) {
    logIn();
    server.send("NMS\r\nwhatever:1");
    // NMS leads to one fetch of the message list. Each PUP leads to a profile fetch, even one with
    // no fields. Of the repeated picture IDs only the last reaches the community service, decoded.
    server.send("PUP\r\nstrPicCacheID:p1\r\nstrPicCacheID:p%2b2\r\nstrTextCacheID:t");
    server.send("PUP");
    ASSERT_TRUE(waitFor([&] { return web.profileFetches.size() == 2; }));
    EXPECT_EQ(web.qmLists, 1);
    EXPECT_EQ(community.picCacheIDs, QStringList{QStringLiteral("p+2")});
    EXPECT_EQ(web.profileFetches.first(), QStringLiteral("42 111 [||]"));
}

TEST_F(DTSControllerTest, ForcedLogoffEndsTheSessionAndReadsNothingMoreFromTheSocket) {
    const struct {
        const char *name;
        QByteArray message;
        QString text;
    } cases[] = {
        {"default text", "FLF",
         QStringLiteral(
             "You have been logged off the Orvo VideoChat system.  Your account has been logged in from "
             "somewhere else.")},
        {"lower case with a doubly encoded message", "alf\r\nstrMessage:first\r\nstrMessage:Bye%2521+now",
         QStringLiteral("Bye! now")},
        // A note made to fill the screen comes as one a box can show whole.
        {"ten thousand lines and a pile of marks",
         "FLF\r\nstrMessage:Bye%E2%80%AE%07" + QByteArray("%CC%81").repeated(5000) +
             QByteArray("%0A").repeated(10000) + "x",
         QStringLiteral("Bye") + QString(30, QChar(0x0301)) + QString(39, QLatin1Char('\n')) +
             QStringLiteral("…")},
    };
    // Bob is a pal with a state, so the PSU behind the log-off would turn him 'e' if it were read.
    PalUserPtr bob = addPal(7, QStringLiteral("Bob"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        windows.alerts.clear();
        // A forced log-off disposes the shared instance, so every row after the first needs a new
        // client.
        if (!DTSController::sharedInstance()) dts = makeClient();
        logIn({"CHK\r\nintCount:1\r\nlID1:7", "GMT"});
        const int ended = facade.ended;
        // A state push arrives in the same delivery, after the log-off.
        server.sendRaw(c.message + "<ET>PSU\r\nlID:7\r\niST:101<ET>");
        ASSERT_TRUE(waitFor([&] { return facade.ended == ended + 1; }));
        QTest::qWait(50);
        EXPECT_EQ(DTSController::sharedInstance(), nullptr);
        // Bob still at 'b' shows that the push behind the log-off was never applied.
        EXPECT_EQ(bob->onlineState(), 'b');
        // The alert joins a fixed title and the message. The message is the default text when none
        // is given; otherwise it is the last strMessage, decoded twice with '+' read as a space,
        // or a shortened form of an oversized note.
        EXPECT_EQ(windows.alerts, QStringList{QStringLiteral("You have been logged off | ") + c.text});
        EXPECT_TRUE(server.waitForDisconnect());
    }
}

// Relay of call invitations.

TEST_F(DTSControllerTest, OutgoingInvitationsAndAnswersAreRelayedByteExact) {
    logIn();
    // Each relay line names the target account and a form-encoded payload. The payload holds the
    // message type, the own user ID 42 and display name, then an address and ports, or for an
    // answer YES or NO and the user ID.
    server.expect("SRD\r\nlngAccountID:7\r\nstrData:VCI%3b42%3bAlice%3a+A%3b203%2e0%2e113%2e5%3b2000%3b2022");
    server.expect("SRD\r\nlngAccountID:8\r\nstrData:VCS%3b42%3bAlice%3a+A%3bnode%2eexample%3b5070");
    server.expect("SRD\r\nlngAccountID:9\r\nstrData:RIN%3bNO%3b%3b42");
    server.expect("SRD\r\nlngAccountID:10\r\nstrData:VCP%3b42%3b1%3b203%2e0%2e113%2e5");
    dts->sendInvitation(7, QStringLiteral("Bob"), 2022);
    dts->sendHostedVideochatInvitation(8, QStringLiteral("Dan"), QStringLiteral("node.example"), 5070);
    dts->sendDeclineInvitation(std::make_shared<CallParticipant>(9, QStringLiteral("Eve"), QString(), 0,
                                                                 QString(), false, true, false));
    server.send("RRD\r\nstrData:vcp%3b10");               // a protocol query is answered
    server.send("RRD\r\nstrData:VCP%3b10%3b1%3b1.1.1.1"); // an answer is not
    ASSERT_TRUE(server.waitUntilDone());
    QTest::qWait(50);
    // Only the two invitations sent are recorded. The decline and both relayed messages add none.
    EXPECT_EQ(invitations.count(), 2);
}

TEST_F(DTSControllerTest, AnswersToOurInvitationsReachTheCall) {
    logIn();
    // Builds a participant with the given ID, address, port and optional conference node link.
    const auto onNode = [](qint32 id, const QString &address, quint16 port, std::shared_ptr<QObject> link) {
        auto p = std::make_shared<CallParticipant>(id, QStringLiteral("p"), address, port, QString(), false,
                                                   false, true);
        p->setConferenceNodeController(std::move(link));
        return p;
    };
    const auto node = std::make_shared<QObject>();
    // Bob is the participant at index 2, still at the placeholder address he was invited with, and
    // the participant with ID 5 carries the node link the call uses.
    call.list = {onNode(0, QStringLiteral("x"), 1, nullptr), onNode(5, QStringLiteral("node.a"), 5070, node),
                 onNode(7, QStringLiteral("pending"), 1, nullptr)};
    server.expect("SRD\r\nlngAccountID:7\r\nstrData:VCS%3b42%3bAlice%3a+A%3bpending%3b1");
    server.expect("SRD\r\nlngAccountID:8\r\nstrData:VCI%3b42%3bAlice%3a+A%3b203%2e0%2e113%2e5%3b2000%3b2020");
    dts->sendHostedVideochatInvitation(7, QStringLiteral("Bob"), QStringLiteral("pending"), 1);
    dts->sendInvitation(8, QStringLiteral("Carol"), 2020);
    ASSERT_TRUE(server.waitUntilDone());

    // Answers are matched regardless of case. A YES for Bob plays the join sound and a NO for
    // Carol removes her; each gets an admin message.
    server.send("RRD\r\nstrData:rin%3byes%3b%3b7");
    server.send("RRD\r\nstrData:RIN%3bNO%3b%3b8");
    server.send("RRD\r\nstrData:RIN%3bYES%3b%3b99"); // never invited: ignored
    ASSERT_TRUE(waitFor([&] { return call.adminMessages.size() == 2; }));
    QTest::qWait(50);
    EXPECT_EQ(call.adminMessages, (QStringList{QStringLiteral("Bob has accepted your invitation."),
                                               QStringLiteral("Carol has declined your invitation.")}));
    EXPECT_EQ(facade.sounds, QStringList{QStringLiteral("enterVideoChat2Sound")});
    EXPECT_EQ(call.removed, QList<qint64>{8});
    // The accepted guest joins the node the call already uses.
    EXPECT_EQ(call.list[2]->conferenceNodeController(), node);
    EXPECT_EQ(call.list[2]->ipAddress(), QStringLiteral("node.a"));
    EXPECT_EQ(call.list[2]->basePort(), 5070);
}

// The first SRD reply, code 0, is a success. The second, a failure code, is blamed on Bob's
// invitation just sent, so he is removed and the call is told.
TEST_F(DTSControllerTest, FailedRelayIsBlamedOnlyOnAnInvitationJustSent) {
    logIn();
    server.expect("SRD\r\nlngAccountID:7\r\nstrData:VCI%3b42%3bAlice%3a+A%3b203%2e0%2e113%2e5%3b2000%3b2020",
                  {"SRD\r\nintReturnCode:0", "SRD\r\nintReturnCode:5"});
    dts->sendInvitation(7, QStringLiteral("Bob"), 2020);
    ASSERT_TRUE(server.waitUntilDone());
    ASSERT_TRUE(waitFor([&] { return call.removed.size() == 1; }));
    EXPECT_EQ(call.adminMessages,
              QStringList{QStringLiteral("Bob was not available to receive your invitation.")});
    EXPECT_EQ(call.removed, QList<qint64>{7});

    // A decline that could not be delivered removes nobody.
    server.expect("SRD\r\nlngAccountID:9\r\nstrData:RIN%3bNO%3b%3b42", {"SRD\r\nintReturnCode:5"});
    dts->sendDeclineInvitation(std::make_shared<CallParticipant>(9, QStringLiteral("Eve"), QString(), 0,
                                                                 QString(), false, true, false));
    ASSERT_TRUE(server.waitUntilDone());
    // Waits long enough for a wrong removal to show up before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(call.removed.size(), 1);
}

TEST_F(DTSControllerTest, IncomingInvitationIsDeclinedAcceptedOrPrompted) {
    // AcceptRefused: taken by the rules and auto-accepted, but the call no longer admits it.
    enum Outcome { Declined, Accepted, AcceptRefused, Prompted };
    // Each row sets the own state, the refuse list, the pals-only rule, whether the call can add
    // and admit someone, and auto-accept, then pushes an invitation. The rows fix the order of the
    // checks: own states 1 and 3 decline before the refuse list is read, then come refused
    // senders, strangers under pals-only, the own name matched without case, the own ID, and a
    // call that cannot add. Auto-accept applies only to a pal at the pal's own address; anyone
    // else is prompted.
    const struct {
        const char *name;
        QByteArray payload; // form-encoded, as strData carries it
        int ownState;
        bool refused;
        bool onlyPals;
        bool canAdd;
        bool admit;
        bool autoAccept;
        Outcome outcome;
        bool promptBusy = false; // the prompt shows another caller
    } cases[] = {
        {"prompt", "VCI%3b7%3bBob%3a+B%3b1.2.3.4%3b2000%3b2022", 0, false, false, true, true, false,
         Prompted},
        {"away", "VCI%3b7%3bBob%3b1.2.3.4%3b2000%3b2022", 1, false, false, true, true, true, Declined},
        {"do not disturb before the refuse list", "VCI%3b7%3bBob%3b1.2.3.4%3b2000", 3, true, false, true,
         true, false, Declined},
        {"refused sender", "VCI%3b7%3bBob%3b1.2.3.4%3b2000", 0, true, false, true, true, true, Declined},
        {"stranger while only pals may call", "VCI%3b8%3bZed%3b1.2.3.4%3b2000", 0, false, true, true, true,
         false, Declined},
        {"pal while only pals may call", "VCI%3b7%3bBob%3b1.2.3.4%3b2000", 0, false, true, true, true, false,
         Prompted},
        {"own login name", "VCI%3b8%3balice%3b1.2.3.4%3b2000", 0, false, false, true, true, false, Declined},
        {"own user ID", "VCI%3b42%3bSomeone%3b1.2.3.4%3b2000", 0, false, false, true, true, false, Declined},
        {"call in progress", "VCI%3b7%3bBob%3b1.2.3.4%3b2000", 0, false, false, false, true, true, Declined},
        {"auto-accept from the pal's address", "vci%3b7%3bBob%3b1.2.3.4%3b2000%3b2022", 0, false, false, true,
         true, true, Accepted},
        {"auto-accept refused by the call", "VCI%3b7%3bBob%3b1.2.3.4%3b2000%3b2022", 0, false, false, true,
         false, true, AcceptRefused},
        {"claimed pal from another address", "VCI%3b7%3bBob%3b6.6.6.6%3b2000%3b2022", 0, false, false, true,
         true, true, Prompted},
        {"auto-accept of a stranger", "VCI%3b8%3bZed%3b1.2.3.4%3b2000", 0, false, false, true, true, true,
         Prompted},
        {"relayed invitation", "VCS%3b7%3bBob%3bnode.example%3b5070", 0, false, false, true, true, true,
         Prompted},
        {"second invitation while the prompt shows", "VCI%3b7%3bBob%3b1.2.3.4%3b2000", 0, false, false, true,
         true, false, Declined, true},
    };
    addPal(7, QStringLiteral("Bob"), QStringLiteral("1.2.3.4"));
    logIn({"CHK\r\nintCount:1\r\nlID1:7", "GMT"});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        session->setOnlineState(c.ownState);
        session->setRefusedUsers(std::make_shared<RecordList>());
        if (c.refused) session->refusedUsers()->append({{QStringLiteral("userID"), 7}});
        session->setOnlyVCFromPals(c.onlyPals);
        call.canAdd = c.canAdd;
        call.admit = c.admit;
        call.list.clear();
        call.links.clear();
        call.hostVoicePorts.clear();
        setAutoAccept(c.autoAccept);
        prompt.shown = 0;
        prompt.participant.reset();
        prompt.busy = c.promptBusy;
        facade.sounds.clear();

        // The sender ID is the second '%'-separated piece without its two-character escape: for
        // VCI%3b7%3bBob, "3b7" gives "7".
        const QByteArray sender = c.payload.split('%').at(1).mid(2);
        // A refused auto-accept still answers NO, just as a decline does.
        if (c.outcome == Declined || c.outcome == AcceptRefused)
            server.expect("SRD\r\nlngAccountID:" + sender + "\r\nstrData:RIN%3bNO%3b%3b42");
        if (c.outcome == Accepted)
            server.expect("SRD\r\nlngAccountID:" + sender + "\r\nstrData:RIN%3bYES%3b%3b42");
        server.send("RRD\r\nstrData:" + c.payload);
        if (c.outcome == Prompted) {
            ASSERT_TRUE(waitFor([&] { return prompt.shown == 1; }));
        }
        ASSERT_TRUE(server.waitUntilDone());
        QTest::qWait(30);

        EXPECT_EQ(prompt.shown, c.outcome == Prompted ? 1 : 0);
        // The invitation sound plays for every outcome but a decline, including an accepted
        // invitation the call then refuses.
        EXPECT_EQ(facade.sounds.contains(QStringLiteral("invitationSound")), c.outcome != Declined);
        EXPECT_EQ(call.links.size(), c.outcome == Accepted ? 1 : 0);
        if (c.outcome == Accepted) {
            // An accepted direct invitation opens a data link to the sender's address and base
            // port and passes its voice port to the call.
            EXPECT_EQ(call.links, QStringList{QStringLiteral("data 1.2.3.4:2000")});
            EXPECT_EQ(call.hostVoicePorts, QList<quint16>{2022});
        }
        if (c.outcome == Prompted) {
            ASSERT_TRUE(prompt.participant);
            EXPECT_TRUE(prompt.participant->isHosting());
            // An invitation taken to the prompt is marked as hosting; VCS marks it as using a
            // conference node and VCI does not.
            EXPECT_EQ(prompt.participant->usingConfNode(), c.payload.startsWith("VCS"));
        }
    }
}

TEST_F(DTSControllerTest, APalsInvitationIsAutoAcceptedOnTheServersWordOfItsSender) {
    // A relayed invitation names the node's address, never the pal's: only the server can vouch for it.
    const struct {
        const char *name;
        QByteArray delivery;
        const char *link; // the link opened on acceptance; none when prompted
    } cases[] = {
        {"relayed, from the pal", "RRD\r\nlngAccountID:7\r\nstrData:VCS%3b7%3bBob%3b127.0.0.1%3b5070",
         "node 127.0.0.1:5070"},
        {"relayed, claimed by another", "RRD\r\nlngAccountID:8\r\nstrData:VCS%3b7%3bBob%3b127.0.0.1%3b5070",
         nullptr},
        {"from the pal's address, claimed by another",
         "RRD\r\nlngAccountID:8\r\nstrData:VCI%3b7%3bBob%3b1.2.3.4%3b2000%3b2022", nullptr},
    };
    addPal(7, QStringLiteral("Bob"), QStringLiteral("1.2.3.4"));
    logIn({"CHK\r\nintCount:1\r\nlID1:7", "GMT"});
    setAutoAccept(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        call.list.clear();
        call.links.clear();
        prompt.shown = 0;
        // Only accepted rows script an answer, and that answer goes to the pal's account.
        if (c.link) server.expect("SRD\r\nlngAccountID:7\r\nstrData:RIN%3bYES%3b%3b42");
        server.send(c.delivery);
        if (!c.link) {
            ASSERT_TRUE(waitFor([&] { return prompt.shown == 1; }));
        }
        ASSERT_TRUE(server.waitUntilDone());
        QTest::qWait(30);
        EXPECT_EQ(call.links, c.link ? QStringList{QString::fromLatin1(c.link)} : QStringList());
    }
}

TEST_F(DTSControllerTest, AcceptingFromThePromptOpensTheRightLink) {
    logIn();
    // The direct invitation carries a voice port and the relayed one uses a conference node, so
    // each path opens its own kind of link.
    auto direct = std::make_shared<CallParticipant>(7, QStringLiteral("Bob"), QStringLiteral("1.2.3.4"), 2000,
                                                    QString(), false, true, false);
    direct->setVoicePort(2024);
    auto relayed = std::make_shared<CallParticipant>(8, QStringLiteral("Dan"), QStringLiteral("node.example"),
                                                     5070, QString(), false, true, true);
    server.expect("SRD\r\nlngAccountID:7\r\nstrData:RIN%3bYES%3b%3b42");
    server.expect("SRD\r\nlngAccountID:8\r\nstrData:RIN%3bYES%3b%3b42");
    dts->sendAcceptInvitation(direct);
    dts->sendAcceptInvitation(relayed);
    ASSERT_TRUE(server.waitUntilDone());
    // The direct acceptance opens a data link and hands its voice port to the call. The relayed
    // one opens a node link and adds no voice port.
    EXPECT_EQ(call.links,
              (QStringList{QStringLiteral("data 1.2.3.4:2000"), QStringLiteral("node node.example:5070")}));
    EXPECT_EQ(call.hostVoicePorts, QList<quint16>{2024});
}

TEST_F(DTSControllerTest, InvitationPayloadsAreReadFieldByField) {
    logIn();
    setAutoAccept(false);
    // With auto-accept off, every well-formed invitation reaches the prompt, where the parsed
    // participant can be inspected.
    const struct {
        const char *name;
        QByteArray payload;
        QString nameRead;
        quint16 basePort;
        // A missing sixth field gives voice port 0. A base port of 67536 keeps its low 16 bits
        // (67536 - 65536 = 2000). A 0x prefix is read as hex (0x7e6 = 2022). A name that is not
        // valid UTF-8 is read as Windows-1252.
        quint16 voicePort;
    } cases[] = {
        {"five fields leave the voice port at 0", "VCI%3b7%3bBob%3b1.2.3.4%3b2000", QStringLiteral("Bob"),
         2000, 0},
        {"base port keeps its low 16 bits", "VCI%3b7%3bBob%3b1.2.3.4%3b67536%3b2022", QStringLiteral("Bob"),
         2000, 2022},
        {"hexadecimal voice port", "VCI%3b7%3bJos%c3%a9%3b1.2.3.4%3b2000%3b0x7e6", QString::fromUtf8("José"),
         2000, 2022},
        {"Windows-1252 name", "VCI%3b7%3bJos%e9%3b1.2.3.4%3b2000", QString::fromUtf8("José"), 2000, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        prompt.participant.reset();
        server.send("RRD\r\nstrData:" + c.payload);
        ASSERT_TRUE(waitFor([&] { return prompt.participant != nullptr; }));
        EXPECT_EQ(prompt.participant->name(), c.nameRead);
        EXPECT_EQ(prompt.participant->basePort(), c.basePort);
        EXPECT_EQ(prompt.participant->voicePort(), c.voicePort);
    }
}

// Malformed input.

TEST_F(DTSControllerTest, BadMessagesAreDroppedAndTheStreamStaysInStep) {
    // Each bad message must be dropped without losing the <ET> framing: too few fields, an unknown
    // command, a non-UTF-8 value, and a fieldless RRD followed in the same delivery by a CHK whose
    // count is not a number.
    PalUserPtr bob = addPal(7, QStringLiteral("Bob"));
    logIn({"CHK\r\nintCount:1\r\nlID1:7", "GMT"});
    const QByteArray good = "PSU\r\nlID:7\r\niST:101<ET>";
    server.sendRaw("RRD\r\nstrData:VCI%3b7%3bBob<ET>"); // too few fields
    server.sendRaw("XYZ\r\na:b<ET>");                   // unknown command
    server.sendRaw("PSU\r\nlID:7\r\niST:\xff\xfe"
                   "102<ET>"); // not UTF-8
    server.sendRaw(
        "RRD\r\nnothing<ET>CHK\r\nintReturnValue:0\r\nintUserCount:nonsense\r\nlID1:7\r\niST1:102<ET>");
    // The good push then arrives in three pieces, the last being the final two bytes of its
    // terminator.
    server.sendRaw(good.left(10));
    QTest::qWait(50);
    // Still 'b' here also shows that the CHK with a bad count applied nothing to Bob.
    EXPECT_EQ(bob->onlineState(), 'b');
    server.sendRaw(good.mid(10, good.size() - 12));
    QTest::qWait(50);
    EXPECT_EQ(bob->onlineState(), 'b') << "waits for the whole terminator";
    server.sendRaw(good.right(2));
    ASSERT_TRUE(waitFor([&] { return bob->onlineState() == 'e'; }));
    EXPECT_TRUE(dts->connected());
}

TEST_F(DTSControllerTest, ValueEndsAtAFurtherColon) {
    PalUserPtr bob = addPal(7, QStringLiteral("Bob"));
    logIn({"CHK\r\nintCount:1\r\nlID1:7", "GMT"});
    // A line without a colon is skipped, and a value ends at its next colon, so the port after the
    // address is dropped.
    server.send("PSU\r\nnocolon\r\nlID:7\r\nsIP:1.2.3.4:999\r\niST:101");
    ASSERT_TRUE(waitFor([&] { return bob->onlineState() == 'e'; }));
    EXPECT_EQ(bob->ipAddress(), QStringLiteral("1.2.3.4"));
}

TEST_F(DTSControllerTest, OperationsOnTheStateLetters) {
    const struct {
        int code;
        bool visible;
        bool firewall;
    } cases[] = {{'a', true, false}, {'b', false, false}, {'d', false, false}, {'e', true, true},
                 {'f', true, true},  {'g', false, true},  {'i', true, true},   {200, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(DTSController::isVisibleOnlineState(c.code), c.visible);
        EXPECT_EQ(DTSController::isFirewallOnlineState(c.code), c.firewall);
    }
}

TEST_F(DTSControllerTest, StateChangeCarriesTheOwnLetterAndLocalAddress) {
    logIn();
    session->setOnlineState(1);
    // Own state 1 goes out as 102 with the form-encoded local address. A failure code in the CNG
    // reply does not stop the COS that follows.
    server.expect("CNG\r\nintOnlineState:102\r\nstrLocalIP:127%2e0%2e0%2e1", {"CNG\r\nintReturnValue:4"});
    server.expect("COS\r\nlngAccountID:-5\r\n");
    dts->sendStateChange();
    // A negative user ID is sent as it is, without any check.
    dts->sendCheckUser(-5);
    ASSERT_TRUE(server.waitUntilDone());
}

// The collaborators it cannot work without are references: a client made without them does not compile.
static_assert(!std::is_default_constructible_v<DTSController::Collaborators>);

TEST(DTSControllerInstanceTest, DisposeClearsTheSharedInstanceAndCallsOnNothingAreSafe) {
    EXPECT_EQ(DTSController::sharedInstance(), nullptr);
    LoginSession session;
    RecordingSession facade;
    RecordingWeb web;
    RecordingWindows windows;
    COSCache presenceCache;
    InviteCache invitations;
    // Building the client registers it as the shared instance. Designated initializers name each
    // required collaborator.
    auto *dts = new DTSController({.session = session,
                                   .facade = facade,
                                   .webService = web,
                                   .windows = windows,
                                   .presenceCache = presenceCache,
                                   .invitations = invitations},
                                  QStringLiteral("127.0.0.1"), 1);
    EXPECT_EQ(DTSController::sharedInstance(), dts);
    EXPECT_FALSE(dts->connected());
    dts->sendHeartbeat(); // dropped while unconnected, still counted
    EXPECT_EQ(dts->unansweredHeartbeats(), 1);
    DTSController::dispose();
    EXPECT_EQ(DTSController::sharedInstance(), nullptr);
    // A second dispose with no shared instance left is expected to return without effect.
    DTSController::dispose();
}
