// Calls in the program as it runs: the live subsystems make the call session and its peer listener at
// launch, the member logs in through the login window, and invitations come and go through the presence
// client to the fake presence server, with voice on the real voice engine. Bob, the one pal, is online
// at 127.0.0.3 with a peer listener there.

#include "LiveProgramFixture.h"
#include "support/EventWait.h"

#include "support/FreePortPair.h"
#include "support/TestPorts.h"
#include "videochat/VCDataServerController.h"
#include "videochat/VideoChatController.h"

#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>

namespace {

using Reply = FakeWebServer::Reply;

constexpr qint32 kBobID = 100;

class LiveCallTest : public LiveProgramFixture {
protected:
    void SetUp() override {
        LiveProgramFixture::SetUp();
        basePort = testports::freeBasePort(QHostAddress(QHostAddress::LocalHost));
        ASSERT_NE(basePort, 0);
        UserDefaults::standardUserDefaults().setInteger(basePort, QStringLiteral("basePort"));
        ASSERT_TRUE(bobsListener.listen(QHostAddress(QStringLiteral("127.0.0.3"))));
        const QByteArray bobsBasePort = QByteArray::number(bobsListener.serverPort() - 1);

        web.enqueue("/videochat9/authenticateUser.asp",
                    Reply::keyValue(
                        "authenticateUser.asp",
                        {"intReturnCode:0", "lngUserID:42", "uidSessionID:%7BAB-12%7D", "strLoginName:alice",
                         "strDisplayName:Alice", "strInternetIPAddress:203.0.113.5", "intPalGroupCount:1",
                         "lngPalGroupID1:5", "strPalGroupName1:Friends", "intPalCount:1", "lngPalUserID1:100",
                         "strPalDisplayName1:Bob", "lngParentPalGroupID1:5"}));
        presence.expect(presenceLogin(basePort), {"LGN\r\nintReturnValue:0\r\nstrDTSSessionID:D-1"});
        presence.expect("CHK\r\nintCount:1\r\nlID1:100",
                        {"CHK\r\nintReturnValue:0\r\nintUserCount:1\r\nlID1:100\r\niST1:101\r\n"
                         "sIP1:127.0.0.3\r\nlBP1:" +
                         bobsBasePort});
        presence.expect("GMT");

        launch();
        logIn();
        ASSERT_TRUE(mainWindowShown());
        ASSERT_TRUE(presence.waitUntilDone()) << presence.failures().join(QLatin1Char('\n')).toStdString();
        // The status check's answer has reached Bob.
        ASSERT_TRUE(QTest::qWaitFor(
            [] {
                const PalUserPtr bob = LoginSession::sharedInstance()->palForID(kBobID);
                return bob && bob->ipAddress() == QLatin1String("127.0.0.3");
            },
            kEventWaitMs));
        call = VideoChatController::sharedInstance();
        ASSERT_NE(call, nullptr) << "the program makes the call session at launch";
        ASSERT_NE(VCDataServerController::sharedInstance(), nullptr);
        EXPECT_EQ(VCDataServerController::sharedInstance()->listeningPort(), basePort + 1);
    }

    void TearDown() override {
        LiveProgramFixture::TearDown();
        EXPECT_EQ(VideoChatController::sharedInstance(), nullptr) << "the shutdown releases the call session";
        qunsetenv("ORVO_VOICE_LOCAL_IP");
    }

    // Bob invites us peer to peer to his call, with the voice port he opened for us.
    QByteArray invitationFromBob(quint16 voicePort) const {
        return "RRD\r\nstrData:VCI%3b100%3bBob%3b127.0.0.3%3b" +
               QByteArray::number(bobsListener.serverPort() - 1) + "%3b" + QByteArray::number(voicePort);
    }

    quint16 basePort = 0;
    QTcpServer bobsListener;
    VideoChatController *call = nullptr;
};

} // namespace

