#include "platform/voicekit/VoiceChannel.h"

#include "platform/voicekit/CodecList.h"
#include "platform/voicekit/RtcpPacket.h"
#include "platform/voicekit/RtpPacket.h"
#include "platform/voicekit/VoiceKitErrors.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cstring>
#include <poll.h>
#include <random>
#include <sys/eventfd.h>
#include <unistd.h>

namespace voicekit {

namespace {
using Clock = std::chrono::steady_clock;
constexpr size_t kMaxDatagram = 2048;
constexpr auto kFirstReport = std::chrono::milliseconds(1000);
constexpr auto kReportInterval = std::chrono::milliseconds(5000);

uint32_t randomWord() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    return generator();
}

uint64_t ntpNow() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    const uint64_t seconds = uint64_t(micros / 1000000) + 2208988800ull;
    const uint64_t fraction = (uint64_t(micros % 1000000) << 32) / 1000000;
    return (seconds << 32) | fraction;
}

uint32_t middle32(uint64_t ntp) {
    return static_cast<uint32_t>(ntp >> 16);
}

bool parseAddress(const char *ip, in_addr &out) {
    return ip && inet_pton(AF_INET, ip, &out) == 1;
}
} // namespace

VoiceChannel::VoiceChannel(int id)
    : id_(id)
    , ssrc_(randomWord())
    , sendCodec_(CodecList::defaultSendCodec())
    , encoder_(AudioCodec::create(sendCodec_))
    , sequence_(static_cast<uint16_t>(randomWord()))
    , timestamp_(randomWord()) {
    localIp_.s_addr = htonl(INADDR_ANY);
}

VoiceChannel::~VoiceChannel() {
    shutdown();
}

int VoiceChannel::setSendCodec(const CodecInst &codec) {
    if (const int error = CodecList::validateSendCodec(codec)) return error;
    auto encoder = AudioCodec::create(codec);
    if (!encoder) return errors::kInvalidPayloadName;
    std::lock_guard lock(sendMutex_);
    sendCodec_ = codec;
    encoder_ = std::move(encoder);
    pendingPayload_.clear();
    pendingFrames_ = 0;
    return errors::kNone;
}

CodecInst VoiceChannel::sendCodec() const {
    std::lock_guard lock(sendMutex_);
    return sendCodec_;
}

int VoiceChannel::setSendAddress(const char *ip) {
    in_addr address{};
    if (!parseAddress(ip, address)) return errors::kInvalidIPAddress;
    sendAddress_ = address.s_addr;
    return errors::kNone;
}

int VoiceChannel::setSendPort(int port) {
    // RTCP goes to the port above.
    if (port <= 0 || port >= 65535) return errors::kInvalidPort;
    std::lock_guard lock(sendMutex_);
    sendPort_ = static_cast<uint16_t>(port);
    return errors::kNone;
}

int VoiceChannel::setRecPort(int port, const char *localIp) {
    if (port <= 0 || port >= 65535) return errors::kInvalidPort;
    in_addr local{};
    local.s_addr = htonl(INADDR_ANY);
    if (localIp && *localIp && !parseAddress(localIp, local)) return errors::kInvalidIPAddress;
    if (listening_) return errors::kAlreadyListening;
    std::lock_guard lock(sendMutex_);
    recPort_ = static_cast<uint16_t>(port);
    localIp_ = local;
    return errors::kNone;
}

int VoiceChannel::startListen() {
    if (listening_) return errors::kAlreadyListening;
    auto rtp = std::make_unique<UdpSocket>();
    auto rtcp = std::make_unique<UdpSocket>();
    {
        std::lock_guard lock(sendMutex_);
        if (recPort_ == 0) return errors::kNoPort;
        if (!rtp->bind(recPort_, localIp_) || !rtcp->bind(static_cast<uint16_t>(recPort_ + 1), localIp_))
            return errors::kCannotBindReceiveSocket;
        // Sending goes out of the listening port, so a peer behind NAT can answer to it.
        rtpSocket_ = std::move(rtp);
        rtcpSocket_ = std::move(rtcp);
    }
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) return errors::kCannotCreateReceiveThread;
    stopReceiving_ = false;
    nextRtcp_ = Clock::now() + kFirstReport;
    {
        std::lock_guard lock(statsMutex_);
        receiveStats_.reset();
        haveRemoteSsrc_ = false;
    }
    receiver_ = std::thread([this] { receiveLoop(); });
    listening_ = true;
    return errors::kNone;
}

