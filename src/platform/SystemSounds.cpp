/*
 * Plays short alert sounds through a PulseAudio server. Each file is decoded with libsndfile into
 * signed 16-bit samples in memory, then uploaded to the server's sample cache under its own name
 * and played by that name. The Client, created by the first soundIDForFile, runs a threaded main
 * loop. Public calls take the loop's lock, while stream and context callbacks run on the loop
 * thread. Each sound moves from upload in flight to uploaded or failed. A lost server resets every
 * sound and reconnects with growing delays, and a new connection uploads everything again.
 */
#include "platform/SystemSounds.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/scache.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/timeval.h>
#include <sndfile.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const QString kLog = QStringLiteral("[Sounds]");

// Reads a sound file from memory with libsndfile's virtual I/O.
struct MemoryFile {
    // Owns the whole file. position is the read cursor, which seek keeps between 0 and the size.
    QByteArray bytes;
    sf_count_t position = 0;

    static sf_count_t length(void *self) { return static_cast<MemoryFile *>(self)->bytes.size(); }
    // SEEK_SET, like any other whence, counts from 0. A target outside the data gives -1 and
    // leaves position unchanged: with 100 bytes at position 40, SEEK_CUR by -50 fails.
    static sf_count_t seek(sf_count_t offset, int whence, void *self) {
        auto *file = static_cast<MemoryFile *>(self);
        const sf_count_t base = whence == SEEK_CUR   ? file->position
                                : whence == SEEK_END ? file->bytes.size()
                                                     : 0;
        const sf_count_t target = base + offset;
        if (target < 0 || target > file->bytes.size()) return -1;
        file->position = target;
        return target;
    }
    // Reads at most what is left: with 100 bytes at position 90, a count of 32 copies 10. At the
    // end, it copies 0.
    static sf_count_t read(void *to, sf_count_t count, void *self) {
        auto *file = static_cast<MemoryFile *>(self);
        const sf_count_t n =
            std::max<sf_count_t>(0, std::min<sf_count_t>(count, file->bytes.size() - file->position));
        std::memcpy(to, file->bytes.constData() + file->position, size_t(n));
        file->position += n;
        return n;
    }
    // Decoding only reads, so writes take nothing.
    static sf_count_t write(const void *, sf_count_t, void *) { return 0; }
    static sf_count_t tell(void *self) { return static_cast<MemoryFile *>(self)->position; }
};

struct SndFileCloser {
    void operator()(SNDFILE *file) const { sf_close(file); }
};

// format describes data for the server: native-endian 16-bit samples at the file's rate and
// channel count.
struct DecodedSound {
    pa_sample_spec format{};
    std::vector<char> data; // interleaved signed 16-bit samples
};

// Rejects files over kMaxFileBytes or sounds longer than kMaxSeconds, along with channel counts
// and rates PulseAudio cannot take. A 0.5 s stereo file at 44100 Hz gives 22050 frames, 44100
// samples and 88200 bytes.
std::optional<DecodedSound> decode(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > SystemSounds::kMaxFileBytes) return std::nullopt;
    MemoryFile memory{file.readAll()};
    SF_VIRTUAL_IO io{&MemoryFile::length, &MemoryFile::seek, &MemoryFile::read, &MemoryFile::write,
                     &MemoryFile::tell};
    SF_INFO info{};
    // memory is declared before sound, so it outlives the handle that reads from it.
    const std::unique_ptr<SNDFILE, SndFileCloser> sound(sf_open_virtual(&io, SFM_READ, &info, &memory));
    if (!sound || info.channels < 1 || info.channels > int(PA_CHANNELS_MAX) || info.samplerate < 1 ||
        quint32(info.samplerate) > PA_RATE_MAX || info.frames < 1 ||
        info.frames > sf_count_t(info.samplerate) * SystemSounds::kMaxSeconds)
        return std::nullopt;
    DecodedSound decoded;
    decoded.format = {PA_SAMPLE_S16NE, quint32(info.samplerate), quint8(info.channels)};
    std::vector<short> samples(size_t(info.frames) * size_t(info.channels));
    const sf_count_t frames = sf_readf_short(sound.get(), samples.data(), info.frames);
    // Fewer frames than the header promised is accepted, and the buffer is cut to what was read;
    // none at all is a failure.
    if (frames < 1) return std::nullopt;
    samples.resize(size_t(frames) * size_t(info.channels));
    decoded.data.resize(samples.size() * sizeof(short));
    std::memcpy(decoded.data.data(), samples.data(), decoded.data.size());
    return decoded;
}

} // namespace

