#include "platform/voicekit/PulseAudioDeviceModule.h"
#include "platform/voicekit/PulseVolumeQuery.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace voicekit {

namespace {
constexpr std::chrono::milliseconds kOpenTimeout{3000};
constexpr int kFramesPerWake = 2;
// The delay moves slowly and the canceller also finds the echo path itself: it is read again every
// fifth capture (100 ms) rather than on each, which would ask libpulse about both streams every 20 ms.
constexpr int kReadsPerDelay = 5;
const pa_sample_spec kSpec = {PA_SAMPLE_S16NE, kSampleRate, 1};

struct NameQuery {
    PulseConnection *connection;
    std::string name;
};

template <typename Info> void nameCallback(pa_context *, const Info *info, int eol, void *userdata) {
    auto *q = static_cast<NameQuery *>(userdata);
    if (eol == 0 && info && info->name) q->name = info->name;
    if (eol != 0) q->connection->signal();
}

pa_volume_t toPulse(uint32_t volume) {
    return static_cast<pa_volume_t>(uint64_t(volume) * PA_VOLUME_NORM / 255);
}
int fromPulse(pa_volume_t v) {
    const uint64_t scaled = (uint64_t(v) * 255 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    return scaled > 255 ? 255 : static_cast<int>(scaled);
}
} // namespace

PulseAudioDeviceModule::PulseAudioDeviceModule() = default;

PulseAudioDeviceModule::~PulseAudioDeviceModule() {
    stopRecording();
    stopPlayout();
}

bool PulseAudioDeviceModule::initialize() {
    // A missing sound server is not fatal: the kit still runs channels, and sound opens when it returns.
    ensureConnected();
    return true;
}

void PulseAudioDeviceModule::setTransport(AudioTransport *transport) {
    // Without a connection no sound thread runs; the next one starts after this write.
    if (!connection_) {
        transport_ = transport;
        return;
    }
    PulseConnection::Lock lock(*connection_);
    transport_ = transport;
}

bool PulseAudioDeviceModule::ensureConnected() {
    if (connection_ && connection_->alive()) return true;
    stopRecording();
    stopPlayout();
    connection_ = PulseConnection::connect("Orvo voice");
    return connection_ != nullptr;
}

bool PulseAudioDeviceModule::setDevices(uint32_t inputDevice, uint32_t outputDevice) {
    if (!ensureConnected()) return false;
    NameQuery source{connection_.get(), {}};
    NameQuery sink{connection_.get(), {}};
    {
        PulseConnection::Lock lock(*connection_);
        pa_context *c = connection_->context();
        connection_->wait(
            pa_context_get_source_info_by_index(c, inputDevice, &nameCallback<pa_source_info>, &source));
        connection_->wait(
            pa_context_get_sink_info_by_index(c, outputDevice, &nameCallback<pa_sink_info>, &sink));
    }
    if (source.name.empty() || sink.name.empty()) return false;
    const bool changed = source.name != sourceName_ || sink.name != sinkName_;
    sourceName_ = source.name;
    sinkName_ = sink.name;
    if (changed && recording()) {
        stopRecording();
        startRecording();
    }
    if (changed && playing()) {
        stopPlayout();
        startPlayout();
    }
    return true;
}

pa_stream *PulseAudioDeviceModule::openStream(bool playback) {
    if (!ensureConnected()) return nullptr;
    PulseConnection::Lock lock(*connection_);
    pa_stream *s =
        pa_stream_new(connection_->context(), playback ? "Voice playout" : "Voice capture", &kSpec, nullptr);
    if (!s) return nullptr;
    pa_stream_set_state_callback(s, &PulseAudioDeviceModule::stateCallback, this);
    // Small buffers, moved 20 ms at a time (a voice packet's worth): the server wakes this thread half
    // as often as with 10 ms requests, and about 50 ms stay queued for playback.
    pa_buffer_attr attr;
    attr.maxlength = static_cast<uint32_t>(-1);
    attr.tlength = static_cast<uint32_t>(5 * kFrameBytes);
    attr.prebuf = static_cast<uint32_t>(-1);
    attr.minreq = static_cast<uint32_t>(kFramesPerWake * kFrameBytes);
    attr.fragsize = static_cast<uint32_t>(kFramesPerWake * kFrameBytes);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
    int result;
    if (playback) {
        pa_stream_set_write_callback(s, &PulseAudioDeviceModule::writeCallback, this);
        pa_stream_set_underflow_callback(s, &PulseAudioDeviceModule::glitchCallback, this);
        result = pa_stream_connect_playback(s, sinkName_.empty() ? nullptr : sinkName_.c_str(), &attr, flags,
                                            nullptr, nullptr);
    } else {
        pa_stream_set_read_callback(s, &PulseAudioDeviceModule::readCallback, this);
        pa_stream_set_overflow_callback(s, &PulseAudioDeviceModule::glitchCallback, this);
        result =
            pa_stream_connect_record(s, sourceName_.empty() ? nullptr : sourceName_.c_str(), &attr, flags);
    }
    if (result == 0)
        connection_->waitFor([s] { return pa_stream_get_state(s) != PA_STREAM_CREATING; }, kOpenTimeout);
    if (result != 0 || pa_stream_get_state(s) != PA_STREAM_READY) {
        releaseStream(s);
        return nullptr;
    }
    (playback ? playStream_ : recordStream_).store(s);
    return s;
}

// With the connection's lock held.
void PulseAudioDeviceModule::releaseStream(pa_stream *stream) {
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream, nullptr, nullptr);
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) pa_stream_disconnect(stream);
    pa_stream_unref(stream);
}

