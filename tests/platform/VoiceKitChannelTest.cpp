#include "../media/ToneAnalysis.h"
#include "platform/voicekit/CodecList.h"
#include "platform/voicekit/ExternalAudioDeviceModule.h"
#include "platform/voicekit/G711.h"
#include "platform/voicekit/RtpPacket.h"
#include "platform/voicekit/UdpSocket.h"
#include "platform/voicekit/VoiceKit.h"
#include "platform/voicekit/VoiceKitErrors.h"
#include "support/FreePortPair.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using namespace voicekit;

namespace {

// A kit whose microphone and speaker are driven by the test.
struct Peer {
    ExternalAudioDeviceModule *device;
    VoiceKit kit;
    Peer()
        : Peer(std::make_unique<ExternalAudioDeviceModule>()) {}
    explicit Peer(std::unique_ptr<ExternalAudioDeviceModule> d)
        : device(d.get())
        , kit(std::move(d)) {
        EXPECT_EQ(kit.init(), 0);
    }
};

int openChannel(VoiceKit &kit, uint16_t localPort, uint16_t remotePort, const char *remoteIp = "127.0.0.1") {
    const int ch = kit.createChannel();
    EXPECT_GE(ch, 0);
    EXPECT_EQ(kit.setSendIP(ch, remoteIp), 0);
    EXPECT_EQ(kit.setSendPort(ch, remotePort), 0);
    EXPECT_EQ(kit.setRecPort(ch, localPort, nullptr, nullptr), 0);
    EXPECT_EQ(kit.startListen(ch), 0);
    EXPECT_EQ(kit.startPlayout(ch), 0);
    EXPECT_EQ(kit.startSend(ch), 0);
    return ch;
}

CallStatistics statisticsOf(VoiceKit &kit, int channel) {
    CallStatistics s;
    kit.getRTCPStatistics(channel, s);
    return s;
}

// A host with a channel to each of two guests.
struct ThreeWayCall {
    std::array<Peer, 3> peers; // the host, then the guests
    int toFirst = -1, toSecond = -1;
    std::array<int, 2> atGuest{-1, -1}; // each guest's channel to the host

