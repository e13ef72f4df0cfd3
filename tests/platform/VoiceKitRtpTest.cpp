/*
 * Exercises the RTP and RTCP code on byte arrays built by hand. RtpPacket parsing gives header
 * fields plus the payload with CSRCs, extension and padding stripped. RtcpPacket writes and reads
 * a report followed by a CNAME. RtpReceiveStatistics turns arriving sequence numbers into report
 * block figures. Every malformed input must make parse return a result that tests false.
 */
#include "platform/voicekit/RtcpPacket.h"
#include "platform/voicekit/RtpPacket.h"
#include "platform/voicekit/RtpReceiveStatistics.h"

#include <gtest/gtest.h>

using namespace voicekit;

TEST(RtpPacket, BuildsAndParsesTheFixedHeader) {
    const uint8_t payload[] = {1, 2, 3, 4, 5};
    // Arguments run marker, payload type, sequence, timestamp, SSRC, payload; 17 bytes is the
    // 12-byte fixed header plus the 5 payload bytes, with no CSRCs, extension or padding.
    const auto bytes = RtpPacket::build(true, 96, 0xBEEF, 0x01020304, 0xCAFEBABE, payload, sizeof payload);
    ASSERT_EQ(bytes.size(), 17u);
    const auto p = RtpPacket::parse(bytes.data(), bytes.size());
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->marker);
    EXPECT_EQ(p->payloadType, 96);
    EXPECT_EQ(p->sequence, 0xBEEF);
    EXPECT_EQ(p->timestamp, 0x01020304u);
    EXPECT_EQ(p->ssrc, 0xCAFEBABEu);
    ASSERT_EQ(p->payloadLength, 5u);
    EXPECT_EQ(p->payload[4], 5);
}

TEST(RtpPacket, SkipsCsrcsExtensionAndPadding) {
    // 0xB1 reads as version 2 with padding, extension and a CSRC count of 1. After the 12-byte
    // header and 4-byte CSRC, 0xBEDE opens an extension of one 32-bit word. The final 3 counts the
    // padding bytes including itself, so the payload is 29 - 24 - 3 = 2 bytes.
    std::vector<uint8_t> b = {0xB1, 0,    0, 7, 0, 0, 0, 9, 0, 0, 0, 1, // P, X, one CSRC
                              0,    0,    0, 2,                         // CSRC
                              0xBE, 0xDE, 0, 1, 9, 9, 9, 9,             // one-word extension
                              0xAA, 0xBB, 0, 0, 3};                     // payload, 3 bytes padding
    const auto p = RtpPacket::parse(b.data(), b.size());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->csrcCount, 1);
    ASSERT_EQ(p->payloadLength, 2u);
    EXPECT_EQ(p->payload[0], 0xAA);
}

TEST(RtpPacket, RejectsMalformedDatagrams) {
    // 0x82 announces two CSRCs, 0x90 sets the extension bit and 0xA0 the padding bit; in the last
    // case the second byte 200 reads as marker plus payload type 72, the RTCP sender report type.
    const std::vector<std::vector<uint8_t>> cases = {
        {},
        {0x80, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0},                   // short header
        {0x00, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1},                // version 0
        {0x82, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1},    // two CSRCs announced, one present
        {0x90, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},          // extension header cut
        {0x90, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 2, 0}, // extension longer than the packet
        {0xA0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 5, 0},          // padding count 0
        {0xA0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 5, 9},          // padding beyond the payload
        {0x80, 200, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1},              // an RTCP sender report
    };
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_FALSE(RtpPacket::parse(cases[i].data(), cases[i].size())) << i;
}