TEST_F(LiveCallTest, AnAutoAcceptedInvitationJoinsTheCallWithVoice) {
    UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("autoAcceptCalls alice"));
    const quint16 voicePort = freePortPair();
    ASSERT_NE(voicePort, 0);
    presence.expect("SRD\r\nlngAccountID:100\r\nstrData:RIN%3bYES%3b%3b42");
    presence.send(invitationFromBob(voicePort));
    ASSERT_TRUE(presence.waitUntilDone()) << presence.failures().join(QLatin1Char('\n')).toStdString();

    ASSERT_EQ(call->participantsCount(), 1);
    const VideoChatParticipantPtr bob = call->participants().first();
    EXPECT_EQ(bob->userID(), kBobID);
    EXPECT_TRUE(bob->isHosting()) << "the inviter hosts the call";
    EXPECT_EQ(bob->voicePort(), voicePort);
    EXPECT_GE(bob->voiceChannel(), 0) << "no voice channel to Bob on the voice engine";

    // The peer link reaches Bob's listener, and the call runs.
    ASSERT_TRUE(QTest::qWaitFor([this] { return bobsListener.hasPendingConnections(); }, kEventWaitMs));
    const std::unique_ptr<QTcpSocket> link(bobsListener.nextPendingConnection());
    EXPECT_TRUE(QTest::qWaitFor([this] { return call->isCallRunning(); }, kEventWaitMs));
}

TEST_F(LiveCallTest, AnInvitationThatNeedsAnAnswerIsNeitherDeclinedNorAccepted) {
    UserDefaults::standardUserDefaults().setBool(false, QStringLiteral("autoAcceptCalls alice"));
    presence.send(invitationFromBob(2022));
    // A protocol query sent after it is the first thing answered: nothing went out for the invitation.
    presence.expect("SRD\r\nlngAccountID:100\r\nstrData:VCP%3b42%3b1%3b203%2e0%2e113%2e5");
    presence.send("RRD\r\nstrData:VCP%3b100");
    ASSERT_TRUE(presence.waitUntilDone()) << presence.failures().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(call->participantsCount(), 0);
    EXPECT_FALSE(bobsListener.hasPendingConnections());
}

TEST_F(LiveCallTest, InvitingAPalFromTheMainWindowSendsTheInvitationWithTheVoicePort) {
    // The host's first voice port is 2020; an address of our own keeps it clear of other tests.
    qputenv("ORVO_VOICE_LOCAL_IP", "127.0.0.13");
    MainWindowController *main = MainWindowController::sharedInstance();
    const PalUserPtr bob = LoginSession::sharedInstance()->palForID(kBobID);
    ASSERT_TRUE(bob);
    DWKOutlineView *outline = main->palsListView();
    outline->selectRow(outline->rowForItem(main->palsDataSource()->indexForItem(bob)));
    main->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main->window()));
    ASSERT_TRUE(main->window()->makeFirstResponder(outline));

    QAction *invite = app->action(QStringLiteral("sendVideoChatInvitation:"));
    emit qobject_cast<QMenu *>(invite->parent())->aboutToShow();
    ASSERT_TRUE(invite->isEnabled()) << "an online pal selected in the outline can be invited";
    presence.expect("SRD\r\nlngAccountID:100\r\nstrData:VCI%3b42%3bAlice%3b203%2e0%2e113%2e5%3b" +
                    QByteArray::number(basePort) + "%3b2020");
    invite->trigger();
    ASSERT_TRUE(presence.waitUntilDone()) << presence.failures().join(QLatin1Char('\n')).toStdString();

    ASSERT_EQ(call->participantsCount(), 1);
    EXPECT_TRUE(call->isHosting());
    const VideoChatParticipantPtr guest = call->participants().first();
    EXPECT_EQ(guest->userID(), kBobID);
    EXPECT_EQ(guest->ipAddress(), QStringLiteral("127.0.0.3"));
    EXPECT_EQ(guest->voicePort(), 2020);
    EXPECT_GE(guest->voiceChannel(), 0) << "the voice channel to Bob opens before he answers";
    EXPECT_EQ(main->panelsTabView()->currentIndex(), main->videoChatTabIndex());
}
