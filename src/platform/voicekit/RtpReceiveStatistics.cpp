/*
 * Each arriving packet's sequence number and timestamps go through update, which extends 16-bit
 * sequence numbers across wraps, rejects duplicates and unconfirmed jumps, and keeps a running
 * interarrival jitter. cumulativeLost and fillReport turn those counters into report-block fields,
 * and fillReport also moves the baseline of the report interval.
 */
#include "platform/voicekit/RtpReceiveStatistics.h"

#include <cstdlib>

namespace voicekit {

namespace {
constexpr uint32_t kMaxDropout = 3000;
constexpr uint32_t kMaxMisorder = 100;
constexpr uint32_t kSeqMod = 1u << 16;
} // namespace

bool RtpReceiveStatistics::update(uint16_t seq, uint32_t rtpTimestamp, uint32_t arrival) {
    if (!started_) {
        started_ = true;
        baseSeq_ = seq;
        maxSeq_ = seq;
        badSeq_ = kSeqMod + 1;
    } else {
        // The 16-bit difference handles the wrap: maxSeq 65535 and seq 2 give delta 3, a step
        // forward, and because 2 < 65535 one more cycle of 65536 is counted.
        const uint16_t delta = static_cast<uint16_t>(seq - maxSeq_);
        if (delta == 0) {
            return false; // duplicate
        } else if (delta < kMaxDropout) {
            if (seq < maxSeq_) cycles_ += kSeqMod;
            maxSeq_ = seq;
        } else if (delta <= kSeqMod - kMaxMisorder) {
            // A large jump: believe it only when the next packet follows on, as after a sender restart.
            if (seq == badSeq_) {
                reset();
                started_ = true;
                baseSeq_ = seq;
                maxSeq_ = seq;
            } else {
                badSeq_ = (uint32_t(seq) + 1) & (kSeqMod - 1);
                return false;
            }
        }
        // else: a reordered or duplicated old packet; counted, not moving the maximum
    }
    ++received_;

    const int64_t transit = int64_t(arrival) - int64_t(rtpTimestamp);
    if (haveTransit_) {
        int64_t d = transit - lastTransit_;
        // Both clocks wrap at 32 bits; keep the difference small.
        d = static_cast<int32_t>(static_cast<uint32_t>(d));
        d = std::llabs(d);
        // Adds |D| minus J/16 to J, which is kept scaled by 16; unsigned wrap performs the
        // subtraction. From 0, a d of 160 gives 160 (jitter() 10), and a second d of 160 gives 310
        // (19).
        jitter_ += static_cast<uint32_t>(d - ((jitter_ + 8) >> 4));
    }
    lastTransit_ = transit;
    haveTransit_ = true;
    return true;
}

uint32_t RtpReceiveStatistics::cumulativeLost() const {
    if (!started_) return 0;
    const int64_t expected = int64_t(extendedMax()) - int64_t(baseSeq_) + 1;
    const int64_t lost = expected - int64_t(received_);
    return lost > 0 ? static_cast<uint32_t>(lost) : 0;
}

void RtpReceiveStatistics::fillReport(RtcpPacket::ReportBlock &block) {
    const uint32_t expected = extendedMax() - baseSeq_ + 1;
    const uint32_t expectedInterval = expected - expectedPrior_;
    const uint32_t receivedInterval = received_ - receivedPrior_;
    expectedPrior_ = expected;
    receivedPrior_ = received_;
    const int64_t lostInterval = int64_t(expectedInterval) - int64_t(receivedInterval);
    // The lost share of the interval in 1/256: 5 lost of 50 expected gives 25.
    block.fractionLost = (expectedInterval == 0 || lostInterval <= 0)
                             ? 0
                             : static_cast<uint8_t>((lostInterval << 8) / expectedInterval);
    const uint32_t lost = cumulativeLost();
    // 0x7FFFFF is the largest positive value the 24-bit wire field holds.
    block.cumulativeLost = lost > 0x7FFFFF ? 0x7FFFFF : static_cast<int32_t>(lost);
    block.extendedMax = extendedMax();
    block.jitter = jitter();
}

} // namespace voicekit