// The client's state is the client thread's while it runs a callback; the main thread takes the
// loop's lock before it touches it.
//
// A sound server that goes away (restarted, say) takes the uploaded samples with it: the client connects
// again, from a restart's worth of waiting up to a few seconds between attempts, and uploads every sample
// again once it is back. That is why the decoded sounds are kept.
struct SystemSounds::Client {
    // The callbacks only get a Sample pointer, so client points back to the owner. written counts
    // bytes already sent on the upload stream. uploaded, failed and playWhenUploaded are cleared
    // together when the server is lost.
    struct Sample {
        Client *client = nullptr;
        std::string name;
        DecodedSound sound;
        size_t written = 0;
        pa_stream *upload = nullptr;
        bool uploaded = false;
        bool failed = false;
        bool playWhenUploaded = false;
    };

    // Each retry doubles the delay, up to the cap: 200, 400, 800, 1600, 3200, then 5000 ms each
    // time.
    static constexpr int kFirstRetryMs = 200;
    static constexpr int kLongestRetryMs = 5000;

    pa_threaded_mainloop *loop = nullptr;
    bool started = false;           // the loop runs; set before it starts, read-only afterwards
    pa_context *context = nullptr;  // the current connection; none between a loss and the next attempt
    pa_time_event *retry = nullptr; // the next attempt, while one is due
    int retryMs = kFirstRetryMs;
    // Set by the destructor under the lock; from then on, no retry is scheduled or run.
    bool closing = false;
    std::map<quint32, std::unique_ptr<Sample>> samples; // entries stay in place for the callbacks
    // Ids start at 1 because 0 is what soundIDForFile returns on failure.
    quint32 nextID = 1;
    // Raised by the destructor for each removal it sends, and lowered by removed on the loop
    // thread.
    int removalsInFlight = 0;

    // The first connect happens before the loop runs, so it needs no lock. If it fails, the error
    // is logged and a retry is set up for when the loop starts. If the loop cannot start, started
    // stays false, and every public call then does nothing.
    Client() {
        loop = pa_threaded_mainloop_new();
        if (!loop) return;
        pa_threaded_mainloop_set_name(loop, "Orvo sounds");
        if (!connect()) {
            Log::line(kLog,
                      QStringLiteral("no sound server yet: %1")
                          .arg(QString::fromUtf8(pa_strerror(context ? pa_context_errno(context) : 0))));
            scheduleRetry();
        }
        if (pa_threaded_mainloop_start(loop) < 0) {
            if (retry) pa_threaded_mainloop_get_api(loop)->time_free(std::exchange(retry, nullptr));
            dropContext();
            return;
        }
        started = true;
    }