void PulseAudioDeviceModule::closeStream(std::atomic<pa_stream *> &stream) {
    if (!stream.load() || !connection_) return;
    PulseConnection::Lock lock(*connection_);
    // The loop's thread may have released a failed stream before we took the lock.
    if (pa_stream *s = stream.exchange(nullptr)) releaseStream(s);
}

// On the connection's thread. Our own stop clears this callback first, so a failed or terminated
// stream here was killed by the server, lost its device, or went with the connection.
void PulseAudioDeviceModule::stateCallback(pa_stream *s, void *userdata) {
    auto *self = static_cast<PulseAudioDeviceModule *>(userdata);
    self->connection_->signal();
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(s))) return;
    // A stream still opening is not stored yet: openStream sees the state and releases it.
    for (auto *slot : {&self->recordStream_, &self->playStream_}) {
        pa_stream *expected = s;
        // libpulse holds its own reference while this callback runs, so releasing here is safe.
        if (slot->compare_exchange_strong(expected, nullptr)) releaseStream(s);
    }
}

bool PulseAudioDeviceModule::startRecording() {
    if (recording()) return true;
    // The sound thread does not read these while no capture stream is open.
    capturedSamples_ = 0;
    readsSinceDelay_ = 0;
    return openStream(false) != nullptr;
}

void PulseAudioDeviceModule::stopRecording() {
    closeStream(recordStream_);
}

bool PulseAudioDeviceModule::startPlayout() {
    if (playing()) return true;
    return openStream(true) != nullptr;
}

void PulseAudioDeviceModule::stopPlayout() {
    closeStream(playStream_);
}

int PulseAudioDeviceModule::delayMs() const {
    pa_usec_t total = 0;
    int negative = 0;
    pa_usec_t latency = 0;
    for (pa_stream *s : {playStream_.load(), recordStream_.load()})
        if (s && pa_stream_get_latency(s, &latency, &negative) == 0 && !negative) total += latency;
    return static_cast<int>(total / 1000);
}

// The sound thread: no allocation and no lock of ours, only fixed buffers, between the server and the kit.
void PulseAudioDeviceModule::readCallback(pa_stream *s, size_t, void *userdata) {
    auto *self = static_cast<PulseAudioDeviceModule *>(userdata);
    if (self->readsSinceDelay_++ % kReadsPerDelay == 0) self->delay_ = self->delayMs();
    const int delay = self->delay_;
    const void *data = nullptr;
    size_t bytes = 0;
    // No bytes: nothing more is buffered (and there is nothing to drop).
    while (pa_stream_peek(s, &data, &bytes) == 0 && bytes > 0) {
        const auto *in =
            static_cast<const int16_t *>(data); // null: a hole in the recording, heard as silence
        for (size_t done = 0, samples = bytes / 2; done < samples;) {
            const size_t n = std::min(samples - done, size_t(kFrameSamples) - self->capturedSamples_);
            int16_t *to = self->captured_.data() + self->capturedSamples_;
            if (in)
                std::memcpy(to, in + done, n * 2);
            else
                std::memset(to, 0, n * 2);
            done += n;
            self->capturedSamples_ += n;
            if (self->capturedSamples_ < size_t(kFrameSamples)) continue;
            self->capturedSamples_ = 0;
            if (self->transport_) self->transport_->recordedFrame(self->captured_.data(), delay);
        }
        pa_stream_drop(s);
    }
}

