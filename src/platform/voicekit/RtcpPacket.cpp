/*
 * Reads and writes compound RTCP packets. parse walks the packets by their length fields, takes
 * the sender SSRC, sender info and report blocks from the leading SR or RR only, gets the CNAME
 * from SDES chunks of that same SSRC, and skips any other type. build writes one SR when
 * senderInfo is set, or an RR otherwise, then one SDES chunk with the CNAME, patching each length
 * field once its packet is complete.
 */
#include "platform/voicekit/RtcpPacket.h"

namespace voicekit {

namespace {
constexpr uint8_t kSR = 200;
constexpr uint8_t kRR = 201;
constexpr uint8_t kSDES = 202;
constexpr uint8_t kCNAME = 1;
constexpr size_t kReportBlockSize = 24;
constexpr size_t kSenderInfoSize = 20;

uint32_t read32(const uint8_t *p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
void put32(std::vector<uint8_t> &out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}
void putHeader(std::vector<uint8_t> &out, uint8_t count, uint8_t type) {
    // 0x80 sets version 2 without padding; the count has only 5 bits, which is why build caps the
    // report blocks at 31.
    out.push_back(static_cast<uint8_t>(0x80 | (count & 0x1F)));
    out.push_back(type);
    out.push_back(0);
    out.push_back(0); // length, patched once the packet is complete
}
void patchLength(std::vector<uint8_t> &out, size_t start) {
    // The length field counts 32-bit words minus one: an SR with one report block is 4+4+20+24 =
    // 52 bytes, 13 words, stored as 12.
    const size_t words = (out.size() - start) / 4 - 1;
    out[start + 2] = static_cast<uint8_t>(words >> 8);
    out[start + 3] = static_cast<uint8_t>(words);
}

RtcpPacket::ReportBlock readBlock(const uint8_t *p) {
    RtcpPacket::ReportBlock b;
    b.ssrc = read32(p);
    b.fractionLost = p[4];
    int32_t lost = (int32_t(p[5]) << 16) | (int32_t(p[6]) << 8) | int32_t(p[7]);
    // Sign-extends the 24-bit field, so 0xFFFFFF becomes -1.
    if (lost & 0x800000) lost -= 0x1000000;
    b.cumulativeLost = lost;
    b.extendedMax = read32(p + 8);
    b.jitter = read32(p + 12);
    b.lastSR = read32(p + 16);
    b.delaySinceLastSR = read32(p + 20);
    return b;
}

void readSdes(RtcpPacket &out, const uint8_t *p, size_t length, int chunks) {
    size_t offset = 0;
    for (int c = 0; c < chunks && offset + 4 <= length; ++c) {
        const uint32_t ssrc = read32(p + offset);
        offset += 4;
        while (offset < length && p[offset] != 0) {
            // Each item is a type byte, a length byte and that many bytes of text; an item running
            // past the chunk ends the SDES parse.
            if (offset + 2 > length) return;
            const uint8_t type = p[offset];
            const size_t len = p[offset + 1];
            if (offset + 2 + len > length) return;
            if (type == kCNAME && ssrc == out.senderSsrc)
                out.cname.assign(reinterpret_cast<const char *>(p + offset + 2), len);
            offset += 2 + len;
        }
        // An item list ending at 11 has its zero at 11 and the next chunk at 12; ending at 12, a
        // whole zero word follows and the next chunk is at 16.
        offset = (offset + 4) & ~size_t(3); // the end marker, then padding to a word
    }
}
} // namespace

std::optional<RtcpPacket> RtcpPacket::parse(const uint8_t *data, size_t length) {
    if (!data || length < 8 || length % 4 != 0) return std::nullopt;
    RtcpPacket out;
    size_t offset = 0;
    bool first = true;
    while (offset < length) {
        if (length - offset < 4) return std::nullopt;
        const uint8_t *p = data + offset;
        if ((p[0] >> 6) != 2) return std::nullopt;
        const int count = p[0] & 0x1F;
        const uint8_t type = p[1];
        // Size in bytes from the length field, header included: a field of 1 means 8 bytes.
        const size_t size = 4 * (size_t((p[2] << 8) | p[3]) + 1);
        if (size > length - offset) return std::nullopt;
        if (first && type != kSR && type != kRR) return std::nullopt;
        if (type == kSR || type == kRR) {
            const size_t infoSize = type == kSR ? kSenderInfoSize : 0;
            // The body must hold the SSRC, the 20 bytes of sender info in an SR, and count blocks
            // of 24 bytes.
            if (size < 8 + infoSize + kReportBlockSize * size_t(count)) return std::nullopt;
            // Later SR or RR packets in the compound are checked for size but contribute nothing.
            if (first) {
                out.senderSsrc = read32(p + 4);
                if (type == kSR) {
                    SenderInfo info;
                    info.ntp = (uint64_t(read32(p + 8)) << 32) | read32(p + 12);
                    info.rtpTimestamp = read32(p + 16);
                    info.packets = read32(p + 20);
                    info.octets = read32(p + 24);
                    out.senderInfo = info;
                }
                for (int i = 0; i < count; ++i)
                    out.reports.push_back(readBlock(p + 8 + infoSize + kReportBlockSize * size_t(i)));
            }
        } else if (type == kSDES) {
            readSdes(out, p + 4, size - 4, count);
        }
        first = false;
        offset += size;
    }
    return out;
}

std::vector<uint8_t> RtcpPacket::build() const {
    std::vector<uint8_t> out;
    const size_t count = reports.size() > 31 ? 31 : reports.size();
    putHeader(out, static_cast<uint8_t>(count), senderInfo ? kSR : kRR);
    put32(out, senderSsrc);
    if (senderInfo) {
        put32(out, static_cast<uint32_t>(senderInfo->ntp >> 32));
        put32(out, static_cast<uint32_t>(senderInfo->ntp));
        put32(out, senderInfo->rtpTimestamp);
        put32(out, senderInfo->packets);
        put32(out, senderInfo->octets);
    }
    for (size_t i = 0; i < count; ++i) {
        const ReportBlock &b = reports[i];
        put32(out, b.ssrc);
        // Masking keeps the low 24 bits of two's complement, so -1 goes out as 0xFFFFFF and parse
        // reads it back as -1.
        put32(out, (uint32_t(b.fractionLost) << 24) | (uint32_t(b.cumulativeLost) & 0xFFFFFF));
        put32(out, b.extendedMax);
        put32(out, b.jitter);
        put32(out, b.lastSR);
        put32(out, b.delaySinceLastSR);
    }
    patchLength(out, 0);

    const size_t sdes = out.size();
    putHeader(out, 1, kSDES);
    put32(out, senderSsrc);
    // The item length is a single byte, so a longer CNAME is cut at 255 bytes.
    const size_t len = cname.size() > 255 ? 255 : cname.size();
    out.push_back(kCNAME);
    out.push_back(static_cast<uint8_t>(len));
    out.insert(out.end(), cname.begin(), cname.begin() + static_cast<std::ptrdiff_t>(len));
    // A zero byte ends the item list, then zeros pad to a word: with an 8-byte CNAME the SDES
    // packet reaches 19 bytes and pads to 20.
    out.push_back(0);
    while (out.size() % 4)
        out.push_back(0);
    patchLength(out, sdes);
    return out;
}

} // namespace voicekit