int VoiceChannel::stopListen() {
    if (receiver_.joinable()) {
        stopReceiving_ = true;
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
        receiver_.join();
    }
    if (wakeFd_ >= 0) {
        ::close(wakeFd_);
        wakeFd_ = -1;
    }
    listening_ = false;
    std::lock_guard lock(sendMutex_);
    rtcpSocket_.reset();
    // A sending channel keeps a socket of its own.
    if (sending_)
        rtpSocket_ = std::make_unique<UdpSocket>();
    else
        rtpSocket_.reset();
    return errors::kNone;
}

int VoiceChannel::startSend() {
    if (sending_) return errors::kAlreadySending;
    std::lock_guard lock(sendMutex_);
    if (sendPort_ == 0 || sendAddress_ == 0) return errors::kNoPort;
    if (!rtpSocket_) {
        rtpSocket_ = std::make_unique<UdpSocket>();
        if (!rtpSocket_->valid()) return errors::kCannotBindSendSocket;
    }
    pendingPayload_.clear();
    pendingFrames_ = 0;
    marker_ = true;
    sending_ = true;
    return errors::kNone;
}

int VoiceChannel::stopSend() {
    std::lock_guard lock(sendMutex_);
    sending_ = false;
    if (!listening_) rtpSocket_.reset();
    return errors::kNone;
}

void VoiceChannel::setPlaying(bool playing) {
    if (playing && !playing_) jitter_.reset(); // start from what arrives now, not from what piled up
    playing_ = playing;
    if (!playing) level_.clear();
}

int VoiceChannel::startPlayingFile(InStream *stream, float scaling) {
    std::lock_guard lock(fileMutex_);
    if (fileStream_) return errors::kAlreadyPlaying;
    fileStream_ = stream;
    fileScaling_ = scaling;
    return errors::kNone;
}

void VoiceChannel::stopPlayingFile() {
    std::lock_guard lock(fileMutex_);
    fileStream_ = nullptr;
}

bool VoiceChannel::playingFile() {
    std::lock_guard lock(fileMutex_);
    return fileStream_ != nullptr;
}

CallStatistics VoiceChannel::statistics() {
    CallStatistics s;
    {
        std::lock_guard lock(statsMutex_);
        RtcpPacket::ReportBlock block;
        RtpReceiveStatistics copy = receiveStats_; // reading must not start a new report interval
        copy.fillReport(block);
        s.fractionLost = block.fractionLost;
        s.cumulativeLost = receiveStats_.cumulativeLost();
        s.extendedMax = receiveStats_.extendedMax();
        s.jitter = receiveStats_.jitter();
        s.rttMs = rttMs_;
        s.bytesReceived = static_cast<int32_t>(bytesReceived_);
        s.packetsReceived = static_cast<int32_t>(receiveStats_.packetsReceived());
    }
    std::lock_guard lock(sendMutex_);
    s.bytesSent = static_cast<int32_t>(octetsSent_);
    s.packetsSent = static_cast<int32_t>(packetsSent_);
    return s;
}

void VoiceChannel::shutdown() {
    stopListen();
    stopSend();
    playing_ = false;
    stopPlayingFile();
}

void VoiceChannel::sendFrame(const int16_t *frame) {
    std::lock_guard lock(sendMutex_);
    if (!sending_ || !rtpSocket_ || !encoder_) return;
    if (!encoder_->encode(frame, pendingPayload_)) return;
    const int framesPerPacket = sendCodec_.pacsize / (sendCodec_.plfreq / 100);
    if (++pendingFrames_ < framesPerPacket) return;
    const auto packet = RtpPacket::build(marker_, static_cast<uint8_t>(sendCodec_.pltype), sequence_,
                                         timestamp_, ssrc_, pendingPayload_.data(), pendingPayload_.size());
    in_addr to{};
    to.s_addr = sendAddress_;
    if (rtpSocket_->sendTo(to, sendPort_, packet.data(), packet.size())) {
        ++packetsSent_;
        octetsSent_ += static_cast<uint32_t>(pendingPayload_.size());
    }
    lastSentTimestamp_ = timestamp_;
    marker_ = false;
    ++sequence_;
    timestamp_ += static_cast<uint32_t>(pendingFrames_ * encoder_->timestampsPerFrame());
    pendingPayload_.clear();
    pendingFrames_ = 0;
}