TEST(RtcpPacket, RoundTripsASenderReportWithBlocksAndCname) {
    RtcpPacket sr;
    sr.senderSsrc = 0x11111111;
    sr.senderInfo = RtcpPacket::SenderInfo{0x0102030405060708ull, 1234, 50, 8000};
    RtcpPacket::ReportBlock block;
    block.ssrc = 0x22222222;
    block.fractionLost = 25;
    block.cumulativeLost = -3; // negative after duplicates
    block.extendedMax = 0x10005;
    block.jitter = 17;
    block.lastSR = 0x03040506;
    // 65536 is one second in the field's 1/65536-second units; with 0x10005, one sequence cycle
    // plus 5, it checks that values wider than 16 bits survive.
    block.delaySinceLastSR = 65536;
    sr.reports.push_back(block);
    sr.cname = "orvo-17";
    const auto bytes = sr.build();
    EXPECT_EQ(bytes.size() % 4, 0u);
    const auto p = RtcpPacket::parse(bytes.data(), bytes.size());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->senderSsrc, sr.senderSsrc);
    ASSERT_TRUE(p->senderInfo);
    EXPECT_EQ(p->senderInfo->ntp, sr.senderInfo->ntp);
    EXPECT_EQ(p->senderInfo->octets, 8000u);
    ASSERT_EQ(p->reports.size(), 1u);
    EXPECT_EQ(p->reports[0].cumulativeLost, -3);
    EXPECT_EQ(p->reports[0].extendedMax, 0x10005u);
    EXPECT_EQ(p->reports[0].delaySinceLastSR, 65536u);
    EXPECT_EQ(p->cname, "orvo-17");

    RtcpPacket rr;
    rr.senderSsrc = 5;
    const auto rrBytes = rr.build();
    const auto q = RtcpPacket::parse(rrBytes.data(), rrBytes.size());
    ASSERT_TRUE(q);
    EXPECT_FALSE(q->senderInfo);
    EXPECT_TRUE(q->reports.empty());
}

TEST(RtcpPacket, RejectsMalformedCompounds) {
    RtcpPacket sr;
    sr.senderSsrc = 1;
    sr.senderInfo = RtcpPacket::SenderInfo{};
    sr.reports.resize(2);
    const auto good = sr.build();

    // good is a sender report with two zeroed blocks. Each copy breaks one rule: the last word cut
    // off, byte 3 (the low byte of the word count) claiming more than is there, a report count of
    // 9, or packet type 202 (SDES) opening the compound. {0x80, 201, 0, 0} is a receiver report
    // with no room for the sender SSRC.
    auto truncated = good;
    truncated.resize(good.size() - 4);
    auto lengthTooLong = good;
    lengthTooLong[3] = 0xFF;
    auto tooManyBlocks = good;
    tooManyBlocks[0] = 0x80 | 9;
    auto sdesFirst = good;
    sdesFirst[1] = 202;
    const std::vector<std::vector<uint8_t>> cases = {
        {}, {0x80, 201, 0, 0}, truncated, lengthTooLong, tooManyBlocks, sdesFirst};
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_FALSE(RtcpPacket::parse(cases[i].data(), cases[i].size())) << i;
}

TEST(RtpReceiveStatistics, CountsLossAcrossSequenceWrap) {
    RtpReceiveStatistics s;
    uint32_t ts = 0;
    // 65530 .. 65535, 0 .. 9 with 2 and 5 missing, and a duplicate of 7.
    for (uint32_t seq = 65530; seq < 65536 + 10; ++seq) {
        const auto wire = static_cast<uint16_t>(seq);
        if (wire == 2 || wire == 5) continue;
        EXPECT_TRUE(s.update(wire, ts, ts));
        ts += 160;
    }
    EXPECT_FALSE(s.update(9, ts, ts)); // duplicate of the newest
    // Extended sequences 65530 to 65545 make 16 expected and 14 arrive, so 2 are lost and the
    // fraction is 2 * 256 / 16 = 32. Arrival equals timestamp, so transit never changes and jitter
    // stays 0.
    EXPECT_EQ(s.extendedMax(), 65536u + 9);
    EXPECT_EQ(s.cumulativeLost(), 2u);
    RtcpPacket::ReportBlock block;
    s.fillReport(block);
    EXPECT_EQ(block.fractionLost, (2 * 256) / 16);
    EXPECT_EQ(block.jitter, 0u); // packets arrived exactly on their timestamps
    // The next interval has no loss.
    s.update(10, ts, ts);
    // Only the one packet since the last fillReport counts: 1 expected, 1 received, fraction 0.
    s.fillReport(block);
    EXPECT_EQ(block.fractionLost, 0);
}

TEST(RtpReceiveStatistics, FollowsASenderThatJumpsOnlyWhenTheJumpRepeats) {
    RtpReceiveStatistics s;
    s.update(100, 0, 0);
    s.update(101, 160, 160);
    EXPECT_FALSE(s.update(40000, 320, 320)); // a stray packet
    EXPECT_EQ(s.extendedMax(), 101u);
    // Only when 40001 follows the jump in order does the tracker restart there, and the gap from
    // 101 is not counted as loss.
    EXPECT_TRUE(s.update(40001, 480, 480)); // the sender really restarted
    EXPECT_EQ(s.extendedMax(), 40001u);
    EXPECT_EQ(s.cumulativeLost(), 0u);
}