    // Under the lock, it stops retries and asks the server to drop each uploaded sample. It then
    // polls up to 100 × 10 ms for the answers, releasing the lock between polls so the loop thread
    // can run removed. After that, streams and the context are released before the loop stops.
    ~Client() {
        if (!loop) return;
        if (started) {
            pa_threaded_mainloop_lock(loop);
            closing = true;
            if (retry) pa_threaded_mainloop_get_api(loop)->time_free(std::exchange(retry, nullptr));
            // The server keeps cached samples after a client leaves: take ours back.
            if (ready()) {
                for (const auto &[id, sample] : samples) {
                    if (!sample->uploaded) continue;
                    if (pa_operation *op =
                            pa_context_remove_sample(context, sample->name.c_str(), &Client::removed, this)) {
                        ++removalsInFlight;
                        pa_operation_unref(op);
                    }
                }
            }
            pa_threaded_mainloop_unlock(loop);
            for (int i = 0; i < 100; ++i) {
                pa_threaded_mainloop_lock(loop);
                const bool done = removalsInFlight == 0;
                pa_threaded_mainloop_unlock(loop);
                if (done) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            pa_threaded_mainloop_lock(loop);
            for (auto &[id, sample] : samples)
                dropUpload(*sample);
            dropContext();
            pa_threaded_mainloop_unlock(loop);
            pa_threaded_mainloop_stop(loop);
        }
        pa_threaded_mainloop_free(loop);
    }

    bool ready() const { return context && pa_context_get_state(context) == PA_CONTEXT_READY; }

    // A new connection, with the lock held (or before the loop runs). False when none can be made.
    bool connect() {
        // Names the application and marks the stream role as "event". The property list is freed
        // as soon as the context has been made from it.
        pa_proplist *properties = pa_proplist_new();
        pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME,
                         QCoreApplication::applicationName().toUtf8().constData());
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "event");
        context =
            pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop), "alert sounds", properties);
        pa_proplist_free(properties);
        if (!context) return false;
        pa_context_set_state_callback(context, &Client::contextState, this);
        // NOAUTOSPAWN means no server is started for us. On failure the context stays set, so the
        // caller can read its error and the next retryDue drops it.
        return pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    }

    // The state callback is removed first, so disconnecting does not call contextState for this
    // context.
    void dropContext() {
        if (!context) return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(std::exchange(context, nullptr));
    }

    static void removed(pa_context *, int, void *self) { --static_cast<Client *>(self)->removalsInFlight; }

    // Callbacks from a context that has already been replaced are ignored. READY resets the
    // backoff and starts every pending upload; a failed or terminated state counts as the server
    // being gone.
    static void contextState(pa_context *c, void *self) {
        auto *client = static_cast<Client *>(self);
        if (c != client->context) return;
        const pa_context_state_t state = pa_context_get_state(c);
        if (state == PA_CONTEXT_READY) {
            client->retryMs = kFirstRetryMs;
            for (auto &[id, sample] : client->samples)
                client->startUpload(*sample);
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            client->serverLost();
        }
    }

    // The samples went with the server; a new connection uploads them again.
    void serverLost() {
        for (auto &[id, sample] : samples) {
            dropUpload(*sample);
            sample->uploaded = false;
            sample->failed = false;
            sample->written = 0;
            sample->playWhenUploaded = false;
        }
        scheduleRetry();
    }

    // At most one attempt is pending at a time, and none is set up once closing.
    void scheduleRetry() {
        if (closing || retry) return;
        pa_mainloop_api *api = pa_threaded_mainloop_get_api(loop);
        timeval when{};
        pa_timeval_add(pa_gettimeofday(&when), pa_usec_t(retryMs) * PA_USEC_PER_MSEC);
        retry = api->time_new(api, &when, &Client::retryDue, this);
        retryMs = std::min(retryMs * 2, kLongestRetryMs);
    }

    // The event is freed here, and retry is cleared before connect, so that a failed connect can
    // schedule the next attempt at the longer delay.
    static void retryDue(pa_mainloop_api *api, pa_time_event *event, const timeval *, void *self) {
        auto *client = static_cast<Client *>(self);
        api->time_free(event);
        client->retry = nullptr;
        if (client->closing) return;
        // The old connection goes here, outside its own callback.
        client->dropContext();
        if (!client->connect()) client->scheduleRetry();
    }

    // Callbacks are removed before disconnecting, so uploadState is not entered again for a stream
    // being let go. Disconnecting applies only to a stream still creating or ready.
    static void dropUpload(Sample &sample) {
        if (!sample.upload) return;
        pa_stream_set_state_callback(sample.upload, nullptr, nullptr);
        pa_stream_set_write_callback(sample.upload, nullptr, nullptr);
        if (pa_stream_get_state(sample.upload) == PA_STREAM_CREATING ||
            pa_stream_get_state(sample.upload) == PA_STREAM_READY)
            pa_stream_disconnect(sample.upload);
        pa_stream_unref(sample.upload);
        sample.upload = nullptr;
    }

    // With the lock held.
    void startUpload(Sample &sample) {
        if (sample.uploaded || sample.failed || sample.upload || !ready()) return;
        sample.written = 0;
        sample.upload = pa_stream_new(context, sample.name.c_str(), &sample.sound.format, nullptr);
        if (!sample.upload) {
            sample.failed = true;
            return;
        }
        pa_stream_set_state_callback(sample.upload, &Client::uploadState, &sample);
        pa_stream_set_write_callback(sample.upload, &Client::uploadWrite, &sample);
        if (pa_stream_connect_upload(sample.upload, sample.sound.data.size()) < 0) {
            dropUpload(sample);
            sample.failed = true;
        }
    }

    // Sends as much of what the server asks for as remains. For 88200 bytes, a request of 65536
    // sends 65536, and the next request sends the remaining 22664. Once everything is written,
    // finishing the upload turns the stream terminated.
    static void uploadWrite(pa_stream *stream, size_t bytes, void *self) {
        auto *sample = static_cast<Sample *>(self);
        const size_t n = std::min(bytes, sample->sound.data.size() - sample->written);
        if (n > 0) {
            pa_stream_write(stream, sample->sound.data.data() + sample->written, n, nullptr, 0,
                            PA_SEEK_RELATIVE);
            sample->written += n;
        }
        if (sample->written == sample->sound.data.size()) {
            pa_stream_set_write_callback(stream, nullptr, nullptr);
            pa_stream_finish_upload(stream);
        }
    }

    // Acts only on terminal states. A sound counts as uploaded only when the stream terminated
    // after all bytes were written. It is marked failed only while the server is still there,
    // which keeps a pending play for at most this one upload.
    static void uploadState(pa_stream *stream, void *self) {
        auto *sample = static_cast<Sample *>(self);
        const pa_stream_state_t state = pa_stream_get_state(stream);
        if (state != PA_STREAM_TERMINATED && state != PA_STREAM_FAILED) return;
        // An upload cut off with its server is no fault of the sound: it goes up again with the next one.
        const bool serverGone = !sample->client->ready();
        sample->uploaded = state == PA_STREAM_TERMINATED && sample->written == sample->sound.data.size();
        sample->failed = !sample->uploaded && !serverGone;
        dropUpload(*sample);
        if (sample->uploaded && sample->playWhenUploaded) sample->client->playNow(*sample);
        sample->playWhenUploaded = false;
    }

    // Plays the cached sample at normal volume on the server's default sink; the result is not
    // waited for.
    void playNow(const Sample &sample) {
        if (pa_operation *op = pa_context_play_sample(context, sample.name.c_str(), nullptr, PA_VOLUME_NORM,
                                                      nullptr, nullptr))
            pa_operation_unref(op);
    }
};

