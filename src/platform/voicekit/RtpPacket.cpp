/*
 * Reads and writes version 2 RTP packets in network byte order. parse decodes the fixed header and
 * steps past the CSRC list, the header extension and the padding to find the payload, which stays
 * a pointer into the caller's datagram. write lays down a bare 12-byte header and copies the
 * payload behind it, and build sizes its vector exactly so that write always fits.
 */
#include "platform/voicekit/RtpPacket.h"

#include <cstring>

namespace voicekit {

namespace {
constexpr size_t kFixedHeader = 12;

uint16_t read16(const uint8_t *p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
uint32_t read32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void put16(uint8_t *out, uint16_t v) {
    out[0] = static_cast<uint8_t>(v >> 8);
    out[1] = static_cast<uint8_t>(v);
}
void put32(uint8_t *out, uint32_t v) {
    put16(out, static_cast<uint16_t>(v >> 16));
    put16(out + 2, static_cast<uint16_t>(v));
}
} // namespace

std::optional<RtpPacket> RtpPacket::parse(const uint8_t *data, size_t length) {
    if (!data || length < kFixedHeader || (data[0] >> 6) != 2) return std::nullopt;
    RtpPacket p;
    const bool padding = data[0] & 0x20;
    const bool extension = data[0] & 0x10;
    p.csrcCount = data[0] & 0x0F;
    p.marker = data[1] & 0x80;
    p.payloadType = data[1] & 0x7F;
    // 72-76 would be RTCP sender and receiver reports on a shared port.
    if (p.payloadType >= 72 && p.payloadType <= 76) return std::nullopt;
    p.sequence = read16(data + 2);
    p.timestamp = read32(data + 4);
    p.ssrc = read32(data + 8);
    // Each CSRC takes 4 bytes: with 2 of them the extension or payload starts at byte 20.
    size_t offset = kFixedHeader + 4u * p.csrcCount;
    if (offset > length) return std::nullopt;
    if (extension) {
        if (offset + 4 > length) return std::nullopt;
        // The extension's own 4-byte header carries its length in 32-bit words at bytes 2 and 3,
        // so a length of 1 moves the offset 8 bytes on.
        offset += 4 + 4u * read16(data + offset + 2);
        if (offset > length) return std::nullopt;
    }
    size_t end = length;
    if (padding) {
        // The last byte counts the padding, itself included: with offset 12, length 172 and 4
        // there, the payload is 156 bytes.
        const size_t pad = data[length - 1];
        if (pad == 0 || pad > end - offset) return std::nullopt;
        end -= pad;
    }
    p.payload = data + offset;
    p.payloadLength = end - offset;
    return p;
}

size_t RtpPacket::write(bool marker, uint8_t payloadType, uint16_t sequence, uint32_t timestamp,
                        uint32_t ssrc, const uint8_t *payload, size_t payloadLength, uint8_t *out,
                        size_t capacity) {
    if (capacity < kFixedHeader || payloadLength > capacity - kFixedHeader) return 0;
    // 0x80 is version 2 with no padding, no extension and no CSRCs.
    out[0] = 0x80;
    out[1] = static_cast<uint8_t>((marker ? 0x80 : 0) | (payloadType & 0x7F));
    put16(out + 2, sequence);
    put32(out + 4, timestamp);
    put32(out + 8, ssrc);
    if (payloadLength > 0) std::memcpy(out + kFixedHeader, payload, payloadLength);
    return kFixedHeader + payloadLength;
}

std::vector<uint8_t> RtpPacket::build(bool marker, uint8_t payloadType, uint16_t sequence, uint32_t timestamp,
                                      uint32_t ssrc, const uint8_t *payload, size_t payloadLength) {
    std::vector<uint8_t> out(kFixedHeader + payloadLength);
    write(marker, payloadType, sequence, timestamp, ssrc, payload, payloadLength, out.data(), out.size());
    return out;
}

} // namespace voicekit
