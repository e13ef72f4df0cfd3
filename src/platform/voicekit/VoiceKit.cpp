/*
 * Fronts the kit's operations: each checks that the kit is initialized, finds the channel by
 * number, forwards the call and records the error code. The sound device streams stay open only
 * while some channel sends or plays, or a microphone stream is set. Channels live in a
 * mutex-guarded map for the caller and are also published by number in a lock-free array that the
 * sound threads walk each frame. A channel is withdrawn from that array, and the frames in
 * progress are waited out through the two gates, before it is shut down. Capture hands each
 * sending channel the processed microphone or a conference mix; playout sums the playing channels
 * and feeds the conference queues.
 */
#include "platform/voicekit/VoiceKit.h"

#include "platform/voicekit/CodecList.h"
#include "platform/voicekit/PulseAudioDeviceModule.h"
#include "platform/voicekit/VoiceChannel.h"
#include "platform/voicekit/VoiceKitErrors.h"

#include <algorithm>
#include <cstring>

namespace voicekit {

namespace {
constexpr char kVersion[] =
    "VoiceKit 1.0 (RTP/RTCP over UDP; PCMU, PCMA, G722, L16; WebRTC audio processing; "
    "PulseAudio)";

// Saturates rather than wraps, so a mix of 30000 and 10000 gives 32767, not a negative sample.
int16_t clamp16(int32_t v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}
} // namespace

VoiceKit::VoiceKit(std::unique_ptr<AudioDeviceModule> device)
    : device_(std::move(device)) {
    // A null module falls back to the PulseAudio module, so device_ is never null after
    // construction.
    if (!device_) device_ = std::make_unique<PulseAudioDeviceModule>();
}

VoiceKit::~VoiceKit() {
    terminate();
}

// Callers return this directly, so every failure path both records the code and answers -1.
int VoiceKit::fail(int code) {
    lastError_ = code;
    return -1;
}

// A second call does nothing. If the device fails to initialize, initialized_ stays false and a
// later call builds a fresh processor. The transport is attached only after the device is up.
int VoiceKit::init() {
    if (initialized_) return 0;
    processor_ = std::make_unique<AudioProcessor>();
    if (!processor_->valid()) return fail(errors::kCannotInitAEC);
    if (!device_->initialize()) return fail(errors::kUndefinedSoundCardError);
    device_->setTransport(this);
    initialized_ = true;
    return 0;
}

int VoiceKit::terminate() {
    if (!initialized_) return 0;
    // The sound thread stops first, so no frame reaches a channel or a stream after this.
    device_->stopRecording();
    device_->stopPlayout();
    device_->setTransport(nullptr);
    // The map is swapped out under the lock, and each channel is shut down after the lock is
    // released.
    std::map<int, std::shared_ptr<VoiceChannel>> channels;
    {
        std::lock_guard lock(channelsMutex_);
        channels.swap(channels_);
    }
    for (auto &[number, ch] : channels) {
        unpublish(number);
        ch->shutdown();
    }
    micStream_ = nullptr;
    // Waits out a capture frame that may still hold the old microphone stream.
    recordGate_.waitOut();
    initialized_ = false;
    return 0;
}

void VoiceKit::unpublish(int number) {
    // The number must lie in [0, kMaxChannels), which createChannel guarantees. The null store
    // comes before the waits, so a frame that starts later cannot see the channel, and one that
    // already loaded the pointer finishes before this returns.
    live_[static_cast<size_t>(number)] = nullptr;
    recordGate_.waitOut();
    playGate_.waitOut();
}

int VoiceKit::getVersion(char *buffer, int length) {
    // sizeof includes the terminating NUL, so the buffer must hold it too and gets it copied.
    if (!buffer || length < static_cast<int>(sizeof kVersion)) return fail(errors::kBufferTooSmall);
    std::memcpy(buffer, kVersion, sizeof kVersion);
    return 0;
}

// The returned shared_ptr keeps the channel alive for the rest of the calling operation.
std::shared_ptr<VoiceChannel> VoiceKit::channel(int number) {
    std::lock_guard lock(channelsMutex_);
    const auto it = channels_.find(number);
    return it == channels_.end() ? nullptr : it->second;
}

#define VOICEKIT_REQUIRE_INIT()                                                                              \
    if (!initialized_) return fail(errors::kNotInitialized)

// Expands to several statements, including early returns, so it must open a function body.
#define VOICEKIT_CHANNEL(var, number)                                                                        \
    VOICEKIT_REQUIRE_INIT();                                                                                 \
    const auto var = channel(number);                                                                        \
    if (!var) return fail(errors::kInvalidChannel)

int VoiceKit::createChannel() {
    VOICEKIT_REQUIRE_INIT();
    std::lock_guard lock(channelsMutex_);
    // The size check guarantees that the search below finds a free number and ends.
    if (static_cast<int>(channels_.size()) >= kMaxChannels) return fail(errors::kInvalidChannel);
    // Numbers go round-robin. With 0 and 1 taken and nextChannel_ at 1, the loop moves to 2, the
    // channel gets 2 and the next search starts at 3.
    while (channels_.count(nextChannel_))
        nextChannel_ = (nextChannel_ + 1) % kMaxChannels;
    const int number = nextChannel_;
    nextChannel_ = (nextChannel_ + 1) % kMaxChannels;
    auto ch = std::make_shared<VoiceChannel>(number);
    // Published to the sound threads before the map insert. They skip it until it sends or plays.
    live_[static_cast<size_t>(number)] = ch.get();
    channels_[number] = std::move(ch);
    return number;
}

int VoiceKit::deleteChannel(int number) {
    VOICEKIT_CHANNEL(ch, number);
    // Withdrawn first so no frame touches it during shutdown. The device streams are then
    // re-evaluated without it, which may close them.
    unpublish(number);
    {
        std::lock_guard lock(channelsMutex_);
        channels_.erase(number);
    }
    ch->shutdown();
    updateRecording();
    updatePlayout();
    return 0;
}

int VoiceKit::numCodecs() {
    VOICEKIT_REQUIRE_INIT();
    return CodecList::count();
}

int VoiceKit::getCodec(int index, CodecInst &codec) {
    VOICEKIT_REQUIRE_INIT();
    const auto found = CodecList::at(index);
    if (!found) return fail(errors::kListIndex);
    codec = *found;
    return 0;
}

int VoiceKit::setSendCodec(int number, const CodecInst &codec) {
    VOICEKIT_CHANNEL(ch, number);
    const int error = ch->setSendCodec(codec);
    return error ? fail(error) : 0;
}

int VoiceKit::getSendCodec(int number, CodecInst &codec) {
    VOICEKIT_CHANNEL(ch, number);
    codec = ch->sendCodec();
    return 0;
}

int VoiceKit::setSendIP(int number, const char *ip) {
    VOICEKIT_CHANNEL(ch, number);
    const int error = ch->setSendAddress(ip);
    return error ? fail(error) : 0;
}

int VoiceKit::setSendPort(int number, int port) {
    VOICEKIT_CHANNEL(ch, number);
    const int error = ch->setSendPort(port);
    return error ? fail(error) : 0;
}

int VoiceKit::setRecPort(int number, int port, const char *multicastAddress, const char *localIp) {
    VOICEKIT_CHANNEL(ch, number);
    // Only unicast reception is accepted; any non-empty multicast address fails.
    if (multicastAddress && *multicastAddress) return fail(errors::kNotSupported);
    const int error = ch->setRecPort(port, localIp);
    return error ? fail(error) : 0;
}

int VoiceKit::getRecPort(int number) {
    VOICEKIT_CHANNEL(ch, number);
    return ch->recPort();
}

int VoiceKit::startListen(int number) {
    VOICEKIT_CHANNEL(ch, number);
    const int error = ch->startListen();
    return error ? fail(error) : 0;
}

int VoiceKit::stopListen(int number) {
    VOICEKIT_CHANNEL(ch, number);
    ch->stopListen();
    return 0;
}

int VoiceKit::startPlayout(int number) {
    VOICEKIT_CHANNEL(ch, number);
    if (ch->playing()) return 0;
    // Set before updatePlayout, because needsPlayout decides from the channels' playing flags. It
    // is reset if the device cannot start.
    ch->setPlaying(true);
    if (!updatePlayout()) {
        ch->setPlaying(false);
        return fail(errors::kCannotOpenPlayout);
    }
    return 0;
}

int VoiceKit::stopPlayout(int number) {
    VOICEKIT_CHANNEL(ch, number);
    ch->setPlaying(false);
    updatePlayout();
    return 0;
}

int VoiceKit::startSend(int number) {
    VOICEKIT_CHANNEL(ch, number);
    if (const int error = ch->startSend()) return fail(error);
    // Recording follows the channels' sending flags, so a failure to open the microphone undoes
    // the channel's start.
    if (!updateRecording()) {
        ch->stopSend();
        return fail(errors::kCannotOpenRecording);
    }
    return 0;
}

int VoiceKit::stopSend(int number) {
    VOICEKIT_CHANNEL(ch, number);
    ch->stopSend();
    updateRecording();
    return 0;
}

// The unnamed last parameter is ignored; asking for CSRCs fails.
int VoiceKit::addToConference(int number, bool enable, bool includeCSRCs, bool) {
    VOICEKIT_CHANNEL(ch, number);
    if (includeCSRCs) return fail(errors::kNotSupported);
    ch->setInConference(enable);
    return 0;
}

int VoiceKit::getRTCPStatistics(int number, CallStatistics &statistics) {
    VOICEKIT_CHANNEL(ch, number);
    statistics = ch->statistics();
    return 0;
}

int VoiceKit::setSoundDevices(uint32_t inputDevice, uint32_t outputDevice) {
    VOICEKIT_REQUIRE_INIT();
    if (!device_->setDevices(inputDevice, outputDevice)) return fail(errors::kUndefinedSoundCardError);
    return 0;
}

int VoiceKit::setECStatus(int mode) {
    VOICEKIT_REQUIRE_INIT();
    // Echo mode ranges over 0 to 2 and gain status over 0 or 1. A gain setting the processor
    // refuses is also reported as out of range.
    if (mode < 0 || mode > 2) return fail(errors::kOutOfRange);
    return processor_->setEchoMode(mode) ? 0 : fail(errors::kCannotInitAEC);
}

int VoiceKit::getECStatus() {
    VOICEKIT_REQUIRE_INIT();
    return processor_->echoMode();
}

int VoiceKit::setAGCStatus(int status) {
    VOICEKIT_REQUIRE_INIT();
    if (status < 0 || status > 1) return fail(errors::kOutOfRange);
    return processor_->setGainStatus(status) ? 0 : fail(errors::kOutOfRange);
}

int VoiceKit::getAGCStatus() {
    VOICEKIT_REQUIRE_INIT();
    return processor_->gainStatus();
}

int VoiceKit::setSpeakerVolume(uint32_t volume) {
    VOICEKIT_REQUIRE_INIT();
    // Volumes range over 0 to 255.
    if (volume > 255) return fail(errors::kOutOfRange);
    return device_->setSpeakerVolume(volume) ? 0 : fail(errors::kCannotSetSpeakerVolume);
}

int VoiceKit::getSpeakerVolume() {
    VOICEKIT_REQUIRE_INIT();
    const int volume = device_->speakerVolume();
    return volume < 0 ? fail(errors::kCannotAccessSpeakerVolume) : volume;
}

int VoiceKit::setMicVolume(uint32_t volume) {
    VOICEKIT_REQUIRE_INIT();
    if (volume > 255) return fail(errors::kOutOfRange);
    return device_->setMicVolume(volume) ? 0 : fail(errors::kCannotSetMicLevel);
}

int VoiceKit::getMicVolume() {
    VOICEKIT_REQUIRE_INIT();
    const int volume = device_->micVolume();
    return volume < 0 ? fail(errors::kCannotAccessMicLevel) : volume;
}

int VoiceKit::getInputLevel() {
    VOICEKIT_REQUIRE_INIT();
    return device_->recording() ? inputLevel_.level() : 0;
}

int VoiceKit::getOutputLevel(int number) {
    VOICEKIT_REQUIRE_INIT();
    // -1 selects the mix of all channels. Otherwise a channel that is not playing reports 0.
    if (number == -1) return device_->playing() ? outputLevel_.level() : 0;
    const auto ch = channel(number);
    if (!ch) return fail(errors::kInvalidChannel);
    return ch->playing() ? ch->outputLevel() : 0;
}

int VoiceKit::startRecordingMicrophone(OutStream *stream, const CodecInst *codec) {
    VOICEKIT_REQUIRE_INIT();
    if (!stream) return fail(errors::kOutOfRange);
    if (codec) return fail(errors::kNotSupported);
    // Set before updateRecording, since needsRecording checks it. On failure it is cleared and the
    // capture frame waited out, so the stream is not written after return.
    micStream_ = stream;
    if (!updateRecording()) {
        micStream_ = nullptr;
        recordGate_.waitOut();
        return fail(errors::kCannotOpenRecording);
    }
    return 0;
}

int VoiceKit::stopRecordingMicrophone() {
    VOICEKIT_REQUIRE_INIT();
    micStream_ = nullptr;
    recordGate_.waitOut(); // a write in progress ends before we return
    updateRecording();
    return 0;
}

int VoiceKit::playPCM(int number, InStream *stream, int fileFormat, float volumeScaling) {
    VOICEKIT_CHANNEL(ch, number);
    // Only file format 0 is accepted, with scaling from 0 to 10 inclusive.
    if (!stream || fileFormat != 0 || volumeScaling < 0.0f || volumeScaling > 10.0f)
        return fail(errors::kOutOfRange);
    const int error = ch->startPlayingFile(stream, volumeScaling);
    return error ? fail(error) : 0;
}

int VoiceKit::stopPlayingFile(int number) {
    VOICEKIT_CHANNEL(ch, number);
    ch->stopPlayingFile();
    return 0;
}

int VoiceKit::isPlayingFile(int number) {
    VOICEKIT_CHANNEL(ch, number);
    return ch->playingFile() ? 1 : 0;
}

bool VoiceKit::needsRecording() {
    // The stream is checked first without taking the lock.
    if (micStream_.load()) return true;
    std::lock_guard lock(channelsMutex_);
    return std::any_of(channels_.begin(), channels_.end(), [](const auto &c) { return c.second->sending(); });
}

bool VoiceKit::needsPlayout() {
    std::lock_guard lock(channelsMutex_);
    return std::any_of(channels_.begin(), channels_.end(), [](const auto &c) { return c.second->playing(); });
}

bool VoiceKit::updateRecording() {
    if (!needsRecording()) {
        device_->stopRecording();
        return true;
    }
    return device_->recording() || device_->startRecording();
}

bool VoiceKit::updatePlayout() {
    if (!needsPlayout()) {
        device_->stopPlayout();
        return true;
    }
    return device_->playing() || device_->startPlayout();
}

void VoiceKit::recordedFrame(const int16_t *input, int delayMs) {
    // Marks a frame in progress, so unpublish and terminate wait for it to end.
    FrameGate::Frame inFrame(recordGate_);
    // A local copy, because the capture processing rewrites samples in place and input is const.
    // The level is measured before processing; the microphone stream gets the processed frame.
    std::array<int16_t, kFrameSamples> frame;
    std::memcpy(frame.data(), input, kFrameBytes);
    inputLevel_.update(frame.data(), kFrameSamples);
    processor_->processCapture(frame.data(), delayMs);
    if (OutStream *mic = micStream_.load()) mic->Write(frame.data(), kFrameBytes);

    const bool anyMember = takeConferenceFrames();
    std::array<int16_t, kFrameSamples> mixed;
    for (const auto &slot : live_) {
        VoiceChannel *ch = slot.load();
        if (!ch || !ch->sending()) continue;
        // With no member frame this round, members send the plain microphone like everyone else.
        if (!anyMember || !ch->inConference()) {
            ch->sendFrame(frame.data());
            continue;
        }
        mixConference(*ch, frame.data(), mixed.data());
        ch->sendFrame(mixed.data());
    }
}

bool VoiceKit::takeConferenceFrames() {
    bool anyMember = false;
    for (size_t number = 0; number < conference_.size(); ++number) {
        auto &queue = conference_[number];
        bool &flowing = memberFlowing_[number];
        bool &present = memberPresent_[number];
        // Reset every frame, so a member counts only if it yields a frame this round.
        present = false;
        // A queue whose channel is no longer published is emptied.
        if (!live_[number].load()) {
            // What a deleted channel left is no part of the next one of its number.
            queue.clear();
            flowing = false;
            continue;
        }
        size_t queued = queue.size();
        // After running dry, a member needs 2 queued frames before it flows again. One queued
        // frame yields nothing.
        flowing = flowing || queued >= kConferenceCushion;
        if (!flowing) continue;
        // Drops the oldest frames when playout ran ahead. With 8 queued, two are dropped and one
        // is taken as present, leaving 5.
        for (; queued > kConferenceMostQueued; --queued)
            queue.pop(memberFrames_[number]);
        present = queue.pop(memberFrames_[number]);
        // An empty pop stops the flow until the cushion builds again.
        flowing = present;
        anyMember = anyMember || present;
    }
    return anyMember;
}

// The host sends each member the microphone plus every other member.
void VoiceKit::mixConference(const VoiceChannel &ch, const int16_t *microphone, int16_t *mixed) {
    // Summed in 32 bits so several loud inputs cannot overflow before the clamp.
    std::array<int32_t, kFrameSamples> sum;
    for (int i = 0; i < kFrameSamples; ++i)
        sum[static_cast<size_t>(i)] = microphone[i];
    for (size_t number = 0; number < memberFrames_.size(); ++number) {
        // Channel ids equal their slot numbers, so a member never hears its own playout. With
        // members 0, 1 and 2, channel 1 sends the microphone plus 0 and 2.
        if (!memberPresent_[number] || int(number) == ch.id()) continue;
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += memberFrames_[number].samples[i];
    }
    for (size_t i = 0; i < sum.size(); ++i)
        mixed[i] = clamp16(sum[i]);
}

void VoiceKit::playoutFrame(int16_t *out) {
    FrameGate::Frame inFrame(playGate_);
    // Zeroed so that with no channel playing the output is silence.
    std::array<int32_t, kFrameSamples> sum{};
    ConferenceFrame played;
    for (size_t number = 0; number < live_.size(); ++number) {
        VoiceChannel *ch = live_[number].load();
        // Channels that are not playing return false and add nothing.
        if (!ch || !ch->playoutFrame(played.samples.data())) continue;
        for (size_t i = 0; i < sum.size(); ++i)
            sum[i] += played.samples[i];
        // A full queue (nothing captured for a while) refuses the frame; capture drops the stale ones.
        if (ch->inConference()) conference_[number].push(played);
    }
    for (int i = 0; i < kFrameSamples; ++i)
        out[i] = clamp16(sum[static_cast<size_t>(i)]);
    // The level and the echo canceller's reference both use the final clamped mix that goes to the
    // speaker.
    outputLevel_.update(out, kFrameSamples);
    processor_->processRender(out);
}

} // namespace voicekit
