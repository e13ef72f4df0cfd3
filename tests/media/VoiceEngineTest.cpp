/*
 * Exercises the voice engine over external audio device modules that each test feeds and drains by
 * hand. Tests push recorded 10 ms frames in with pushRecorded and pull playout frames out with
 * pullPlayout, so the test drives the timing instead of a sound card. The error tests check the
 * code-to-message table and the error out-parameter convention, and the codec tests check the
 * dictionary conversions. The call and stream tests route tones through channels or delegates and
 * measure the result with the tone analysis helpers. A delegate registered for a stream is listed
 * in callbackKeys until it is stopped.
 */
#include "media/VoiceEngine.h"
#include "ToneAnalysis.h"
#include "platform/Log.h"
#include "platform/voicekit/CallStatistics.h"
#include "platform/voicekit/CodecInst.h"
#include "platform/voicekit/ExternalAudioDeviceModule.h"
#include "platform/voicekit/UdpSocket.h"

#include "support/FreePortPair.h"
#include <QByteArray>
#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using voicekit::ExternalAudioDeviceModule;
using voicekit::kFrameBytes;
using voicekit::kFrameSamples;
using voicekit::kSampleRate;

namespace {

// Pairs an engine with the device module it was built on. The raw pointer is kept after the module
// is handed to init, so tests can still push and pull frames. device is declared first because the
// engine's initialiser reads it.
struct Engine {
    ExternalAudioDeviceModule *device = new ExternalAudioDeviceModule;
    std::unique_ptr<VoiceEngine> engine =
        VoiceEngine::init(std::unique_ptr<voicekit::AudioDeviceModule>(device));
};

// The call set-up the video-chat session performs, with the default "ISAC" codec choice.
int openCallChannel(VoiceEngine &ve, uint16_t port, uint16_t peerPort, const QString &wanted = "ISAC") {
    // A negative channel number means failure and is returned at once, before any set-up is done
    // on it.
    const int ch = ve.createChannel();
    if (ch < 0) return ch;
    ve.setSendIP(ch, QStringLiteral("127.0.0.1"));
    ve.setSendPort(ch, peerPort);
    ve.setRecPort(ch, port, QString(), QString());
    // The codec list is searched by payload name. When nothing matches, no send codec is set and
    // the channel keeps its default; this is how the loopback test ends up sending PCMU when it
    // asks for "ISAC".
    for (int i = 0; i < ve.numCodecs(); ++i)
        if (const auto codec = ve.codecAtIndex(i); codec && codec->value("plname").toString() == wanted) {
            ve.setSendCodec(ch, *codec);
            break;
        }
    // The address, ports and codec are all set before listening, playout and sending start.
    ve.startListen(ch);
    ve.startPlayout(ch);
    ve.startSend(ch);
    return ch;
}

// Captures what the engine writes to a recording delegate: each write's byte count, and the data
// read as 16-bit samples, so a 320-byte write adds 160 samples. The mutex guards both vectors
// while the engine appends to them.
struct Recorder : VoiceStreamDelegate {
    std::mutex mutex;
    std::vector<int> writeSizes;
    std::vector<int16_t> samples;
    bool streamWrite(const void *data, int length) override {
        std::lock_guard lock(mutex);
        writeSizes.push_back(length);
        const auto *s = static_cast<const int16_t *>(data);
        samples.insert(samples.end(), s, s + length / 2);
        return true;
    }
};

// Feeds a fixed PCM clip to the engine in pulls and counts them. position and pulls are atomic
// because the engine may read from the player on its playout path while the test resets or reads
// them.
struct Player : VoiceStreamDelegate {
    QByteArray clip;
    std::atomic<int> position{0};
    std::atomic<int> pulls{0};
    int streamRead(void *buffer, int length) override {
        ++pulls;
        // Gives at most what is left of the clip, so the final pull is short. With 3300 bytes and
        // 320-byte pulls, ten pulls give 320 bytes each and the eleventh gives 100; once the clip
        // is used up, n is 0.
        const int n = std::min(length, static_cast<int>(clip.size()) - position.load());
        std::memcpy(buffer, clip.constData() + position, static_cast<size_t>(n));
        position += n;
        return n;
    }
};

} // namespace