    ThreeWayCall() {
        const uint16_t h1 = freePortPair(), h2 = freePortPair(), p1 = freePortPair(), p2 = freePortPair();
        toFirst = openChannel(peers[0].kit, h1, p1);
        toSecond = openChannel(peers[0].kit, h2, p2);
        atGuest[0] = openChannel(peers[1].kit, p1, h1);
        atGuest[1] = openChannel(peers[2].kit, p2, h2);
    }
    // Puts both guests in the host's conference, or takes them out.
    bool conference(bool in) {
        return peers[0].kit.addToConference(toFirst, in, false, false) == 0 &&
               peers[0].kit.addToConference(toSecond, in, false, false) == 0;
    }
    // Waits (a few seconds at most) until every channel of a talker has sent the packets of the frames
    // pushed so far, 20 ms a packet, and every listener has received all that was sent to it.
    void waitForDelivery(const std::vector<Peer *> &talkers, int framesPushed) {
        struct Link {
            Peer *from;
            int sending;
            Peer *to;
            int receiving;
        };
        const Link links[] = {{&peers[0], toFirst, &peers[1], atGuest[0]},
                              {&peers[0], toSecond, &peers[2], atGuest[1]},
                              {&peers[1], atGuest[0], &peers[0], toFirst},
                              {&peers[2], atGuest[1], &peers[0], toSecond}};
        const auto delivered = [&] {
            for (const Link &link : links) {
                const int sent = statisticsOf(link.from->kit, link.sending).packetsSent;
                const bool talks = std::find(talkers.begin(), talkers.end(), link.from) != talkers.end();
                if ((talks && sent < framesPushed / 2) ||
                    statisticsOf(link.to->kit, link.receiving).packetsReceived < sent)
                    return false;
            }
            return true;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!delivered() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

// Runs the sound clocks in real time: each 10 ms (or, as the sound server moves them, framesPerWake
// frames at a time), source frames go into the talkers' microphones and every listener's speaker is
// pulled; between the two, settle (when given) is called with the frames pushed so far. Answers what the
// listeners played, concatenated per listener.
std::vector<std::vector<int16_t>> run(const std::vector<std::pair<Peer *, double>> &talkers,
                                      const std::vector<Peer *> &listeners, int frames, int framesPerWake = 1,
                                      const std::function<void(int)> &settle = {}) {
    std::vector<std::vector<int16_t>> heard(listeners.size());
    auto next = std::chrono::steady_clock::now();
    for (int f = 0; f < frames; f += framesPerWake) {
        for (int w = f; w < f + framesPerWake; ++w)
            for (const auto &[peer, frequency] : talkers) {
                const auto frame =
                    tone::sine(frequency, kSampleRate, kFrameSamples, 8000.0, w * kFrameSamples);
                peer->device->pushRecorded(frame.data());
            }
        if (settle) settle(f + framesPerWake);
        for (int w = 0; w < framesPerWake; ++w)
            for (size_t i = 0; i < listeners.size(); ++i) {
                std::vector<int16_t> out(kFrameSamples);
                listeners[i]->device->pullPlayout(out.data());
                heard[i].insert(heard[i].end(), out.begin(), out.end());
            }
        next += std::chrono::milliseconds(10 * framesPerWake);
        std::this_thread::sleep_until(next);
    }
    return heard;
}

std::vector<int16_t> lastSecond(const std::vector<int16_t> &s) {
    const size_t n = std::min<size_t>(s.size(), kSampleRate);
    return std::vector<int16_t>(s.end() - static_cast<std::ptrdiff_t>(n), s.end());
}

CodecInst codecNamed(const char *name) {
    const auto c = CodecList::findByName(name);
    EXPECT_TRUE(c.has_value()) << name;
    return c.value_or(CodecInst{});
}

} // namespace

TEST(VoiceKitChannel, ToneCrossesLoopbackWithEveryCodec) {
    for (const char *name : {"PCMU", "PCMA", "G722", "L16"}) {
        SCOPED_TRACE(name);
        Peer a, b;
        const uint16_t pa = freePortPair(), pb = freePortPair();
        ASSERT_NE(pa, 0);
        ASSERT_NE(pb, 0);
        const int ca = openChannel(a.kit, pa, pb);
        const int cb = openChannel(b.kit, pb, pa);
        ASSERT_EQ(a.kit.setSendCodec(ca, codecNamed(name)), 0);
        ASSERT_EQ(b.kit.setSendCodec(cb, codecNamed(name)), 0);

        const auto heard = run({{&a, 1000.0}, {&b, 600.0}}, {&a, &b}, 150);
        const auto atB = lastSecond(heard[1]);
        const auto atA = lastSecond(heard[0]);
        // The tone arrives with its energy at its own frequency, not at the other's.
        EXPECT_GT(tone::power(atB, 1000.0, kSampleRate), 1e6);
        EXPECT_LT(tone::power(atB, 600.0, kSampleRate), tone::power(atB, 1000.0, kSampleRate) / 100);
        EXPECT_GT(tone::power(atA, 600.0, kSampleRate), 1e6);
        // The level is the last frame played's: one a stall of a busy machine left silent is heard again.
        for (int again = 0; again < 3 && b.kit.getOutputLevel(cb) <= 5; ++again)
            run({{&a, 1000.0}, {&b, 600.0}}, {&a, &b}, 50);
        EXPECT_GT(b.kit.getOutputLevel(cb), 5);
        EXPECT_EQ(b.kit.getOutputLevel(-1), b.kit.getOutputLevel(cb));
    }
}

TEST(VoiceKitChannel, ReportsReceptionAndRoundTripOverRtcp) {
    Peer a, b;
    const uint16_t pa = freePortPair(), pb = freePortPair();
    const int ca = openChannel(a.kit, pa, pb);
    openChannel(b.kit, pb, pa);
    run({{&a, 1000.0}, {&b, 700.0}}, {&a, &b}, 180);

    CallStatistics s;
    ASSERT_EQ(a.kit.getRTCPStatistics(ca, s), 0);
    EXPECT_GT(s.packetsSent, 60);
    EXPECT_GT(s.packetsReceived, 60);
    EXPECT_EQ(s.bytesSent, s.packetsSent * 160); // 20 ms of PCMU a packet
    EXPECT_EQ(s.cumulativeLost, 0u);
    // Both sides have sent a sender report and answered the other's: the round trip is known.
    EXPECT_GE(s.rttMs, 0);
    EXPECT_LT(s.rttMs, 100);
}

TEST(VoiceKitChannel, AcceptsMediaOnlyFromTheAddressItSendsTo) {
    Peer a, b;
    const uint16_t pa = freePortPair(), pb = freePortPair();
    openChannel(a.kit, pa, pb);
    // b sends to (and so accepts only) 127.0.0.2; a's packets come from 127.0.0.1.
    const int cb = openChannel(b.kit, pb, pa, "127.0.0.2");
    const auto heard = run({{&a, 1000.0}}, {&b}, 60);
    EXPECT_LT(tone::rms(heard[0]), 1.0);
    CallStatistics s;
    b.kit.getRTCPStatistics(cb, s);
    EXPECT_EQ(s.packetsReceived, 0);
}

TEST(VoiceKitChannel, DropsMalformedPacketsAndKeepsPlaying) {
    Peer b;
    const uint16_t pb = freePortPair();
    UdpSocket sender;
    in_addr loopback{};
    inet_pton(AF_INET, "127.0.0.1", &loopback);
    ASSERT_TRUE(sender.bind(0, loopback));
    const int cb = openChannel(b.kit, pb, sender.localPort());

    const std::vector<std::vector<uint8_t>> garbage = {
        {},
        {0x80},
        {0x40, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF},              // version 1
        {0x8F, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF},              // 15 CSRCs, none present
        {0x90, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0xFF, 0xFF},  // extension longer than the packet
        {0xA0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 200},         // padding longer than the payload
        {0x80, 96, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x12, 0x34, 0x56}, // odd-length L16
        {0x80, 35, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0x12},             // payload type the kit lacks
    };
    for (const auto &g : garbage)
        sender.sendTo(loopback, pb, g.data(), g.size());
    std::vector<uint8_t> big(1800, 0x55);
    big[0] = 0x80;
    sender.sendTo(loopback, pb, big.data(), big.size());

    // Then a good PCMU tone stream, 20 ms a packet.
    std::vector<int16_t> heard;
    auto next = std::chrono::steady_clock::now();
    for (int f = 0; f < 100; ++f) {
        if (f % 2 == 0) {
            const auto pcm = tone::sine(500.0, 8000, 160, 8000.0, f * 80);
            std::vector<uint8_t> payload;
            for (int16_t s : pcm)
                payload.push_back(g711::linearToUlaw(s));
            const auto packet =
                RtpPacket::build(false, 0, static_cast<uint16_t>(1000 + f / 2), static_cast<uint32_t>(f * 80),
                                 0x1234, payload.data(), payload.size());
            sender.sendTo(loopback, pb, packet.data(), packet.size());
        }
        std::vector<int16_t> out(kFrameSamples);
        b.device->pullPlayout(out.data());
        heard.insert(heard.end(), out.begin(), out.end());
        next += std::chrono::milliseconds(10);
        std::this_thread::sleep_until(next);
    }
    EXPECT_GT(tone::power(lastSecond(heard), 500.0, kSampleRate), 1e6);
    // The channel's network thread counts the last packets when it gets to them; on a busy machine that
    // can be after the last pull. Only the good ones count.
    CallStatistics s;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (b.kit.getRTCPStatistics(cb, s);
         s.packetsReceived < 50 && std::chrono::steady_clock::now() < deadline;
         b.kit.getRTCPStatistics(cb, s))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(s.packetsReceived, 50);
}

TEST(VoiceKitChannel, HostMixesEachGuestIntoTheOthersStream) {
    // Host h holds one channel to each guest; g1's tone must reach g2 through h's conference mix.
    ThreeWayCall call;
    Peer &h = call.peers[0], &g1 = call.peers[1], &g2 = call.peers[2];
    ASSERT_TRUE(call.conference(true));

    const auto heard = run({{&h, 400.0}, {&g1, 1000.0}, {&g2, 700.0}}, {&h, &g1, &g2}, 150);
    const auto atG2 = lastSecond(heard[2]);
    const auto atG1 = lastSecond(heard[1]);
    EXPECT_GT(tone::power(atG2, 1000.0, kSampleRate), 1e5); // the other guest
    EXPECT_GT(tone::power(atG2, 400.0, kSampleRate), 1e5);  // the host
    EXPECT_LT(tone::power(atG2, 700.0, kSampleRate), 1e4);  // not its own voice back
    EXPECT_GT(tone::power(atG1, 700.0, kSampleRate), 1e5);
    EXPECT_LT(tone::power(atG1, 1000.0, kSampleRate), 1e4);

    // Out of the conference, a guest hears only the host.
    ASSERT_TRUE(call.conference(false));
    const auto after = run({{&h, 400.0}, {&g1, 1000.0}, {&g2, 700.0}}, {&h, &g1, &g2}, 150);
    EXPECT_LT(tone::power(lastSecond(after[2]), 1000.0, kSampleRate), 1e4);
}

// The sound server hands the host 20 ms of capture and takes 20 ms of playout at a time: each guest's
// frames must still reach the other whole and in order. A tone of 550 Hz turns half a cycle every
// 10 ms, so a relay that sends one frame twice and drops the next cancels it almost out.
TEST(VoiceKitChannel, HostRelaysEveryFrameOfAGuestWhenSoundMovesTwentyMillisecondsAtATime) {
    ThreeWayCall call;
    Peer &h = call.peers[0], &g1 = call.peers[1], &g2 = call.peers[2];
    ASSERT_TRUE(call.conference(true));

    // A stall of a busy machine followed by wakes in quick succession would pull the speakers before the
    // packets of those wakes arrived, tearing the direct and the relayed tone alike: each wake's packets
    // reach their listeners first, so only a relay that repeats and drops frames tears what is heard.
    const auto heard = run({{&h, 400.0}, {&g1, 550.0}}, {&h, &g1, &g2}, 150, 2, [&](int pushed) {
        call.waitForDelivery({&h, &g1}, pushed);
    });
    const double direct = tone::power(lastSecond(heard[0]), 550.0, kSampleRate);
    const double relayed = tone::power(lastSecond(heard[2]), 550.0, kSampleRate);
    ASSERT_GT(direct, 1e6);
    EXPECT_GT(relayed, direct / 4) << "the relayed tone is torn";
}

TEST(VoiceKitChannel, AnswersTheKitsErrorCodes) {
    Peer a;
    VoiceKit uninitialised(std::make_unique<ExternalAudioDeviceModule>());
    EXPECT_EQ(uninitialised.createChannel(), -1);
    EXPECT_EQ(uninitialised.lastError(), errors::kNotInitialized);

    const int ch = a.kit.createChannel();
    CodecInst codec = codecNamed("PCMU");
    const struct {
        const char *what;
        std::function<int()> call;
        int error;
    } cases[] = {
        {"unknown channel", [&] { return a.kit.startSend(ch + 7); }, errors::kInvalidChannel},
        {"codec past the list", [&] { return a.kit.getCodec(a.kit.numCodecs(), codec); }, errors::kListIndex},
        {"bad address", [&] { return a.kit.setSendIP(ch, "300.1.2.3"); }, errors::kInvalidIPAddress},
        {"bad port", [&] { return a.kit.setSendPort(ch, 70000); }, errors::kInvalidPort},
        {"listen without port", [&] { return a.kit.startListen(ch); }, errors::kNoPort},
        {"send without address", [&] { return a.kit.startSend(ch); }, errors::kNoPort},
        {"multicast", [&] { return a.kit.setRecPort(ch, 4000, "239.1.1.1", nullptr); },
         errors::kNotSupported},
        {"mic codec", [&] { return a.kit.startRecordingMicrophone(nullptr, nullptr); }, errors::kOutOfRange},
        {"echo mode", [&] { return a.kit.setECStatus(5); }, errors::kOutOfRange},
        {"speaker volume", [&] { return a.kit.setSpeakerVolume(256); }, errors::kOutOfRange},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), -1);
        EXPECT_EQ(a.kit.lastError(), c.error);
    }