void PulseAudioDeviceModule::writeCallback(pa_stream *s, size_t nbytes, void *userdata) {
    auto *self = static_cast<PulseAudioDeviceModule *>(userdata);
    const auto fill = [self](int16_t *frame) {
        if (self->transport_)
            self->transport_->playoutFrame(frame);
        else
            std::memset(frame, 0, kFrameBytes);
    };
    for (size_t frames = (nbytes + kFrameBytes - 1) / kFrameBytes; frames > 0;) {
        // Frames go straight into the server's memory, so nothing is copied or allocated on the way.
        void *buffer = nullptr;
        size_t size = frames * kFrameBytes;
        if (pa_stream_begin_write(s, &buffer, &size) != 0 || !buffer) return;
        const size_t fit = std::min(frames, size / kFrameBytes);
        if (fit == 0) {
            pa_stream_cancel_write(s);
            std::array<int16_t, kFrameSamples> frame;
            fill(frame.data());
            pa_stream_write(s, frame.data(), kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
            --frames;
            continue;
        }
        auto *samples = static_cast<int16_t *>(buffer);
        for (size_t i = 0; i < fit; ++i)
            fill(samples + i * kFrameSamples);
        pa_stream_write(s, buffer, fit * kFrameBytes, nullptr, 0, PA_SEEK_RELATIVE);
        frames -= fit;
    }
}

void PulseAudioDeviceModule::glitchCallback(pa_stream *, void *userdata) {
    static_cast<PulseAudioDeviceModule *>(userdata)->glitches_.fetch_add(1, std::memory_order_relaxed);
}

bool PulseAudioDeviceModule::setSpeakerVolume(uint32_t volume) {
    if (volume > 255 || !ensureConnected()) return false;
    VolumeQuery q{connection_.get()};
    PulseConnection::Lock lock(*connection_);
    pa_context *c = connection_->context();
    const char *sink = sinkName_.empty() ? "@DEFAULT_SINK@" : sinkName_.c_str();
    connection_->wait(pa_context_get_sink_info_by_name(c, sink, &volumeCallback<pa_sink_info>, &q));
    if (!q.found) return false;
    pa_cvolume_set(&q.volume, q.volume.channels, toPulse(volume));
    return connection_->wait(
        pa_context_set_sink_volume_by_name(c, sink, &q.volume, &successCallback, connection_.get()));
}

int PulseAudioDeviceModule::speakerVolume() {
    if (!ensureConnected()) return -1;
    VolumeQuery q{connection_.get()};
    PulseConnection::Lock lock(*connection_);
    const char *sink = sinkName_.empty() ? "@DEFAULT_SINK@" : sinkName_.c_str();
    connection_->wait(
        pa_context_get_sink_info_by_name(connection_->context(), sink, &volumeCallback<pa_sink_info>, &q));
    return q.found ? fromPulse(pa_cvolume_avg(&q.volume)) : -1;
}

bool PulseAudioDeviceModule::setMicVolume(uint32_t volume) {
    if (volume > 255 || !ensureConnected()) return false;
    VolumeQuery q{connection_.get()};
    PulseConnection::Lock lock(*connection_);
    pa_context *c = connection_->context();
    const char *source = sourceName_.empty() ? "@DEFAULT_SOURCE@" : sourceName_.c_str();
    connection_->wait(pa_context_get_source_info_by_name(c, source, &volumeCallback<pa_source_info>, &q));
    if (!q.found) return false;
    pa_cvolume_set(&q.volume, q.volume.channels, toPulse(volume));
    return connection_->wait(
        pa_context_set_source_volume_by_name(c, source, &q.volume, &successCallback, connection_.get()));
}

int PulseAudioDeviceModule::micVolume() {
    if (!ensureConnected()) return -1;
    VolumeQuery q{connection_.get()};
    PulseConnection::Lock lock(*connection_);
    const char *source = sourceName_.empty() ? "@DEFAULT_SOURCE@" : sourceName_.c_str();
    connection_->wait(pa_context_get_source_info_by_name(connection_->context(), source,
                                                         &volumeCallback<pa_source_info>, &q));
    return q.found ? fromPulse(pa_cvolume_avg(&q.volume)) : -1;
}

} // namespace voicekit
