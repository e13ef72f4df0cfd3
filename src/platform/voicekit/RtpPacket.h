#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace voicekit {

// An RTP packet (RFC 3550): the fixed header, and where the payload lies in the datagram.
struct RtpPacket {
    bool marker = false;
    uint8_t payloadType = 0;
    uint16_t sequence = 0;
    uint32_t timestamp = 0;
    uint32_t ssrc = 0;
    uint8_t csrcCount = 0;
    const uint8_t *payload = nullptr; // into the parsed datagram
    size_t payloadLength = 0;

    // nullopt for anything that is not a well-formed version 2 packet: every length is checked.
    static std::optional<RtpPacket> parse(const uint8_t *data, size_t length);
    // A header without CSRCs or extension, followed by the payload, written into out; answers the
    // packet's length, or 0 when it does not fit in capacity.
    static size_t write(bool marker, uint8_t payloadType, uint16_t sequence, uint32_t timestamp,
                        uint32_t ssrc, const uint8_t *payload, size_t payloadLength, uint8_t *out,
                        size_t capacity);
    // The same packet in a vector of its own.
    static std::vector<uint8_t> build(bool marker, uint8_t payloadType, uint16_t sequence, uint32_t timestamp,
                                      uint32_t ssrc, const uint8_t *payload, size_t payloadLength);
};

} // namespace voicekit
