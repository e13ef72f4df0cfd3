#pragma once

#include "platform/voicekit/AudioCodec.h"
#include "platform/voicekit/AudioLevel.h"
#include "platform/voicekit/CallStatistics.h"
#include "platform/voicekit/CodecInst.h"
#include "platform/voicekit/InStream.h"
#include "platform/voicekit/JitterBuffer.h"
#include "platform/voicekit/RtpReceiveStatistics.h"
#include "platform/voicekit/UdpSocket.h"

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
// jitter buffer, and the PCM file stream played on it. Configured from the kit's caller; frames move
// on the kit's sound thread; a receiving thread of its own reads the sockets and sends the reports.
// Each setter answers 0 or one of the kit's error codes.
class VoiceChannel {
public:
    explicit VoiceChannel(int id);
    ~VoiceChannel();
    VoiceChannel(const VoiceChannel &) = delete;
    VoiceChannel &operator=(const VoiceChannel &) = delete;

    int id() const { return id_; }

    int setSendCodec(const CodecInst &codec);
    CodecInst sendCodec() const;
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
    void stopPlayingFile();
    bool playingFile();
    int outputLevel() const { return level_.level(); }
    CallStatistics statistics();
    uint16_t recPort() const { return recPort_; }
    // Ends the receiving thread and closes the sockets; the channel sends and plays nothing after it.
    void shutdown();

    // Sound thread: one 10 ms frame of the microphone (or of the conference mix) to send.
    void sendFrame(const int16_t *frame);
    // Sound thread: the channel's next 10 ms of playout; false while the channel does not play.
    bool playoutFrame(int16_t *frame);

private:
    void receiveLoop();
    void readRtp();
    void readRtcp();
    void handleRtp(const uint8_t *data, size_t length);
    void handleRtcp(const RtcpPacket &packet);
    void sendRtcp();
    void queueDecoded(uint32_t timestamp);
    bool fromPeer(in_addr from) const;

    const int id_;
    const uint32_t ssrc_;

    // Sending side, guarded by sendMutex_ (caller thread and sound thread).
    mutable std::mutex sendMutex_;
    CodecInst sendCodec_;
    std::unique_ptr<AudioCodec> encoder_;
    std::vector<uint8_t> pendingPayload_;
    int pendingFrames_ = 0;
    uint16_t sequence_;
    uint32_t timestamp_;
    bool marker_ = true;
    uint16_t sendPort_ = 0;
    uint16_t recPort_ = 0;
    in_addr localIp_{};
    std::unique_ptr<UdpSocket> rtpSocket_;
    std::unique_ptr<UdpSocket> rtcpSocket_;
    uint32_t packetsSent_ = 0;
    uint32_t octetsSent_ = 0;
    uint32_t lastSentTimestamp_ = 0;
    std::atomic<uint32_t> sendAddress_{0}; // network order; 0 accepts nothing
    std::atomic<bool> sending_{false};
    std::atomic<bool> listening_{false};

    // Receiving side: the decoder and pending samples belong to the receiving thread.
    std::thread receiver_;
    int wakeFd_ = -1;
    std::atomic<bool> stopReceiving_{false};
    std::unique_ptr<AudioCodec> decoder_;
    int decoderPayloadType_ = -1;
    std::vector<int16_t> decoded_;
    std::vector<int16_t> pendingSamples_;
    uint32_t pendingTimestamp_ = 0;
    std::chrono::steady_clock::time_point nextRtcp_;

    // Statistics, guarded by statsMutex_ (receiving thread and caller).
    std::mutex statsMutex_;
    RtpReceiveStatistics receiveStats_;
    uint32_t remoteSsrc_ = 0;
    bool haveRemoteSsrc_ = false;
    uint32_t lastSRMiddle_ = 0;
    std::chrono::steady_clock::time_point lastSRArrival_;
    int32_t rttMs_ = -1;
    uint32_t bytesReceived_ = 0;

    JitterBuffer jitter_;
    AudioLevel level_;
    std::atomic<bool> playing_{false};
    std::atomic<bool> conference_{false};

    std::mutex fileMutex_;
    InStream *fileStream_ = nullptr;
    float fileScaling_ = 1.0f;
};

} // namespace voicekit
