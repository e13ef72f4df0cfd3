/*
 * Runs one voice call leg over RTP and RTCP. Frames from sendFrame cross to a network thread
 * through the toSend_ ring; that thread, in networkLoop, encodes them into packets, reads RTP and
 * RTCP from the peer, decodes into received_, and sends reports. playoutFrame drains received_
 * into the jitter buffer and mixes in a file. Reception statistics and the remote source's state
 * are shared under statsMutex_. networkLoop reads listening_ only as it starts and uses the
 * sockets and codec without locks, so each control call stops the thread, changes that state, then
 * starts it again.
 */
#include "platform/voicekit/VoiceChannel.h"

#include "platform/voicekit/CodecList.h"
#include "platform/voicekit/RtcpPacket.h"
#include "platform/voicekit/RtpPacket.h"
#include "platform/voicekit/VoiceKitErrors.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <random>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace voicekit {

namespace {
// The first report goes out a second after listening starts, and later ones about every 5 s, with
// the spread applied in networkLoop.
constexpr auto kFirstReport = std::chrono::milliseconds(1000);
constexpr auto kReportInterval = std::chrono::milliseconds(5000);
// Room for the longest packet a codec of the list makes (L16, 60 ms).
constexpr size_t kMaxPayload = 2048;

uint32_t randomWord() {
    // One generator per thread, seeded once from random_device; it supplies the SSRC, the first
    // sequence number and timestamp, and the report spread.
    static thread_local std::mt19937 generator{std::random_device{}()};
    return generator();
}

uint64_t ntpNow() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(since).count();
    // 2208988800 is the number of seconds from the NTP epoch of 1900 to the Unix epoch of 1970.
    const uint64_t seconds = uint64_t(micros / 1000000) + 2208988800ull;
    // The fraction is in units of 1/2^32 s: 500000 µs gives 0x80000000.
    const uint64_t fraction = (uint64_t(micros % 1000000) << 32) / 1000000;
    return (seconds << 32) | fraction;
}

