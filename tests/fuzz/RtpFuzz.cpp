// Voice datagrams from a peer: each read as RTP (header, sequence bookkeeping, the payload through
// the codec its type names) and as RTCP. The input is a run of datagrams, each
// after a two-byte big-endian length.

#include "FuzzSupport.h"

#include "platform/voicekit/AudioCodec.h"
#include "platform/voicekit/AudioTransport.h"
#include "platform/voicekit/CodecList.h"
#include "platform/voicekit/RtcpPacket.h"
#include "platform/voicekit/RtpPacket.h"
#include "platform/voicekit/RtpReceiveStatistics.h"

#include <QtEndian>
#include <cmath>
#include <memory>
#include <vector>

using namespace voicekit;

namespace {
// Equal only when every field of the two report blocks matches; samePacket calls it for each block
// in turn.
bool sameReport(const RtcpPacket::ReportBlock &a, const RtcpPacket::ReportBlock &b) {
    return a.ssrc == b.ssrc && a.fractionLost == b.fractionLost && a.cumulativeLost == b.cumulativeLost &&
           a.extendedMax == b.extendedMax && a.jitter == b.jitter && a.lastSR == b.lastSR &&
           a.delaySinceLastSR == b.delaySinceLastSR;
}

// Compares what an RTCP round trip must keep: sender SSRC, cname, the presence and fields of the
// sender info, and the report blocks in order. Sizes and sender-info presence are checked first,
// so the later reads of b's blocks and sender info stay in range.
bool samePacket(const RtcpPacket &a, const RtcpPacket &b) {
    if (a.senderSsrc != b.senderSsrc || a.cname != b.cname || a.reports.size() != b.reports.size() ||
        a.senderInfo.has_value() != b.senderInfo.has_value())
        return false;
    if (a.senderInfo &&
        (a.senderInfo->ntp != b.senderInfo->ntp || a.senderInfo->rtpTimestamp != b.senderInfo->rtpTimestamp ||
         a.senderInfo->packets != b.senderInfo->packets || a.senderInfo->octets != b.senderInfo->octets))
        return false;
    for (size_t i = 0; i < a.reports.size(); ++i)
        if (!sameReport(a.reports[i], b.reports[i])) return false;
    return true;
}

// What the receiving side of a channel keeps between datagrams.
struct Receiver {
    // Each datagram that the statistics accept updates them, and they decide whether its payload
    // goes on to the decoder.
    RtpReceiveStatistics statistics;
    std::unique_ptr<AudioCodec> decoder;
    // -1 means no decoder is held, so the next packet of any known type builds one.
    int payloadType = -1;
    // Reused for every decode and cleared just before each one, so its size counts only the
    // current packet's samples.
    std::vector<int16_t> pcm;
    uint32_t arrival = 0;

    void readRtp(const uint8_t *data, size_t size) {
        const auto packet = RtpPacket::parse(data, size);
        if (!packet) return;
        // A parsed payload must start after the 12-byte fixed header and end within the datagram.
        FUZZ_CHECK(packet->payload >= data + 12 && packet->payload + packet->payloadLength <= data + size);
        // What is read, written again, reads the same.
        const std::vector<uint8_t> again =
            RtpPacket::build(packet->marker, packet->payloadType, packet->sequence, packet->timestamp,
                             packet->ssrc, packet->payload, packet->payloadLength);
        // Rebuilding from the parsed fields and parsing again must give the same header fields and
        // payload bytes.
        const auto back = RtpPacket::parse(again.data(), again.size());
        FUZZ_CHECK(back && back->marker == packet->marker && back->payloadType == packet->payloadType &&
                   back->sequence == packet->sequence && back->timestamp == packet->timestamp &&
                   back->ssrc == packet->ssrc && back->payloadLength == packet->payloadLength &&
                   std::equal(back->payload, back->payload + back->payloadLength, packet->payload));

        // The arrival clock ignores the input and advances 160 per datagram, so the third datagram
        // arrives at 480.
        arrival += 160;
        // A packet the statistics reject is neither decoded nor allowed to change the codec.
        if (!statistics.update(packet->sequence, packet->timestamp, arrival)) return;
        // The codec is looked up only when the payload type changes. An unknown type or a failed
        // create leaves payloadType at -1, so the next packet looks again.
        if (packet->payloadType != payloadType) {
            const auto codec = CodecList::findByPayloadType(packet->payloadType);
            decoder = codec ? AudioCodec::create(*codec) : nullptr;
            payloadType = decoder ? packet->payloadType : -1;
        }
        if (!decoder) return;
        pcm.clear();
        // The bound is checked only when decode reports success.
        if (decoder->decode(packet->payload, packet->payloadLength, pcm))
            FUZZ_CHECK(pcm.size() <= packet->payloadLength * 2); // 16 kHz: at most two samples a byte
    }

