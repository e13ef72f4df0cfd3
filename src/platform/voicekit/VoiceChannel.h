#pragma once

#include "platform/voicekit/AudioCodec.h"
#include "platform/voicekit/AudioLevel.h"
#include "platform/voicekit/CallStatistics.h"
#include "platform/voicekit/CodecInst.h"
#include "platform/voicekit/FrameGate.h"
#include "platform/voicekit/InStream.h"
#include "platform/voicekit/JitterBuffer.h"
#include "platform/voicekit/RtpReceiveStatistics.h"
#include "platform/voicekit/SpscRing.h"
#include "platform/voicekit/UdpSocket.h"

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <thread>
#include <vector>

namespace voicekit {

struct RtcpPacket;

// One voice channel: RTP and RTCP over UDP to one peer (or its relay node), its codec state, its
// jitter buffer, and the PCM file stream played on it. Each setter answers 0 or one of the kit's
// error codes.
//
// Three threads share it, and the sound thread never waits for the others:
// - the caller's thread configures it. A network thread of the channel's own runs while it listens or
//   sends; the caller changes what that thread uses (sockets, codec) only while it is stopped.
// - the network thread encodes and sends what the sound thread queued, reads the sockets, decodes,
//   and sends the reports;
// - the sound thread hands it 10 ms frames to send and takes 10 ms frames to play. Frames cross
//   between it and the network thread through fixed queues; the jitter buffer is the sound thread's.
class VoiceChannel {
public:
    explicit VoiceChannel(int id);
    ~VoiceChannel();
    VoiceChannel(const VoiceChannel &) = delete;
    VoiceChannel &operator=(const VoiceChannel &) = delete;

    int id() const { return id_; }

    int setSendCodec(const CodecInst &codec);
    CodecInst sendCodec() const { return sendCodec_; }
    int setSendAddress(const char *ip);
    int setSendPort(int port);
    int setRecPort(int port, const char *localIp);
    int startListen();
    int stopListen();
    bool listening() const { return listening_; }
    int startSend();
    int stopSend();
    bool sending() const { return sending_; }
    void setPlaying(bool playing);
    bool playing() const { return playing_; }
    void setInConference(bool enable) { conference_ = enable; }
    bool inConference() const { return conference_; }
    int startPlayingFile(InStream *stream, float scaling);
    // Once it returns, the stream is not read again.
    void stopPlayingFile();
    bool playingFile() const { return fileStream_.load() != nullptr; }
    int outputLevel() const { return level_.level(); }
    CallStatistics statistics();
    uint16_t recPort() const { return recPort_; }
    // Ends the network thread and closes the sockets; the channel sends and plays nothing after it.
    void shutdown();

    // Sound thread: one 10 ms frame of the microphone (or of the conference mix) to send.
    void sendFrame(const int16_t *frame);
    // Sound thread: the channel's next 10 ms of playout; false while the channel does not play.
    bool playoutFrame(int16_t *frame);

private:
    using Clock = std::chrono::steady_clock;
    using Frame = std::array<int16_t, kFrameSamples>;
    // A decoded frame on its way to the sound thread. The generation counts the incoming streams:
    // a frame of a new one restarts the jitter buffer.
    struct Received {
        uint32_t generation;
        uint32_t timestamp;
        Frame samples;
    };
    static constexpr size_t kMaxDatagram = 2048;

    // Caller's thread.
    bool startNetwork();
    void stopNetwork();
    void wake();
    // Network thread.
    void networkLoop();
    void sendQueued();
    void sendPacket();
    void readRtp();
    void readRtcp();
    void handleRtp(const uint8_t *data, size_t length);
    void handleRtcp(const RtcpPacket &packet);
    void sendRtcp();
    void queueDecoded(uint32_t timestamp);
    bool fromPeer(in_addr from) const;
    // Sound thread.
    void mixFile(int16_t *frame);

    const int id_;
    const uint32_t ssrc_;

    // Set by the caller while the network thread is stopped; read by the network thread.
    CodecInst sendCodec_;
    std::unique_ptr<AudioCodec> encoder_;
    uint16_t recPort_ = 0;
    in_addr localIp_{};
    std::unique_ptr<UdpSocket> rtpSocket_; // sending goes out of the listening port, so NAT answers to it
    std::unique_ptr<UdpSocket> rtcpSocket_;
    std::atomic<uint32_t> sendAddress_{0}; // network order; 0 accepts nothing
    std::atomic<uint16_t> sendPort_{0};
    std::atomic<bool> sending_{false};
    std::atomic<bool> listening_{false};

    // The network thread's.
    std::thread network_;
    int wakeFd_ = -1;
    std::atomic<bool> stopNetwork_{false};
    std::vector<uint8_t> pendingPayload_;
    int pendingFrames_ = 0;
    uint16_t sequence_;
    uint32_t timestamp_;
    bool marker_ = true;
    std::array<uint8_t, kMaxDatagram> packet_{};
    std::unique_ptr<AudioCodec> decoder_;
    int decoderPayloadType_ = -1;
    std::vector<int16_t> decoded_;
    std::vector<int16_t> pendingSamples_;
    uint32_t pendingTimestamp_ = 0;
    uint32_t generation_ = 0;
    Clock::time_point nextRtcp_;
    // Written by the network thread, read by the caller.
    std::atomic<uint32_t> packetsSent_{0};
    std::atomic<uint32_t> octetsSent_{0};
    std::atomic<uint32_t> lastSentTimestamp_{0};

    // Reception statistics, guarded by statsMutex_ (network thread and caller).
    std::mutex statsMutex_;
    RtpReceiveStatistics receiveStats_;
    uint32_t remoteSsrc_ = 0;
    bool haveRemoteSsrc_ = false;
    uint32_t lastSRMiddle_ = 0;
    Clock::time_point lastSRArrival_;
    int32_t rttMs_ = -1;
    uint32_t bytesReceived_ = 0;

    // Sound thread to network thread, and back.
    SpscRing<Frame, 16> toSend_;
    // Frames the network thread still needs for its next packet: the sound thread wakes it only once
    // that many are queued, so it wakes once a packet (every 20 ms for most codecs), not every frame.
    std::atomic<size_t> framesWanted_{1};
    SpscRing<Received, 64> received_;

    // The sound thread's.
    JitterBuffer jitter_;
    uint32_t playedGeneration_ = 0;
    AudioLevel level_;
    FrameGate playGate_;
    // Any thread.
    std::atomic<bool> restartPlayout_{false};
    std::atomic<bool> playing_{false};
    std::atomic<bool> conference_{false};
    std::atomic<InStream *> fileStream_{nullptr};
    std::atomic<float> fileScaling_{1.0f};
};

} // namespace voicekit
