#pragma once

#include "platform/voicekit/AudioDeviceModule.h"
#include "platform/voicekit/AudioLevel.h"
#include "platform/voicekit/AudioProcessor.h"
#include "platform/voicekit/AudioTransport.h"
#include "platform/voicekit/CallStatistics.h"
#include "platform/voicekit/CodecInst.h"
#include "platform/voicekit/FrameGate.h"
#include "platform/voicekit/InStream.h"
#include "platform/voicekit/OutStream.h"
#include "platform/voicekit/SpscRing.h"

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>

namespace voicekit {

class VoiceChannel;

// The voice engine kit: voice channels over RTP/RTCP, codecs by payload name, the host's conference
// mix, echo cancelling and gain control, sound devices, volumes and levels, and 16 kHz PCM streams to
// and from the program. Operations answer 0 for success and -1 for failure (lastError() tells why);
// value operations answer the value or -1. They are called from one thread; the kit's own threads
// (the sound device's, and one network thread per listening or sending channel) do the audio work.
// The sound device's threads never wait for the caller: they allocate nothing and take no lock of the
// kit's, and settings change between their frames.
class VoiceKit : public AudioTransport {
public:
    // Without a device module the kit plays and records through the sound server.
    explicit VoiceKit(std::unique_ptr<AudioDeviceModule> device = nullptr);
    ~VoiceKit() override;
    VoiceKit(const VoiceKit &) = delete;
    VoiceKit &operator=(const VoiceKit &) = delete;

    int init();
    int terminate();
    int lastError() const { return lastError_; }
    int getVersion(char *buffer, int length);

    int createChannel();
    int deleteChannel(int channel);
    int numCodecs();
    int getCodec(int index, CodecInst &codec);
    int setSendCodec(int channel, const CodecInst &codec);
    int getSendCodec(int channel, CodecInst &codec);
    int setSendIP(int channel, const char *ip);
    int setSendPort(int channel, int port);
    int setRecPort(int channel, int port, const char *multicastAddress, const char *localIp);
    int getRecPort(int channel);
    int startListen(int channel);
    int stopListen(int channel);
    int startPlayout(int channel);
    int stopPlayout(int channel);
    int startSend(int channel);
    int stopSend(int channel);
    int addToConference(int channel, bool enable, bool includeCSRCs, bool reserved);
    int getRTCPStatistics(int channel, CallStatistics &statistics);

    int setSoundDevices(uint32_t inputDevice, uint32_t outputDevice);
    int setECStatus(int mode);
    int getECStatus();
    int setAGCStatus(int status);
    int getAGCStatus();
    int setSpeakerVolume(uint32_t volume);
    int getSpeakerVolume();
    int setMicVolume(uint32_t volume);
    int getMicVolume();
    int getInputLevel();
    // channel -1: the whole playout mix
    int getOutputLevel(int channel);

    // The processed microphone as 16 kHz PCM, 320 bytes a write; codec must be null.
    int startRecordingMicrophone(OutStream *stream, const CodecInst *codec);
    int stopRecordingMicrophone();
    // 16 kHz PCM (file format 0) pulled 320 bytes at a time and played on the channel.
    int playPCM(int channel, InStream *stream, int fileFormat, float volumeScaling);
    int stopPlayingFile(int channel);
    int isPlayingFile(int channel);

    // AudioTransport, on the sound device's thread.
    void recordedFrame(const int16_t *frame, int delayMs) override;
    void playoutFrame(int16_t *frame) override;

private:
    // A conference member's played frame, which the others' sending mixes in.
    struct ConferenceFrame {
        std::array<int16_t, kFrameSamples> samples{};
    };
    static constexpr int kMaxChannels = 32;
    // Each member's played frames reach the sending side in order, every one once: the sound server
    // moves playout and capture 20 ms at a time, each on its own clock, so a frame played is not
    // always one frame captured. The capture side waits for a cushion of frames after running dry,
    // and lets the oldest go when playout runs ahead, so what it relays stays within a few frames.
    static constexpr size_t kConferenceQueue = 8;
    static constexpr size_t kConferenceCushion = 2;
    static constexpr size_t kConferenceMostQueued = 6;

    int fail(int code);
    std::shared_ptr<VoiceChannel> channel(int number);
    bool needsRecording();
    bool needsPlayout();
    // Opens or closes the sound streams to match what the channels and streams need.
    bool updateRecording();
    bool updatePlayout();
    // Takes a channel off the sound threads' list and waits out the frames that may still use it.
    void unpublish(int number);
    // Capture thread: takes each member's next played frame; answers whether any member has one.
    bool takeConferenceFrames();
    void mixConference(const VoiceChannel &ch, const int16_t *microphone, int16_t *mixed);

    std::unique_ptr<AudioDeviceModule> device_;
    std::unique_ptr<AudioProcessor> processor_;
    bool initialized_ = false;
    std::atomic<int> lastError_{0};

    // The caller's: every channel, by number.
    std::mutex channelsMutex_;
    std::map<int, std::shared_ptr<VoiceChannel>> channels_;
    int nextChannel_ = 0;

    // What the sound threads walk each frame: the channels by number, published and withdrawn by the
    // caller, which waits out the frames in progress before a withdrawn channel goes. The sound
    // threads take no lock and allocate nothing.
    std::array<std::atomic<VoiceChannel *>, kMaxChannels> live_{};
    std::atomic<OutStream *> micStream_{nullptr};
    FrameGate recordGate_;
    FrameGate playGate_;
    // Filled by the playout thread, emptied by the capture thread; one per channel number.
    std::array<SpscRing<ConferenceFrame, kConferenceQueue>, kMaxChannels> conference_;
    // The capture thread's: each member's frame for the frame being sent, whether it has one, and
    // whether its frames flow (false after running dry, until the cushion is queued again).
    std::array<ConferenceFrame, kMaxChannels> memberFrames_{};
    std::array<bool, kMaxChannels> memberPresent_{};
    std::array<bool, kMaxChannels> memberFlowing_{};

    AudioLevel inputLevel_;
    AudioLevel outputLevel_;
};

} // namespace voicekit