// Codes with a listed message map to that text. Neighbours of listed codes (8033, 8035), codes
// outside the range (7999, 10100) and -1 all fall back to the generic message, while 0 maps to no
// error at all.
TEST(VoiceEngineErrors, MapsKitCodesToTheFixedMessages) {
    const struct {
        int code;
        const char *message;
    } cases[] = {
        {8001, "No port has been set for listening/sending"},
        {8025,
         "Encryption has not been initialized. That is an object to an encryption algorithm has not been "
         "passed to the VoiceEngine"},
        {9010, "Cannot set TOS for outgoing stream."},
        {10016, "This is not a valid file, or the file cannot be opened for reading"},
        {8033, "An unknown error occurred with the voice engine"},
        {8035, "An unknown error occurred with the voice engine"},
        {7999, "An unknown error occurred with the voice engine"},
        {-1, "An unknown error occurred with the voice engine"},
        {10100, "An unknown error occurred with the voice engine"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        const auto error = VoiceEngine::errorForCode(c.code);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, QStringLiteral("voiceEngineErrorDomain"));
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(error->localizedDescription, QString::fromLatin1(c.message));
    }
    EXPECT_FALSE(VoiceEngine::errorForCode(0));
}

TEST(VoiceEngineErrors, FollowTheResultConventions) {
    Engine e;
    ASSERT_TRUE(e.engine);
    VoiceEngine &ve = *e.engine;
    EXPECT_FALSE(ve.lastError()); // nothing has failed yet

    // The error starts out holding a stale value, so the check below proves that a successful call
    // overwrites it with none rather than leaving it alone.
    VoiceEngine::Error error = VoiceEngineError{"stale", 1, "stale"};
    const int ch = ve.createChannel(&error);
    EXPECT_GE(ch, 0);
    EXPECT_FALSE(error); // written with none on success

    // ch + 5 was never created, so the call fails with 8002.
    EXPECT_FALSE(ve.deleteChannel(ch + 5, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 8002);
    EXPECT_EQ(error->localizedDescription, QStringLiteral("Invalid channel number as function input"));

    EXPECT_EQ(ve.numCodecs(&error), 4);
    EXPECT_FALSE(error);
    // There are four codecs, indexed 0 to 3, so index 4 is one past the end and gives 8004.
    EXPECT_FALSE(ve.codecAtIndex(4, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 8004);
    const auto first = ve.codecAtIndex(0, &error);
    ASSERT_TRUE(first);
    EXPECT_FALSE(error);
    EXPECT_EQ(*first, (QVariantMap{{"pltype", 0},
                                   {"plname", "PCMU"},
                                   {"plfreq", 8000},
                                   {"pacsize", 160},
                                   {"channels", 1},
                                   {"rate", 64000}}));

    // A value operation passes -1 through with the error.
    EXPECT_FALSE(ve.isPlayingPCM(ch + 5, &error));
    EXPECT_EQ(error->code, 8002);
    // An unparsable address fails with 8019; the good address that follows clears the error again.
    EXPECT_FALSE(ve.setSendIP(ch, QStringLiteral("not an address"), &error));
    EXPECT_EQ(error->code, 8019);
    EXPECT_TRUE(ve.setSendIP(ch, QStringLiteral("127.0.0.1"), &error));
    EXPECT_FALSE(error);
    EXPECT_TRUE(ve.deleteChannel(ch));
    EXPECT_FALSE(ve.version().isEmpty());
}

TEST(VoiceEngineCodecs, ConvertRecordsWithLengthCheckedNames) {
    voicekit::CodecInst untouched{};
    untouched.pltype = 77;
    // A null dictionary gives null and leaves the target record unchanged, which pltype still
    // being 77 shows.
    EXPECT_EQ(VoiceEngine::codecFromDictionary(nullptr, &untouched), nullptr);
    EXPECT_EQ(untouched.pltype, 77);
    EXPECT_FALSE(VoiceEngine::dictionaryFromCodec(nullptr));
    EXPECT_FALSE(VoiceEngine::dictionaryFromCallStatistics(nullptr));

    // A 32-character name exactly fills plname with no terminating zero, while a 40-character name
    // is cut to its first 32. Both read back as at most 32 characters.
    const QString name32(32, QLatin1Char('N'));
    const QString name40(40, QLatin1Char('M'));
    for (const QString &name : {name32, name40}) {
        voicekit::CodecInst c{};
        const QVariantMap d{{"pltype", 0},    {"plname", name}, {"plfreq", 8000},
                            {"pacsize", 160}, {"channels", 1},  {"rate", 64000}};
        ASSERT_EQ(VoiceEngine::codecFromDictionary(&d, &c), &c);
        EXPECT_EQ(std::memcmp(c.plname, name.toLatin1().constData(), 32), 0); // all 32 bytes, no zero byte
        // Read back within its 32 bytes.
        EXPECT_EQ(VoiceEngine::dictionaryFromCodec(&c)->value("plname").toString(), name.left(32));
    }

    Engine e;
    VoiceEngine::Error error;
    const int ch = e.engine->createChannel();
    const QVariantMap longName{{"pltype", 0},    {"plname", name40}, {"plfreq", 8000},
                               {"pacsize", 160}, {"channels", 1},    {"rate", 64000}};
    // Although the conversion itself truncates the 40-character name, setSendCodec refuses it with
    // 8007.
    EXPECT_FALSE(e.engine->setSendCodec(ch, longName, &error));
    EXPECT_EQ(error->code, 8007);

    // Only two fields are set, yet the statistics dictionary still carries nine entries, with
    // fraction_lost and RTT taken from fractionLost and rttMs.
    voicekit::CallStatistics s{};
    s.fractionLost = 12;
    s.rttMs = 40;
    const auto stats = VoiceEngine::dictionaryFromCallStatistics(&s);
    EXPECT_EQ(stats->value("fraction_lost").toUInt(), 12u);
    EXPECT_EQ(stats->value("RTT").toInt(), 40);
    EXPECT_EQ(stats->size(), 9);
}

TEST(VoiceEngineLife, RefusesToStartWhenTheKitCannotInitialise) {
    // A device module whose initialize always fails, so engine start-up must fail with it.
    struct Broken : ExternalAudioDeviceModule {
        bool initialize() override { return false; }
    };
    // Logging is mirrored to stderr only while stderr is captured, then switched back off before
    // the checks. The log must carry both the init failure line and the sound-card error text.
    Log::setMirrorToStderr(true);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(VoiceEngine::init(std::make_unique<Broken>()));
    const std::string log = testing::internal::GetCapturedStderr();
    Log::setMirrorToStderr(false);
    EXPECT_NE(log.find("GIPSVE_Init failed, "), std::string::npos) << log;
    EXPECT_NE(log.find("Undefined sound card error"), std::string::npos) << log;
}

TEST(VoiceEngineCall, TwoEnginesHoldAVoiceChannelOnLoopback) {
    Engine a, b;
    ASSERT_TRUE(a.engine && b.engine);
    // Each engine listens on its own port and sends to the other's, so a's audio arrives at b and
    // b's audio at a.
    const uint16_t pa = freePortPair(), pb = freePortPair();
    const int ca = openCallChannel(*a.engine, pa, pb);
    const int cb = openCallChannel(*b.engine, pb, pa, "G722");
    ASSERT_GE(ca, 0);
    ASSERT_GE(cb, 0);
    ASSERT_TRUE(a.engine->addToConference(ca, true, false));

    std::vector<int16_t> atA, atB;
    int inputLevel = 0;
    auto next = std::chrono::steady_clock::now();
    // 150 frames of 10 ms are paced in real time, 1.5 s in all. Sleeping until an absolute time
    // point keeps that pace from drifting by however long each frame's work takes.
    for (int f = 0; f < 150; ++f) {
        // Halfway, a device change: playout and sending stop and start again.
        if (f == 75) {
            a.engine->stopPlayout(ca);
            a.engine->stopSend(ca);
            a.engine->startPlayout(ca);
            a.engine->startSend(ca);
        }
        // The start offset f * kFrameSamples continues each sine from the previous frame, so
        // neither tone has a phase jump between frames.
        const auto toneA = tone::sine(1000.0, kSampleRate, kFrameSamples, 8000.0, f * kFrameSamples);
        const auto toneB = tone::sine(500.0, kSampleRate, kFrameSamples, 8000.0, f * kFrameSamples);
        a.device->pushRecorded(toneA.data());
        b.device->pushRecorded(toneB.data());
        std::vector<int16_t> out(kFrameSamples);
        a.device->pullPlayout(out.data());
        atA.insert(atA.end(), out.begin(), out.end());
        b.device->pullPlayout(out.data());
        atB.insert(atB.end(), out.begin(), out.end());
        inputLevel = std::max(inputLevel, a.engine->inputLevel());
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    // Only the last half second is measured, well after the restart at frame 75, so start-up and
    // the device change are left out. Each side must hear the other's tone: 1000 Hz at b and 500
    // Hz at a.
    const std::vector<int16_t> lastA(atA.end() - kSampleRate / 2, atA.end());
    const std::vector<int16_t> lastB(atB.end() - kSampleRate / 2, atB.end());
    EXPECT_GT(tone::power(lastB, 1000.0, kSampleRate), 1e6); // PCMU, the default: "ISAC" is not in the list
    EXPECT_GT(tone::power(lastA, 500.0, kSampleRate), 1e6);  // G722
    EXPECT_GE(inputLevel, 7);
    // outputLevel(-1) is the level over all playout, and outputLevel(cb) is the level of b's
    // channel alone.
    EXPECT_GT(b.engine->outputLevel(-1), 5);
    EXPECT_GT(b.engine->outputLevel(cb), 5);

    // Leaving the conference and deleting a's only channel silences its playout, so its overall
    // output level drops to 0.
    EXPECT_TRUE(a.engine->addToConference(ca, false, false));
    EXPECT_TRUE(a.engine->deleteChannel(ca));
    EXPECT_EQ(a.engine->outputLevel(-1), 0);
}

TEST(VoiceEngineStreams, RecordsTheMicrophoneTo320ByteWritesUntilStopped) {
    Engine e;
    Recorder recorder;
    VoiceEngine::Error error;
    // std::nullopt as the codec asks for the microphone's audio as it comes, one write per pushed
    // 10 ms frame.
    ASSERT_TRUE(e.engine->startRecordingMicrophoneToDelegate(&recorder, std::nullopt, &error));
    EXPECT_FALSE(error);
    EXPECT_EQ(e.engine->callbackKeys(), QStringList{"record_mic"});
    const auto input = tone::sine(440.0, kSampleRate, kFrameSamples * 5);
    for (int f = 0; f < 5; ++f)
        e.device->pushRecorded(input.data() + f * kFrameSamples);
    ASSERT_TRUE(e.engine->stopRecordingMicrophone(&error));
    EXPECT_TRUE(e.engine->callbackKeys().isEmpty());
    // This frame comes after the stop and must not reach the recorder, so the recorder holds
    // exactly the five frames checked below.
    e.device->pushRecorded(input.data()); // after the stop: not delivered

    EXPECT_EQ(recorder.writeSizes, std::vector<int>(5, kFrameBytes));
    EXPECT_EQ(recorder.samples, input); // untouched while no processing is set

    // A refused start (a codec the kit does not take) leaves no entry; a stop without a recording is
    // harmless.
    EXPECT_FALSE(
        e.engine->startRecordingMicrophoneToDelegate(&recorder, QVariantMap{{"plname", "PCMU"}}, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(e.engine->callbackKeys().isEmpty());
    EXPECT_TRUE(e.engine->stopRecordingMicrophone());
}

TEST(VoiceEngineStreams, PlaysPcmPulledFromTheDelegateUntilAShortPull) {
    Engine e;
    Player player;
    const auto clip = tone::sine(700.0, kSampleRate, kFrameSamples * 10);
    player.clip =
        QByteArray(reinterpret_cast<const char *>(clip.data()), static_cast<qsizetype>(clip.size() * 2));
    // The 100 zero bytes make the clip 3300 bytes: ten whole 320-byte frames and then a partial
    // one.
    player.clip.append(100, '\0'); // a last partial 10 ms, not heard
    const int ch = e.engine->createChannel();
    // Playout is started on the channel before the delegate is attached.
    ASSERT_TRUE(e.engine->startPlayout(ch));
    ASSERT_TRUE(e.engine->startPlayingPCM(ch, &player, 0, 1.0f));
    EXPECT_EQ(e.engine->callbackKeys(), QStringList{QStringLiteral("play_pcm_%1").arg(ch)});
    EXPECT_TRUE(e.engine->isPlayingPCM(ch));

    std::vector<int16_t> heard;
    // Twelve frames are pulled. Ten carry the clip, the eleventh pull from the player is short and
    // ends the playing, and the rest is silence.
    for (int f = 0; f < 12; ++f) {
        std::vector<int16_t> out(kFrameSamples);
        e.device->pullPlayout(out.data());
        heard.insert(heard.end(), out.begin(), out.end());
    }
    EXPECT_EQ(player.pulls, 11); // ten whole frames, then the short pull that ends it
    EXPECT_FALSE(e.engine->isPlayingPCM(ch));
    EXPECT_TRUE(std::equal(clip.begin(), clip.end(), heard.begin()));
    EXPECT_TRUE(
        std::all_of(heard.begin() + kFrameSamples * 10, heard.end(), [](int16_t s) { return s == 0; }));

    // Played again without a stop, it starts from the beginning.
    player.position = 0;
    // The player keeps its own position, which is why it was reset to 0 before this restart.
    // Stopping removes the callback key, and the next pulled frame makes no further pull from the
    // player.
    ASSERT_TRUE(e.engine->startPlayingPCM(ch, &player, 0, 1.0f));
    EXPECT_TRUE(e.engine->isPlayingPCM(ch));
    ASSERT_TRUE(e.engine->stopPlayingPCM(ch));
    EXPECT_TRUE(e.engine->callbackKeys().isEmpty());
    const int pulls = player.pulls;
    std::vector<int16_t> out(kFrameSamples);
    e.device->pullPlayout(out.data());
    EXPECT_EQ(player.pulls, pulls); // no pulls after the stop

    VoiceEngine::Error error;
    // Format 1 is refused and leaves no callback entry behind.
    EXPECT_FALSE(e.engine->startPlayingPCM(ch, &player, 1, 1.0f, &error)); // only format 0
    EXPECT_TRUE(e.engine->callbackKeys().isEmpty());
}