SystemSounds &SystemSounds::sharedSounds() {
    static SystemSounds sounds;
    return sounds;
}

SystemSounds::SystemSounds() = default;

SystemSounds::~SystemSounds() = default;

// The first call builds the Client, which connects and starts the loop; play, remove and
// sampleName never build it.
SystemSounds::Client &SystemSounds::client() {
    if (!client_) client_ = std::make_unique<Client>();
    return *client_;
}

// Returns 0 when the loop did not start or the file does not decode. Otherwise it returns a fresh
// id even with no server yet, since the upload starts on connection. The process ID in the name,
// for example "orvo-1234-3", keeps different processes' samples apart in the shared cache.
quint32 SystemSounds::soundIDForFile(const QString &path) {
    if (!client().started) return 0;
    std::optional<DecodedSound> sound = decode(path);
    if (!sound) return 0;
    pa_threaded_mainloop_lock(client_->loop);
    const quint32 id = client_->nextID++;
    auto sample = std::make_unique<Client::Sample>();
    sample->client = client_.get();
    sample->name = QStringLiteral("orvo-%1-%2").arg(::getpid()).arg(id).toStdString();
    sample->sound = std::move(*sound);
    client_->startUpload(*client_->samples.emplace(id, std::move(sample)).first->second);
    pa_threaded_mainloop_unlock(client_->loop);
    return id;
}

// Plays an uploaded sound at once. A sound still uploading is marked to play when its upload ends,
// and repeated calls still give one play. A failed or unknown id does nothing.
void SystemSounds::play(quint32 soundID) {
    if (!client_ || !client_->started) return;
    pa_threaded_mainloop_lock(client_->loop);
    const auto found = client_->samples.find(soundID);
    // While the server is away the sound is not played later: it would come late.
    if (found != client_->samples.end() && client_->ready()) {
        Client::Sample &sample = *found->second;
        if (sample.uploaded)
            client_->playNow(sample);
        else if (!sample.failed)
            sample.playWhenUploaded = true; // one play at most, as it would have sounded
    }
    pa_threaded_mainloop_unlock(client_->loop);
}

// The stream is let go before the Sample is freed, so no callback is left holding its pointer. The
// server copy is removed only when it was uploaded and the connection is up; a lost server has
// dropped it already.
void SystemSounds::remove(quint32 soundID) {
    if (!client_ || !client_->started) return;
    pa_threaded_mainloop_lock(client_->loop);
    const auto found = client_->samples.find(soundID);
    if (found != client_->samples.end()) {
        Client::Sample &sample = *found->second;
        Client::dropUpload(sample);
        if (sample.uploaded && client_->ready())
            if (pa_operation *op =
                    pa_context_remove_sample(client_->context, sample.name.c_str(), nullptr, nullptr))
                pa_operation_unref(op);
        client_->samples.erase(found);
    }
    pa_threaded_mainloop_unlock(client_->loop);
}

// Gives an empty name for an unknown id, or before any Client exists.
QString SystemSounds::sampleName(quint32 soundID) const {
    if (!client_ || !client_->loop) return {};
    pa_threaded_mainloop_lock(client_->loop);
    const auto found = client_->samples.find(soundID);
    const QString name =
        found == client_->samples.end() ? QString() : QString::fromStdString(found->second->name);
    pa_threaded_mainloop_unlock(client_->loop);
    return name;
}
