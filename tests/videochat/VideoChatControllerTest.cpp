/*
 * Unit tests of VideoChatController without a network. A RecordingVoice takes the place of the
 * voice engine and logs each call made on it, and CallRecorder collects chat and view output. The
 * tests cover the admission rules for inviters and guests, and the host or guest role that follows
 * from them. They also cover how voice ports are given out from 2020 in steps of two, with an
 * environment override. Further tests check the order of voice engine calls when a channel opens
 * and closes, and lookups by ID and by address.
 */
#include "support/CallRecorder.h"

#include "platform/UserDefaults.h"
#include "videochat/VideoChatController.h"

#include <gtest/gtest.h>

namespace {
// A guest has the second flag clear, so adding one keeps or makes this side the host.
VideoChatParticipantPtr guest(qint32 id, const QString &address = QStringLiteral("10.0.0.9"),
                              quint16 port = 2000) {
    return std::make_shared<VideoChatParticipant>(id, QStringLiteral("Guest%1").arg(id), address, port,
                                                  QString(), false, false, false);
}
// An inviter has the second flag set; adding one makes this side a guest of it.
VideoChatParticipantPtr inviter(qint32 id) {
    return std::make_shared<VideoChatParticipant>(id, QStringLiteral("Host%1").arg(id),
                                                  QStringLiteral("10.0.0.1"), 2000, QString(), false, true,
                                                  false);
}

class CallSession : public ::testing::Test {
protected:
    void SetUp() override {
        UserDefaults::standardUserDefaults().registerDefaults(
            {{QStringLiteral("highQualityVideo"), true},
             {QStringLiteral("useRealTimeAudio"), true},
             {QStringLiteral("audioCodec"), QStringLiteral("PCMA")}});
        // The controller owns the engine after the move; voice_ keeps a raw pointer that is usable
        // only while call_ lives.
        auto voice = std::make_unique<RecordingVoice>();
        voice_ = voice.get();
        call_.setVoiceChannels(std::move(voice));
        call_.setChat(&recorder_);
        call_.setView(&recorder_);
    }
    VideoChatController call_;
    CallRecorder recorder_;
    RecordingVoice *voice_ = nullptr;
};
} // namespace

// Trace: an inviter is allowed while the call is empty, then guests 2, 3 and 4 fill it. Guest 5 is
// refused, and so is the inviter, because the call is no longer empty.
TEST_F(CallSession, AdmitsAnInviterOnlyIntoAnEmptyCallAndAtMostThreeGuests) {
    EXPECT_TRUE(call_.canAddParticipant(inviter(1)));
    EXPECT_TRUE(call_.canAddParticipant(guest(2)));
    for (int id = 2; id <= 4; ++id)
        ASSERT_TRUE(call_.addParticipant(guest(id)));
    EXPECT_TRUE(call_.isHosting());
    EXPECT_TRUE(call_.isHighQuality());
    EXPECT_FALSE(call_.canAddParticipant(guest(5)));
    EXPECT_FALSE(call_.addParticipant(guest(5)));
    EXPECT_FALSE(call_.addParticipant(inviter(1)));
    EXPECT_EQ(call_.participantsCount(), 3);
    EXPECT_TRUE(recorder_.admin.isEmpty()); // the host's "joined" line waits for the link

    call_.endCall(); // three at once, never started: no "ended" line, no sound
    EXPECT_EQ(call_.participantsCount(), 0);
    EXPECT_FALSE(call_.isHosting());
    EXPECT_FALSE(recorder_.events.contains(QStringLiteral("sound leaveVideoChatSound")));
    EXPECT_TRUE(recorder_.admin.isEmpty());
    EXPECT_TRUE(call_.canAddParticipant(inviter(1)));
}

TEST_F(CallSession, AnInviterMakesThisSideAGuestThatAnnouncesLaterMembers) {
    ASSERT_TRUE(call_.addParticipant(inviter(1)));
    EXPECT_FALSE(call_.isHosting());
    EXPECT_FALSE(call_.canAddParticipant(inviter(9)));
    ASSERT_TRUE(call_.addParticipant(guest(2)));
    EXPECT_EQ(recorder_.admin, QStringList{QStringLiteral("1 Guest2 has joined the VideoChat")});

    // Losing the host ends the call for a guest.
    call_.removeParticipantByUserID(1);
    EXPECT_EQ(call_.participantsCount(), 0);
}

// Ports go up in steps of two: 2020, 2022, 2024; removing user 3 frees 2022, and the next guest
// reuses it.
TEST_F(CallSession, ChoosesTheLowestFreeEvenVoicePortFrom2020) {
    const auto a = guest(2), b = guest(3), c = guest(4);
    call_.addParticipant(a);
    EXPECT_EQ(call_.setupNonHostVoiceForParticipant(a), 2020);
    call_.addParticipant(b);
    EXPECT_EQ(call_.setupNonHostVoiceForParticipant(b), 2022);
    call_.addParticipant(c);
    EXPECT_EQ(call_.setupNonHostVoiceForParticipant(c), 2024);
    call_.removeParticipantByUserID(3);
    const auto d = guest(5);
    call_.addParticipant(d);
    EXPECT_EQ(call_.setupNonHostVoiceForParticipant(d), 2022);
    // A record not in the call gets an answer but no port and no channel.
    const auto outsider = guest(6);
    // The outsider is told the next free port, 2026, yet it is not in the call, so nothing is
    // stored on it.
    EXPECT_EQ(call_.setupNonHostVoiceForParticipant(outsider), 2026);
    EXPECT_EQ(outsider->voicePort(), 0);
    EXPECT_EQ(outsider->voiceChannel(), -1);
}

