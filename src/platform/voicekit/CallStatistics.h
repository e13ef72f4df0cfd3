#pragma once

#include <cstdint>

namespace voicekit {

// What the receiver reports of a channel's incoming stream, and the channel's traffic counters.
struct CallStatistics {
    uint16_t fractionLost = 0;
    uint32_t cumulativeLost = 0;
    uint32_t extendedMax = 0;
    uint32_t jitter = 0;
    int32_t rttMs = -1;
    int32_t bytesSent = 0;
    int32_t packetsSent = 0;
    int32_t bytesReceived = 0;
    int32_t packetsReceived = 0;
};

} // namespace voicekit
