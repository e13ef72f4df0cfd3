#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace voicekit {

// A compound RTCP packet (RFC 3550): a sender or receiver report, its report blocks, and the SDES CNAME.
struct RtcpPacket {
    struct ReportBlock {
        uint32_t ssrc = 0;
        uint8_t fractionLost = 0;
        int32_t cumulativeLost = 0; // 24-bit signed on the wire
        uint32_t extendedMax = 0;
        uint32_t jitter = 0;
        uint32_t lastSR = 0;
        uint32_t delaySinceLastSR = 0; // 1/65536 s
    };
    struct SenderInfo {
        uint64_t ntp = 0;
        uint32_t rtpTimestamp = 0;
        uint32_t packets = 0;
        uint32_t octets = 0;
    };

    uint32_t senderSsrc = 0;
    std::optional<SenderInfo> senderInfo; // present in a sender report
    std::vector<ReportBlock> reports;
    std::string cname;

    // nullopt unless the datagram is a valid compound packet starting with SR or RR; all lengths checked.
    static std::optional<RtcpPacket> parse(const uint8_t *data, size_t length);
    std::vector<uint8_t> build() const;
};

} // namespace voicekit