uint32_t middle32(uint64_t ntp) {
    // Takes the low 16 bits of the seconds and the high 16 bits of the fraction: the compact form
    // in units of 1/65536 s, used for lastSR and the round trip.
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
    , wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , sequence_(static_cast<uint16_t>(randomWord()))
    , timestamp_(randomWord()) {
    localIp_.s_addr = htonl(INADDR_ANY);
    pendingPayload_.reserve(kMaxPayload);
}

VoiceChannel::~VoiceChannel() {
    shutdown();
    // shutdown joins the network thread first, so the eventfd that thread polls is closed only
    // afterwards.
    if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool VoiceChannel::startNetwork() {
    // There is nothing to do when the thread already runs or the channel neither listens nor
    // sends, and that counts as success.
    if (network_.joinable() || !(listening_ || sending_)) return true;
    if (wakeFd_ < 0) return false;
    stopNetwork_ = false;
    try {
        network_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "Voice RTP"); // by name in profiles
            networkLoop();
        });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void VoiceChannel::stopNetwork() {
    if (!network_.joinable()) return;
    // The eventfd write makes poll return at once, so join does not wait for a packet or a report
    // timer.
    stopNetwork_ = true;
    wake();
    network_.join();
}

void VoiceChannel::wake() {
    const uint64_t one = 1;
    // Adds one to the eventfd counter; a failed write is ignored, because a counter that is
    // already non-zero still wakes poll.
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

int VoiceChannel::setSendCodec(const CodecInst &codec) {
    if (const int error = CodecList::validateSendCodec(codec)) return error;
    // The encoder is made before the thread is stopped, so a failure leaves the old codec running.
    auto encoder = AudioCodec::create(codec);
    if (!encoder) return errors::kInvalidPayloadName;
    // The next packet is the new codec's from its first frame.
    stopNetwork();
    sendCodec_ = codec;
    encoder_ = std::move(encoder);
    pendingPayload_.clear();
    pendingFrames_ = 0;
    startNetwork();
    return errors::kNone;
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
    sendPort_ = static_cast<uint16_t>(port);
    return errors::kNone;
}

int VoiceChannel::setRecPort(int port, const char *localIp) {
    if (port <= 0 || port >= 65535) return errors::kInvalidPort;
    in_addr local{};
    local.s_addr = htonl(INADDR_ANY);
    // A null or empty localIp means every interface. The address is checked before the listening
    // test, so a bad one is reported even while listening.
    if (localIp && *localIp && !parseAddress(localIp, local)) return errors::kInvalidIPAddress;
    if (listening_) return errors::kAlreadyListening;
    recPort_ = static_cast<uint16_t>(port);
    localIp_ = local;
    return errors::kNone;
}

int VoiceChannel::startListen() {
    if (listening_) return errors::kAlreadyListening;
    if (recPort_ == 0) return errors::kNoPort;
    if (wakeFd_ < 0) return errors::kCannotCreateReceiveThread;
    auto rtp = std::make_unique<UdpSocket>();
    auto rtcp = std::make_unique<UdpSocket>();
    // Both sockets are bound before the thread stops, so a bind failure leaves a running channel
    // untouched; RTCP takes recPort + 1.
    if (!rtp->bind(recPort_, localIp_) || !rtcp->bind(static_cast<uint16_t>(recPort_ + 1), localIp_))
        return errors::kCannotBindReceiveSocket;
    stopNetwork();
    rtpSocket_ = std::move(rtp);
    rtcpSocket_ = std::move(rtcp);
    nextRtcp_ = Clock::now() + kFirstReport;
    {
        std::lock_guard lock(statsMutex_);
        receiveStats_.reset();
        haveRemoteSsrc_ = false;
    }
    // Set before startNetwork, which returns early for a channel that neither listens nor sends.
    listening_ = true;
    if (!startNetwork()) {
        stopListen();
        return errors::kCannotCreateReceiveThread;
    }
    return errors::kNone;
}

int VoiceChannel::stopListen() {
    stopNetwork();
    listening_ = false;
    // The RTCP socket goes with listening. The RTP socket was bound to recPort, so a sending
    // channel swaps it for a fresh unbound one, to which the kernel gives a port at its first
    // send.
    rtcpSocket_.reset();
    // A sending channel keeps a socket of its own.
    if (sending_)
        rtpSocket_ = std::make_unique<UdpSocket>();
    else
        rtpSocket_.reset();
    startNetwork();
    return errors::kNone;
}

int VoiceChannel::startSend() {
    if (sending_) return errors::kAlreadySending;
    if (sendPort_ == 0 || sendAddress_ == 0) return errors::kNoPort;
    stopNetwork();
    // A listening channel sends from its bound RTP socket, so the peer sees packets coming from
    // the receive port.
    if (!rtpSocket_) {
        auto socket = std::make_unique<UdpSocket>();
        if (socket->valid()) rtpSocket_ = std::move(socket);
    }
    if (!rtpSocket_) {
        startNetwork();
        return errors::kCannotBindSendSocket;
    }
    // The network thread is stopped, so the caller may empty its queue: nothing stale goes out.
    toSend_.clear();
    pendingPayload_.clear();
    pendingFrames_ = 0;
    marker_ = true;
    sending_ = true;
    if (!startNetwork()) {
        stopSend();
        return errors::kCannotCreateReceiveThread;
    }
    return errors::kNone;
}

int VoiceChannel::stopSend() {
    // Cleared before the thread stops, so sendFrame queues nothing more; the RTP socket stays when
    // listening still needs it.
    sending_ = false;
    stopNetwork();
    if (!listening_) rtpSocket_.reset();
    startNetwork();
    return errors::kNone;
}

void VoiceChannel::setPlaying(bool playing) {
    // Start from what arrives now, not from what piled up.
    if (playing && !playing_) restartPlayout_ = true;
    playing_ = playing;
    if (!playing) level_.clear();
}

int VoiceChannel::startPlayingFile(InStream *stream, float scaling) {
    if (fileStream_.load()) return errors::kAlreadyPlaying;
    // The scaling is stored before the stream is published, so a playout that sees the stream also
    // sees its scaling.
    fileScaling_ = scaling;
    fileStream_ = stream;
    return errors::kNone;
}

void VoiceChannel::stopPlayingFile() {
    fileStream_ = nullptr;
    // Because the pointer is cleared first, no playoutFrame starting later reads the stream;
    // waitOut then waits on playGate_, which playoutFrame enters through FrameGate::Frame at its
    // start.
    playGate_.waitOut();
}

CallStatistics VoiceChannel::statistics() {
    CallStatistics s;
    {
        std::lock_guard lock(statsMutex_);
        RtcpPacket::ReportBlock block;
        RtpReceiveStatistics copy = receiveStats_; // reading must not start a new report interval
        copy.fillReport(block);
        s.fractionLost = block.fractionLost;
        // The other figures come from the live counters, which reading does not move.
        s.cumulativeLost = receiveStats_.cumulativeLost();
        s.extendedMax = receiveStats_.extendedMax();
        s.jitter = receiveStats_.jitter();
        s.rttMs = rttMs_;
        s.bytesReceived = static_cast<int32_t>(bytesReceived_);
        s.packetsReceived = static_cast<int32_t>(receiveStats_.packetsReceived());
    }
    s.bytesSent = static_cast<int32_t>(octetsSent_.load());
    s.packetsSent = static_cast<int32_t>(packetsSent_.load());
    return s;
}

void VoiceChannel::shutdown() {
    // Playout and the file stop first, then the flags are cleared, then the thread stops, and only
    // then are the sockets that thread reads closed.
    playing_ = false;
    stopPlayingFile();
    sending_ = false;
    listening_ = false;
    stopNetwork();
    rtpSocket_.reset();
    rtcpSocket_.reset();
}

void VoiceChannel::sendFrame(const int16_t *frame) {
    if (!sending_) return;
    Frame copy;
    std::memcpy(copy.data(), frame, kFrameBytes);
    // A network thread that fell this far behind loses the frame rather than holding up the sound.
    if (toSend_.push(copy) && toSend_.size() >= framesWanted_.load(std::memory_order_acquire)) wake();
}

bool VoiceChannel::playoutFrame(int16_t *frame) {
    // Lives for the whole call; stopPlayingFile waits on playGate_ for calls already under way.
    FrameGate::Frame inFrame(playGate_);
    // When not playing, the frame is left as it was and false tells the caller so.
    if (!playing_) return false;
    if (restartPlayout_.exchange(false)) {
        received_.clear();
        jitter_.reset();
    }
    Received r;
    while (received_.pop(r)) {
        // A generation change means a new remote source, whose timestamps must not mix with the
        // old ones in the jitter buffer.
        if (r.generation != playedGeneration_) {
            jitter_.reset();
            playedGeneration_ = r.generation;
        }
        jitter_.put(r.timestamp, r.samples.data());
    }
    jitter_.get(frame);
    mixFile(frame);
    level_.update(frame, kFrameSamples);
    return true;
}

void VoiceChannel::mixFile(int16_t *frame) {
    InStream *stream = fileStream_.load();
    if (!stream) return;
    Frame file{};
    if (stream->Read(file.data(), kFrameBytes) < kFrameBytes) {
        // A short pull ends the file; its last part is not played.
        fileStream_.compare_exchange_strong(stream, nullptr);
        return;
    }
    const float scaling = fileScaling_;
    for (int i = 0; i < kFrameSamples; ++i) {
        // Mixed in float and clamped: 30000 plus 10000 at scaling 0.5 gives 35000, written as
        // 32767.
        const float mixed = frame[i] + file[static_cast<size_t>(i)] * scaling;
        frame[i] = static_cast<int16_t>(std::clamp(mixed, -32768.f, 32767.f));
    }
}

bool VoiceChannel::fromPeer(in_addr from) const {
    const uint32_t peer = sendAddress_;
    // Only the address is checked, not the port; with no send address every packet is dropped.
    return peer != 0 && from.s_addr == peer;
}

void VoiceChannel::networkLoop() {
    // Read once, so the set of polled sockets is fixed for the thread's lifetime; that is why any
    // change to listening restarts the thread.
    const bool listening = listening_;
    while (!stopNetwork_) {
        std::array<pollfd, 3> fds{};
        fds[0] = {wakeFd_, POLLIN, 0};
        nfds_t count = 1;
        // A thread that only sends sleeps until woken; a listening one also wakes for the next
        // report, and at once if that report is overdue.
        int timeout = -1;
        if (listening) {
            fds[1] = {rtpSocket_->fd(), POLLIN, 0};
            fds[2] = {rtcpSocket_->fd(), POLLIN, 0};
            count = 3;
            const auto untilReport =
                std::chrono::duration_cast<std::chrono::milliseconds>(nextRtcp_ - Clock::now()).count();
            timeout = untilReport < 0 ? 0 : static_cast<int>(untilReport);
        }
        // Frames queued while it was busy may make a packet already: no waiting for a wake then.
        if (toSend_.size() >= framesWanted_.load(std::memory_order_acquire)) timeout = 0;
        // EINTR repeats the loop; any other poll error ends the thread.
        if (::poll(fds.data(), count, timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) {
            uint64_t wakes = 0;
            // Reading resets the eventfd counter, so it stops being readable until the next wake.
            [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &wakes, sizeof wakes);
        }
        if (stopNetwork_) break;
        sendQueued();
        if (!listening) continue;
        if (fds[1].revents & POLLIN) readRtp();
        if (fds[2].revents & POLLIN) readRtcp();
        if (Clock::now() >= nextRtcp_) {
            sendRtcp();
            // Spread reports between 0.5 and 1.5 intervals so peers do not fall into step.
            const auto spread = std::chrono::milliseconds(randomWord() % kReportInterval.count());
            // randomWord() % 5000 plus 2500 ms puts the next report 2.5 to 7.5 s away.
            nextRtcp_ = Clock::now() + kReportInterval / 2 + spread;
        }
    }
}

void VoiceChannel::sendQueued() {
    // plfreq / 100 is the number of samples in 10 ms: a pacsize of 320 at 16000 Hz gives 2 frames
    // per packet.
    const int framesPerPacket = std::max(1, sendCodec_.pacsize / std::max(1, sendCodec_.plfreq / 100));
    Frame frame;
    while (toSend_.pop(frame)) {
        // Frames are popped even when they cannot be sent, so the ring does not fill with stale
        // audio.
        if (!sending_ || !encoder_ || !rtpSocket_) continue;
        if (!encoder_->encode(frame.data(), pendingPayload_)) continue;
        if (++pendingFrames_ >= framesPerPacket) sendPacket();
    }
    // Tells sendFrame how many frames complete the next packet: with 3 per packet and 1 pending,
    // it is 2.
    framesWanted_.store(size_t(std::max(1, framesPerPacket - pendingFrames_)), std::memory_order_release);
}

void VoiceChannel::sendPacket() {
    const size_t length =
        RtpPacket::write(marker_, static_cast<uint8_t>(sendCodec_.pltype), sequence_, timestamp_, ssrc_,
                         pendingPayload_.data(), pendingPayload_.size(), packet_.data(), packet_.size());
    in_addr to{};
    to.s_addr = sendAddress_;
    // A payload too long for packet_ makes write answer 0 and nothing goes out, but the sequence
    // number and timestamp still advance below, so the peer sees a gap.
    if (length > 0 && rtpSocket_->sendTo(to, sendPort_, packet_.data(), length)) {
        ++packetsSent_;
        // The sender's octet count covers the payload only, without the RTP header.
        octetsSent_ += static_cast<uint32_t>(pendingPayload_.size());
    }
    lastSentTimestamp_ = timestamp_;
    marker_ = false;
    ++sequence_;
    // 2 frames of 160 timestamps each move the timestamp on by 320.
    timestamp_ += static_cast<uint32_t>(pendingFrames_ * encoder_->timestampsPerFrame());
    pendingPayload_.clear();
    pendingFrames_ = 0;
}

void VoiceChannel::readRtp() {
    std::array<uint8_t, kMaxDatagram> buffer{};
    for (;;) {
        in_addr from{};
        bool truncated = false;
        // Reads until the non-blocking socket is empty; truncated datagrams and any not from the
        // peer are dropped.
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
    // A new payload type switches the decoder; the -1 left by a failed create never matches a
    // 7-bit type, so the next packet tries again.
    if (packet->payloadType != decoderPayloadType_) {
        const auto codec = CodecList::findByPayloadType(packet->payloadType);
        if (!codec) return;
        decoder_ = AudioCodec::create(*codec);
        decoderPayloadType_ = decoder_ ? packet->payloadType : -1;
        pendingSamples_.clear();
        if (!decoder_) return;
    }
    // timestampsPerFrame covers 10 ms, so 100 of them make the codec's clock rate.
    const uint32_t clockRate = static_cast<uint32_t>(decoder_->timestampsPerFrame() * 100);
    const auto now = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch());
    // The local clock in the codec's units, wrapping at 32 bits: at 8000 Hz, one second is 8000.
    const auto arrival = static_cast<uint32_t>(uint64_t(now.count()) * clockRate / 1000000);
    {
        std::lock_guard lock(statsMutex_);
        if (!haveRemoteSsrc_ || packet->ssrc != remoteSsrc_) {
            // A new source: its sequence and timing start afresh.
            receiveStats_.reset();
            remoteSsrc_ = packet->ssrc;
            haveRemoteSsrc_ = true;
            lastSRMiddle_ = 0;
            // A new generation makes playoutFrame reset the jitter buffer before it takes the new
            // source's frames.
            ++generation_;
            pendingSamples_.clear();
        }
        // Duplicates and unconfirmed jumps go no further: they are neither counted in
        // bytesReceived_ nor played.
        if (!receiveStats_.update(packet->sequence, packet->timestamp, arrival)) return;
        bytesReceived_ += static_cast<uint32_t>(packet->payloadLength);
    }
    decoded_.clear();
    if (!decoder_->decode(packet->payload, packet->payloadLength, decoded_)) return;
    // The jitter buffer counts in 16 kHz samples whatever the codec's clock.
    const uint32_t scale = static_cast<uint32_t>(kFrameSamples / decoder_->timestampsPerFrame());
    // scale is kFrameSamples divided by the codec's timestamps per frame in integer division; the
    // remote timestamp times scale is in jitter-buffer units.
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
    Received frame{generation_, 0, {}};
    while (pendingSamples_.size() - offset >= size_t(kFrameSamples)) {
        frame.timestamp = pendingTimestamp_;
        std::memcpy(frame.samples.data(), pendingSamples_.data() + offset, kFrameBytes);
        received_.push(frame); // a full queue means nobody plays: the frame is not missed
        pendingTimestamp_ += kFrameSamples;
        offset += kFrameSamples;
    }
    pendingSamples_.erase(pendingSamples_.begin(),
                          pendingSamples_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void VoiceChannel::handleRtcp(const RtcpPacket &packet) {
    std::lock_guard lock(statsMutex_);
    // lastSRMiddle_ is set to 0 on a source change, so the first sender report after that change
    // pulls the next report forward.
    if (packet.senderInfo) {
        // Answer a new sender's first report soon, so its round trip is known within a second or two.
        if (lastSRMiddle_ == 0)
            nextRtcp_ = std::min(nextRtcp_, Clock::now() + std::chrono::milliseconds(200));
        lastSRMiddle_ = middle32(packet.senderInfo->ntp);
        lastSRArrival_ = Clock::now();
    }
    for (const auto &block : packet.reports) {
        // Only blocks about this channel's own stream count, and a lastSR of 0 means the peer has
        // no report of ours to time.
        if (block.ssrc != ssrc_ || block.lastSR == 0) continue;
        // Round trip: now - the time of our report - the time the peer held it, in 1/65536 s.
        const uint32_t rtt = middle32(ntpNow()) - block.lastSR - block.delaySinceLastSR;
        // Unsigned wrap keeps the difference right across the 16-bit seconds, and a negative
        // result wraps high and is discarded along with anything of 60 s or more. 0x8000 is half a
        // second, giving 500 ms.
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
            // This moves the interval baseline, so fractionLost covers the time since the last
            // report was sent.
            receiveStats_.fillReport(block);
            if (lastSRMiddle_ != 0) {
                block.lastSR = lastSRMiddle_;
                const auto held =
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - lastSRArrival_);
                // The time the peer's report was held, in 1/65536 s: 250 ms gives 16384.
                block.delaySinceLastSR = static_cast<uint32_t>((uint64_t(held.count()) << 16) / 1000000);
            }
            report.reports.push_back(block);
        }
    }
    // A sender report only once this channel has sent packets and still sends; otherwise a
    // receiver report.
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
    const uint16_t port = sendPort_;
    // Only a listening channel has an RTCP socket, and a destination must be set; the report goes
    // to the port above sendPort_.
    if (!rtcpSocket_ || to.s_addr == 0 || port == 0) return;
    const auto bytes = report.build();
    rtcpSocket_->sendTo(to, static_cast<uint16_t>(port + 1), bytes.data(), bytes.size());
}

} // namespace voicekit
