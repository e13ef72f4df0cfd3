/*
 * Checks the G.711 companding functions against fixed reference codes and round trips. It then
 * pushes a 1 kHz tone through each listed codec, checks that unreadable payloads are refused with
 * nothing decoded, and checks the codec list's indexing and name reading. Codecs are looked up by
 * name in CodecList and built with AudioCodec::create. The encoder and the decoder are separate
 * instances, so the tone reaches the decoder only through the payload bytes.
 */
#include "../media/ToneAnalysis.h"
#include "platform/voicekit/AudioCodec.h"
#include "platform/voicekit/AudioTransport.h"
#include "platform/voicekit/CodecList.h"
#include "platform/voicekit/G711.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

using namespace voicekit;

TEST(G711, MatchesTheReferenceCodes) {
    const struct {
        int16_t pcm;
        uint8_t ulaw;
        uint8_t alaw;
    } cases[] = {
        {0, 0xFF, 0xD5},     {-1, 0x7F, 0x55},    {1000, 0xCE, 0xFA},
        {-1000, 0x4E, 0x7A}, {32767, 0x80, 0xAA}, {-32768, 0x00, 0x2A},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pcm);
        EXPECT_EQ(g711::linearToUlaw(c.pcm), c.ulaw);
        EXPECT_EQ(g711::linearToAlaw(c.pcm), c.alaw);
    }
}

TEST(G711, RoundTripsEverySampleWithinItsSegmentStep) {
    // Stepping by 7 from -32768 visits 9,363 samples across the whole int16 range without testing
    // all 65,536.
    for (int v = -32768; v <= 32767; v += 7) {
        const auto pcm = static_cast<int16_t>(v);
        const int u = g711::ulawToLinear(g711::linearToUlaw(pcm));
        const int a = g711::alawToLinear(g711::linearToAlaw(pcm));
        // The quantisation step grows with the magnitude: 1/16 of it at most, plus the clip at full scale.
        const int tolerance = std::max(16, std::abs(v) / 16) + (std::abs(v) > 32100 ? 700 : 0);
        // Worked tolerance: at v = 8000 it is max(16, 500) = 500; at v = 32700 it is 2043 + 700 =
        // 2743.
        ASSERT_LE(std::abs(u - v), tolerance) << v;
        ASSERT_LE(std::abs(a - v), tolerance) << v;
    }
    // Every code decodes to a value that encodes back to itself (0x7F/0xFF both mean zero in mu-law).
    for (int code = 0; code < 256; ++code) {
        const auto c = static_cast<uint8_t>(code);
        if (c != 0x7F) {
            EXPECT_EQ(g711::linearToUlaw(g711::ulawToLinear(c)), c) << code;
        }
        EXPECT_EQ(g711::linearToAlaw(g711::alawToLinear(c)), c) << code;
    }
}

TEST(AudioCodecs, CarryAToneThroughEncodeAndDecode) {
    const struct {
        const char *name;
        size_t bytesPerFrame;
    } cases[] = {{"PCMU", 80}, {"PCMA", 80}, {"G722", 80}, {"L16", 320}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto codec = CodecList::findByName(c.name);
        ASSERT_TRUE(codec);
        auto encoder = AudioCodec::create(*codec);
        auto decoder = AudioCodec::create(*codec);
        ASSERT_TRUE(encoder && decoder);
        const auto input = tone::sine(1000.0, kSampleRate, kSampleRate / 2);
        std::vector<int16_t> output;
        // Only whole frames are fed in, so the equal-length check after the loop also requires
        // half a second to be a whole number of frames.
        for (size_t f = 0; f + kFrameSamples <= input.size(); f += kFrameSamples) {
            std::vector<uint8_t> payload;
            ASSERT_TRUE(encoder->encode(input.data() + f, payload));
            // The payload size is checked on every frame, so a codec that buffers or pads fails
            // here before anything is decoded.
            ASSERT_EQ(payload.size(), c.bytesPerFrame);
            ASSERT_TRUE(decoder->decode(payload.data(), payload.size(), output));
        }
        ASSERT_EQ(output.size(), input.size());
        // Only the last 4000 output samples are measured, which keeps any decoder start-up out of
        // the figure.
        const std::vector<int16_t> tail(output.end() - 4000, output.end());
        const double signal = tone::power(tail, 1000.0, kSampleRate);
        // The expected 1 kHz power is 8000 * 8000 / 4 = 16,000,000, accepted within 20 %
        // (±3,200,000).
        EXPECT_NEAR(signal, 8000.0 * 8000.0 / 4, 8000.0 * 8000.0 / 4 * 0.2);
        // Power at 3 kHz must stay below a thousandth of the tone's power, i.e. at least 30 dB
        // down.
        EXPECT_LT(tone::power(tail, 3000.0, kSampleRate), signal / 1000);
    }
}

TEST(AudioCodecs, RefusePayloadsTheyCannotRead) {
    std::vector<uint8_t> huge(5000, 0);
    const uint8_t odd[] = {1, 2, 3};
    const struct {
        const char *name;
        const uint8_t *data;
        size_t length;
    } cases[] = {
        {"PCMU", odd, 0}, {"PCMU", huge.data(), huge.size()}, {"G722", huge.data(), huge.size()},
        {"L16", odd, 3},  {"L16", huge.data(), huge.size()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.length));
        auto decoder = AudioCodec::create(*CodecList::findByName(c.name));
        std::vector<int16_t> out;
        EXPECT_FALSE(decoder->decode(c.data, c.length, out));
        // A refused payload must leave the output untouched, with no partially decoded samples
        // appended.
        EXPECT_TRUE(out.empty());
    }
}

TEST(CodecList, ListsPcmuFirstAndReadsFullLengthNamesSafely) {
    ASSERT_EQ(CodecList::count(), 4);
    EXPECT_EQ(CodecList::name(*CodecList::at(0)), "PCMU");
    // Valid indices are 0 to 3; both one past the end and a negative index give an empty result.
    EXPECT_FALSE(CodecList::at(4));
    EXPECT_FALSE(CodecList::at(-1));
    CodecInst c{};
    std::memset(c.plname, 'A', sizeof c.plname); // no terminating zero
    // With all 32 bytes of plname filled, name() must stop at the array's end, giving exactly 32
    // characters.
    EXPECT_EQ(CodecList::name(c).size(), 32u);
    EXPECT_FALSE(CodecList::findByName(CodecList::name(c)));
}