// Trace: 30021 is odd and 80 is below 1024, so both fall back to 2020. 65534 is even and above
// 1024, yet it also falls back. Text and an empty value fall back too.
TEST_F(CallSession, TheFirstVoicePortMovesOnlyToAnEvenPortFrom1024) {
    const struct {
        const char *value;
        quint16 first;
    } cases[] = {{"30020", 30020}, {"30021", 2020}, {"80", 2020}, {"65534", 2020}, {"ten", 2020}, {"", 2020}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        qputenv(VideoChatController::kFirstVoicePortVariable, c.value);
        const auto a = guest(2), b = guest(3);
        call_.addParticipant(a);
        call_.addParticipant(b);
        EXPECT_EQ(call_.setupNonHostVoiceForParticipant(a), c.first);
        EXPECT_EQ(call_.setupNonHostVoiceForParticipant(b), c.first + 2);
        // Empties the call so the next case gives out ports from its own first port again.
        call_.endCall();
    }
    qunsetenv(VideoChatController::kFirstVoicePortVariable);
}

TEST_F(CallSession, OpensAndClosesOneVoiceChannelPerParticipant) {
    const auto a = guest(2, QStringLiteral("10.1.1.1"));
    call_.addParticipant(a);
    EXPECT_EQ(a->voicePort(), 0);
    EXPECT_EQ(a->voiceChannel(), -1);
    call_.setupNonHostVoiceForParticipant(a);
    // Channel 0 is addressed, given the same port for sending and receiving, and put in the
    // conference mix. It gets the configured PCMA codec before it starts listening, playing out
    // and sending.
    EXPECT_EQ(voice_->calls,
              (QStringList{"create", "sendIP 0 10.1.1.1", "sendPort 0 2020", "recPort 0 2020",
                           "conference 0 1", "codec 0 PCMA", "listen 0", "playout 0", "send 0"}));
    EXPECT_EQ(a->voiceChannel(), 0);
    EXPECT_TRUE(recorder_.events.contains(QStringLiteral("volumes 200 100")));

    voice_->calls.clear();
    call_.removeParticipantByUserID(2);
    // Teardown takes the channel out of the mix before deleting it, and clears the stored channel.
    EXPECT_EQ(voice_->calls, (QStringList{"conference 0 0", "delete 0"}));
    EXPECT_EQ(a->voiceChannel(), -1);
}

// The channel toward an inviting host gets no conference call. No codec call is made either,
// because the engine offers only PCMU and the defaults ask for PCMA.
TEST_F(CallSession, AGuestChannelStaysOutOfTheMixAndKeepsTheEngineCodecWhenNoneMatches) {
    voice_->codecNames = {QStringLiteral("PCMU")};
    const auto host = inviter(1);
    call_.addParticipant(host);
    // The port is the one given by the host, 2022, not one chosen from 2020.
    call_.setupHostVoicePort(2022, host);
    EXPECT_EQ(voice_->calls, (QStringList{"create", "sendIP 0 10.0.0.1", "sendPort 0 2022", "recPort 0 2022",
                                          "listen 0", "playout 0", "send 0"}));
}

// A failed create stops the setup after that call, and the participant stays without a channel.
TEST_F(CallSession, NoChannelWithoutRealTimeAudioOrWhenTheEngineFails) {
    voice_->failCreate = true;
    const auto a = guest(2);
    call_.addParticipant(a);
    call_.setupNonHostVoiceForParticipant(a);
    EXPECT_EQ(voice_->calls, QStringList{"create"});
    EXPECT_EQ(a->voiceChannel(), -1);
    EXPECT_EQ(call_.participantsCount(), 1); // still in the call, without voice

    voice_->failCreate = false;
    voice_->calls.clear();
    // With real-time audio off, setup makes no engine call at all.
    UserDefaults::standardUserDefaults().registerDefaults({{QStringLiteral("useRealTimeAudio"), false}});
    call_.setupNonHostVoiceForParticipant(a);
    EXPECT_TRUE(voice_->calls.isEmpty());
}

TEST_F(CallSession, FindsMembersByIDAndByAddressWithPort) {
    call_.addParticipant(guest(2, QStringLiteral("Host.Example"), 2000));
    EXPECT_TRUE(call_.isUserAlreadyInVideoChat(2));
    EXPECT_FALSE(call_.isUserAlreadyInVideoChat(3));
    // The address compares without regard to case; the port must match exactly.
    EXPECT_TRUE(call_.isIPAddressAlreadyInUse(QStringLiteral("host.example"), 2000));
    EXPECT_FALSE(call_.isIPAddressAlreadyInUse(QStringLiteral("host.example"), 2002));
}

TEST(VideoChatParticipant, StartsWithoutVoiceAndWithADecoder) {
    // The first flag set is what makes isBehindFirewall true; the decoder is open from
    // construction.
    VideoChatParticipant p(5, QStringLiteral("Ann"), QStringLiteral("1.2.3.4"), 2000, QString(), true, false,
                           false);
    EXPECT_EQ(p.voiceChannel(), -1);
    EXPECT_EQ(p.voicePort(), 0);
    EXPECT_TRUE(p.isBehindFirewall());
    EXPECT_TRUE(p.decoder().isOpen());
    EXPECT_EQ(p.dataController(), nullptr);
}
