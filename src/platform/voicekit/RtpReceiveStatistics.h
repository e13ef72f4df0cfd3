#pragma once

#include "platform/voicekit/RtcpPacket.h"

#include <cstdint>

namespace voicekit {

// Sequence, loss and jitter bookkeeping of one incoming RTP stream, as a receiver report needs it.
class RtpReceiveStatistics {
public:
    // arrival is the local clock in RTP timestamp units; answers false for a packet to drop
    // (a duplicate or one from far outside the current sequence window).
    bool update(uint16_t sequence, uint32_t rtpTimestamp, uint32_t arrival);
    void reset() { *this = RtpReceiveStatistics(); }

    bool hasData() const { return received_ > 0; }
    uint32_t extendedMax() const { return cycles_ + maxSeq_; }
    uint32_t cumulativeLost() const;
    uint32_t jitter() const { return jitter_ >> 4; }
    uint32_t packetsReceived() const { return received_; }
    // Fills loss, sequence and jitter of a report block and starts the next report interval.
    void fillReport(RtcpPacket::ReportBlock &block);

private:
    bool started_ = false;
    uint16_t maxSeq_ = 0;
    uint32_t cycles_ = 0;
    uint32_t baseSeq_ = 0;
    uint32_t badSeq_ = 0x10000 + 1;
    uint32_t received_ = 0;
    uint32_t expectedPrior_ = 0;
    uint32_t receivedPrior_ = 0;
    int64_t lastTransit_ = 0;
    bool haveTransit_ = false;
    uint32_t jitter_ = 0; // scaled by 16
};

} // namespace voicekit