    const struct {
        const char *name;
        void (*change)(CodecInst &);
        int error;
    } codecs[] = {
        {"ISAC", [](CodecInst &c) { std::strcpy(c.plname, "ISAC"); }, errors::kInvalidPayloadName},
        {"32-byte name", [](CodecInst &c) { std::memset(c.plname, 'P', 32); }, errors::kInvalidPayloadName},
        {"payload type", [](CodecInst &c) { c.pltype = 8; }, errors::kInvalidPayloadType},
        {"frequency", [](CodecInst &c) { c.plfreq = 16000; }, errors::kInvalidFrequency},
        {"stereo", [](CodecInst &c) { c.channels = 2; }, errors::kInvalidChannels},
        {"packet size", [](CodecInst &c) { c.pacsize = 100; }, errors::kInvalidPacketSize},
        {"rate", [](CodecInst &c) { c.rate = 32000; }, errors::kInvalidRate},
    };
    for (const auto &c : codecs) {
        SCOPED_TRACE(c.name);
        CodecInst bad = codecNamed("PCMU");
        c.change(bad);
        EXPECT_EQ(a.kit.setSendCodec(ch, bad), -1);
        EXPECT_EQ(a.kit.lastError(), c.error);
    }
    // A refused codec leaves the default, PCMU, in place.
    CodecInst current;
    ASSERT_EQ(a.kit.getSendCodec(ch, current), 0);
    EXPECT_EQ(CodecList::name(current), "PCMU");
}