    // Static, since RTCP reading keeps nothing between datagrams.
    static void readRtcp(const uint8_t *data, size_t size) {
        const auto packet = RtcpPacket::parse(data, size);
        if (!packet) return;
        const std::vector<uint8_t> again = packet->build();
        const auto back = RtcpPacket::parse(again.data(), again.size());
        // Packets with more than 31 report blocks skip the comparison, because an RTCP header's
        // five-bit count cannot hold that many.
        FUZZ_CHECK(back && (packet->reports.size() > 31 || samePacket(*back, *packet)));
    }
};

// Frames each packet as LLVMFuzzerTestOneInput reads it: a two-byte big-endian size, then the
// bytes.
QByteArray datagrams(const std::vector<std::vector<uint8_t>> &packets) {
    QByteArray out;
    for (const auto &packet : packets) {
        char length[2];
        qToBigEndian(quint16(packet.size()), length);
        out.append(length, 2).append(reinterpret_cast<const char *>(packet.data()), qsizetype(packet.size()));
    }
    return out;
}

// A second of a tone in each codec, made by the kit's own encoders, with its reports.
QList<QByteArray> seeds() {
    QList<QByteArray> out;
    // Each codec that can build an encoder gives one seed: eight tone frames, then two RTCP
    // reports.
    for (int i = 0; i < CodecList::count(); ++i) {
        const auto codec = CodecList::at(i);
        const auto encoder = AudioCodec::create(*codec);
        if (!encoder) continue;
        std::vector<std::vector<uint8_t>> packets;
        int16_t frame[kFrameSamples];
        for (int n = 0; n < 8; ++n) {
            for (int s = 0; s < kFrameSamples; ++s)
                frame[s] = int16_t(8000 * std::sin((n * kFrameSamples + s) * 0.17));
            std::vector<uint8_t> payload;
            encoder->encode(frame, payload);
            // The marker is set on the first frame only, sequences run 100 to 107, and timestamps
            // step by one frame's worth.
            packets.push_back(RtpPacket::build(n == 0, uint8_t(codec->pltype), uint16_t(100 + n),
                                               uint32_t(n * encoder->timestampsPerFrame()), 0x1234,
                                               payload.data(), payload.size()));
        }
        RtcpPacket report;
        report.senderSsrc = 0x1234;
        report.senderInfo = RtcpPacket::SenderInfo{0x0102030405060708ULL, 960, 8, 1280};
        report.reports.push_back({0x5678, 12, -3, 65536 + 107, 40, 0x1111, 0x2222});
        report.cname = "alice@203.0.113.5";
        packets.push_back(report.build());
        // The second report has no sender info, so seeds reach both branches of samePacket.
        report.senderInfo.reset();
        packets.push_back(report.build());
        out.append(datagrams(packets));
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    fuzzsupport::initialize(argc, argv);
    fuzzsupport::writeSeeds(seeds());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // A fresh Receiver for each input, so codec and statistics state carry over only between the
    // datagrams of one input.
    auto receiver = std::make_unique<Receiver>();
    for (size_t at = 0; at + 2 <= size;) {
        // The declared length is cut to what remains. With size 10 and a declared 300, length
        // becomes 8 and the loop ends. A single trailing byte is never read.
        const size_t length = std::min<size_t>(qFromBigEndian<quint16>(data + at), size - at - 2);
        // A buffer of its own, so a read past the datagram's end is caught.
        const std::vector<uint8_t> datagram(data + at + 2, data + at + 2 + length);
        receiver->readRtp(datagram.data(), datagram.size());
        // Every datagram is read both as RTP and as RTCP, whichever it resembles.
        Receiver::readRtcp(datagram.data(), datagram.size());
        at += 2 + length;
    }
    return 0;
}
