/*
 * Tests the process-wide CallServices object that a VideoChatController registers while it exists
 * and clears when it is destroyed. Through that object the call admits only participants made by
 * makeParticipant, not plain CallParticipant records, and lists what it admitted. The second test
 * drives a host reached through a relay node whose port refuses connections. It follows the
 * expected path: admin message, node link, refusal, and the host leaving, all recorded by
 * CallRecorder.
 */
#include "support/CallRecorder.h"
#include "support/EventWait.h"

#include "platform/UserDefaults.h"
#include "protocols/CallServices.h"
#include "videochat/ConferenceNodeController.h"
#include "videochat/VCDataClientController.h"
#include "videochat/VideoChatController.h"

#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

// The call session as the presence client reaches it.
namespace {
// Builds the record directly instead of through makeParticipant, so it lacks the
// VideoChatParticipant parts the call needs; the second flag set marks it as the inviting host.
CallParticipantPtr plainInviter() {
    return std::make_shared<CallParticipant>(7, QStringLiteral("Bob"), QStringLiteral("10.0.0.1"), 2000,
                                             QString(), false, true, false);
}
} // namespace

TEST(VideoChatCallServices, IsRegisteredForTheLifeOfTheCallSession) {
    // No controller exists yet, so nothing may be registered.
    EXPECT_FALSE(CallServices::isFilled());
    {
        VideoChatController call;
        ASSERT_NE(CallServices::sharedInstance(), nullptr);
    }
    // Leaving the scope destroys the controller, which must unregister it.
    EXPECT_FALSE(CallServices::isFilled());
}

TEST(VideoChatCallServices, AdmitsOnlyParticipantsItMadeAndListsTheCallsOwn) {
    // With real-time audio off, no voice channel is opened, so no voice engine is needed.
    UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("useRealTimeAudio"), false}});
    VideoChatController call;
    CallRecorder recorder;
    call.setChat(&recorder);
    CallServices *services = CallServices::sharedInstance();
    ASSERT_NE(services, nullptr);

    // A record without a decoder and link cannot join the call.
    const CallParticipantPtr plain = plainInviter();
    EXPECT_FALSE(services->canAddParticipant(plain));
    EXPECT_FALSE(services->addParticipant(plain));
    // The record is not in the call, so no voice port is stored on it.
    services->setupHostVoicePort(2022, plain);
    EXPECT_EQ(plain->voicePort(), 0);
    EXPECT_EQ(call.participantsCount(), 0);

    // A relay node that takes no connection.
    QTcpServer probe;
    // Listening and closing at once yields a loopback port where nobody listens, so the later
    // connect is refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 closedPort = probe.serverPort();
    probe.close();
    const CallParticipantPtr made = services->makeParticipant(
        7, QStringLiteral("Bob"), QStringLiteral("127.0.0.1"), closedPort, QString(), false, true, true);
    const auto own = std::dynamic_pointer_cast<VideoChatParticipant>(made);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->isHosting());
    EXPECT_TRUE(own->usingConfNode());
    // The participant has not been added yet and has no channel.
    EXPECT_EQ(own->voiceChannel(), -1);
    EXPECT_TRUE(services->canAddParticipant(made));
    ASSERT_TRUE(services->addParticipant(made));
    EXPECT_EQ(services->participants(), QList<CallParticipantPtr>{made});
    // Dan is also an inviter, and an inviter is admitted only into an empty call.
    EXPECT_FALSE(services->canAddParticipant(services->makeParticipant(
        8, QStringLiteral("Dan"), QStringLiteral("10.0.0.2"), 2000, QString(), false, true, false)));
    // The number 3 comes back as the prefix of the recorded admin line, as the last check shows.
    services->processAdminMessage(QStringLiteral("Bob has accepted your invitation."), 3);

    // The accepted host is reached through its relay node; a node that refuses ends the call.
    services->openConferenceNodeLink(QStringLiteral("127.0.0.1"), closedPort);
    // A relay host gets exactly one node controller and no direct data client.
    ASSERT_EQ(ConferenceNodeController::pendingControllers().size(), 1u);
    EXPECT_TRUE(VCDataClientController::pendingControllers().empty());
    // The refused connection removes Bob; the wait is bounded by kEventWaitMs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return call.participantsCount() == 0; }, kEventWaitMs));
    EXPECT_TRUE(ConferenceNodeController::pendingControllers().empty());
    EXPECT_EQ(recorder.admin, (QStringList{QStringLiteral("3 Bob has accepted your invitation."),
                                           QStringLiteral("2 Bob has left the VideoChat")}));
}