bool VoiceChannel::playoutFrame(int16_t *frame) {
    if (!playing_) return false;
    jitter_.get(frame);
    {
        std::lock_guard lock(fileMutex_);
        if (fileStream_) {
            std::array<int16_t, kFrameSamples> file{};
            const int n = fileStream_->Read(file.data(), kFrameBytes);
            if (n < kFrameBytes) {
                fileStream_ = nullptr; // a short pull ends the file; its last part is not played
            } else {
                for (int i = 0; i < kFrameSamples; ++i) {
                    const float mixed = frame[i] + file[i] * fileScaling_;
                    frame[i] = static_cast<int16_t>(mixed > 32767.f    ? 32767
                                                    : mixed < -32768.f ? -32768
                                                                       : mixed);
                }
            }
        }
    }
    level_.update(frame, kFrameSamples);
    return true;
}

bool VoiceChannel::fromPeer(in_addr from) const {
    const uint32_t peer = sendAddress_;
    return peer != 0 && from.s_addr == peer;
}

void VoiceChannel::receiveLoop() {
    while (!stopReceiving_) {
        std::array<pollfd, 3> fds{};
        fds[0] = {rtpSocket_->fd(), POLLIN, 0};
        fds[1] = {rtcpSocket_->fd(), POLLIN, 0};
        fds[2] = {wakeFd_, POLLIN, 0};
        const auto untilReport =
            std::chrono::duration_cast<std::chrono::milliseconds>(nextRtcp_ - Clock::now()).count();
        const int timeout = untilReport < 0 ? 0 : static_cast<int>(untilReport);
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        if (stopReceiving_) break;
        if (fds[0].revents & POLLIN) readRtp();
        if (fds[1].revents & POLLIN) readRtcp();
        if (Clock::now() >= nextRtcp_) {
            sendRtcp();
            // Spread reports between 0.5 and 1.5 intervals so peers do not fall into step.
            const auto spread = std::chrono::milliseconds(randomWord() % kReportInterval.count());
            nextRtcp_ = Clock::now() + kReportInterval / 2 + spread;
        }
    }
}

void VoiceChannel::readRtp() {
    std::array<uint8_t, kMaxDatagram> buffer{};
    for (;;) {
        in_addr from{};
        bool truncated = false;
        const long n = rtpSocket_->receiveFrom(buffer.data(), buffer.size(), from, truncated);
        if (n < 0) return;
        if (!truncated && fromPeer(from)) handleRtp(buffer.data(), static_cast<size_t>(n));
    }
}

void VoiceChannel::readRtcp() {
    std::array<uint8_t, kMaxDatagram> buffer{};
    for (;;) {
        in_addr from{};
        bool truncated = false;
        const long n = rtcpSocket_->receiveFrom(buffer.data(), buffer.size(), from, truncated);
        if (n < 0) return;
        if (truncated || !fromPeer(from)) continue;
        if (const auto packet = RtcpPacket::parse(buffer.data(), static_cast<size_t>(n))) handleRtcp(*packet);
    }
}

void VoiceChannel::handleRtp(const uint8_t *data, size_t length) {
    const auto packet = RtpPacket::parse(data, length);
    if (!packet || packet->payloadLength == 0) return;
    if (packet->payloadType != decoderPayloadType_) {
        const auto codec = CodecList::findByPayloadType(packet->payloadType);
        if (!codec) return;
        decoder_ = AudioCodec::create(*codec);
        decoderPayloadType_ = decoder_ ? packet->payloadType : -1;
        pendingSamples_.clear();
        if (!decoder_) return;
    }
    const uint32_t clockRate = static_cast<uint32_t>(decoder_->timestampsPerFrame() * 100);
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
    const auto arrival = static_cast<uint32_t>(uint64_t(now.count()) * clockRate / 1000000);
    {
        std::lock_guard lock(statsMutex_);
        if (!haveRemoteSsrc_ || packet->ssrc != remoteSsrc_) {
            // A new source: its sequence and timing start afresh.
            receiveStats_.reset();
            remoteSsrc_ = packet->ssrc;
            haveRemoteSsrc_ = true;
            lastSRMiddle_ = 0;
            jitter_.reset();
            pendingSamples_.clear();
        }
        if (!receiveStats_.update(packet->sequence, packet->timestamp, arrival)) return;
        bytesReceived_ += static_cast<uint32_t>(packet->payloadLength);
    }
    decoded_.clear();
    if (!decoder_->decode(packet->payload, packet->payloadLength, decoded_)) return;
    // The jitter buffer counts in 16 kHz samples whatever the codec's clock.
    const uint32_t scale = static_cast<uint32_t>(kFrameSamples / decoder_->timestampsPerFrame());
    queueDecoded(packet->timestamp * scale);
}

void VoiceChannel::queueDecoded(uint32_t timestamp) {
    // Samples short of a frame wait for the packet that continues them; after a gap they are dropped.
    if (pendingSamples_.empty() || pendingTimestamp_ + uint32_t(pendingSamples_.size()) != timestamp) {
        pendingSamples_.clear();
        pendingTimestamp_ = timestamp;
    }
    pendingSamples_.insert(pendingSamples_.end(), decoded_.begin(), decoded_.end());
    size_t offset = 0;
    while (pendingSamples_.size() - offset >= size_t(kFrameSamples)) {
        jitter_.put(pendingTimestamp_, pendingSamples_.data() + offset);
        pendingTimestamp_ += kFrameSamples;
        offset += kFrameSamples;
    }
    pendingSamples_.erase(pendingSamples_.begin(),
                          pendingSamples_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void VoiceChannel::handleRtcp(const RtcpPacket &packet) {
    std::lock_guard lock(statsMutex_);
    if (packet.senderInfo) {
        // Answer a new sender's first report soon, so its round trip is known within a second or two.
        if (lastSRMiddle_ == 0)
            nextRtcp_ = std::min(nextRtcp_, Clock::now() + std::chrono::milliseconds(200));
        lastSRMiddle_ = middle32(packet.senderInfo->ntp);
        lastSRArrival_ = Clock::now();
    }
    for (const auto &block : packet.reports) {
        if (block.ssrc != ssrc_ || block.lastSR == 0) continue;
        // Round trip: now - the time of our report - the time the peer held it, in 1/65536 s.
        const uint32_t rtt = middle32(ntpNow()) - block.lastSR - block.delaySinceLastSR;
        if (rtt < (60u << 16)) rttMs_ = static_cast<int32_t>((uint64_t(rtt) * 1000) >> 16);
    }
}

void VoiceChannel::sendRtcp() {
    RtcpPacket report;
    report.senderSsrc = ssrc_;
    report.cname = "orvo-" + std::to_string(ssrc_);
    {
        std::lock_guard lock(statsMutex_);
        if (haveRemoteSsrc_ && receiveStats_.hasData()) {
            RtcpPacket::ReportBlock block;
            block.ssrc = remoteSsrc_;
            receiveStats_.fillReport(block);
            if (lastSRMiddle_ != 0) {
                block.lastSR = lastSRMiddle_;
                const auto held =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - lastSRArrival_);
                block.delaySinceLastSR = static_cast<uint32_t>((uint64_t(held.count()) << 16) / 1000000);
            }
            report.reports.push_back(block);
        }
    }
    std::lock_guard lock(sendMutex_);
    if (packetsSent_ > 0 && sending_) {
        RtcpPacket::SenderInfo info;
        info.ntp = ntpNow();
        info.rtpTimestamp = lastSentTimestamp_;
        info.packets = packetsSent_;
        info.octets = octetsSent_;
        report.senderInfo = info;
    }
    in_addr to{};
    to.s_addr = sendAddress_;
    if (!rtcpSocket_ || to.s_addr == 0 || sendPort_ == 0) return;
    const auto bytes = report.build();
    rtcpSocket_->sendTo(to, static_cast<uint16_t>(sendPort_ + 1), bytes.data(), bytes.size());
}

} // namespace voicekit
