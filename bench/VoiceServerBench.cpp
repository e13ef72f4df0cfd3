// Voice through the real sound server, as a member hears it.
//
// The rig is one stereo null sink, "scope": its left channel is the talker's room, its right channel the
// listener's speaker. Clicks (or a tone) are played into the left channel; the talking engine's
// microphone is a mono source reading that channel; the listening engine plays into a mono sink on the
// right channel. One stereo recording of the scope's monitor holds the sound going in and the sound
// coming out on one clock, so their distance is the capture-to-playout latency.
//
// Figures, each beside the bare floor of the same rig (the device module's capture handed straight to
// its own playout, with the same buffers and no network or codec):
// - BM_ServerLatency: click to click, for the bare path and for two engines over loopback;
// - BM_ServerGlitches: dropouts in a continuous tone over a call, with the machine idle and loaded.
// Run it where a sound server runs (scripts/test starts one; so does a desktop session).
#include "LoopbackChannel.h"
#include "media/VoiceEngine.h"
#include "platform/voicekit/PulseAudioDeviceModule.h"
#include "platform/voicekit/SpscRing.h"
#include "support/FreePortPair.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <pulse/simple.h>
#include <string>
#include <thread>
#include <vector>

using namespace voicekit;

namespace {

std::string run(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, p))
            out += buffer;
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' '))
        out.pop_back();
    return out;
}

// The index of a sink or source by name ("sinks" or "sources"), or -1.
long indexOf(const char *what, const std::string &name) {
    const std::string line =
        run("pactl list short " + std::string(what) + " | awk -F'\\t' '$2==\"" + name + "\" {print $1}'");
    return line.empty() ? -1 : std::stol(line);
}

class ScopeRig {
public:
    ScopeRig() {
        const std::string pid = std::to_string(getpid());
        scope_ = "benchscope" + pid;
        room_ = "benchroom" + pid;
        speaker_ = "benchspeaker" + pid;
        mic_ = "benchmic" + pid;
        load("module-null-sink sink_name=" + scope_ + " channels=2 channel_map=front-left,front-right");
        load("module-remap-sink sink_name=" + room_ + " master=" + scope_ +
             " channels=1 channel_map=mono master_channel_map=front-left remix=no");
        load("module-remap-sink sink_name=" + speaker_ + " master=" + scope_ +
             " channels=1 channel_map=mono master_channel_map=front-right remix=no");
        load("module-remap-source source_name=" + mic_ + " master=" + scope_ +
             ".monitor channels=1 channel_map=mono master_channel_map=front-left remix=no");
        micIndex = indexOf("sources", mic_);
        speakerIndex = indexOf("sinks", speaker_);
        otherSink = indexOf("sinks", "testsink");
        otherSource = indexOf("sources", "testmic");
        if (otherSink < 0) otherSink = indexOf("sinks", room_); // outside the test services
        if (otherSource < 0) otherSource = indexOf("sources", mic_);
    }
    ~ScopeRig() {
        for (auto it = modules_.rbegin(); it != modules_.rend(); ++it)
            run("pactl unload-module " + *it);
    }
    bool valid() const { return modules_.size() == 4 && micIndex >= 0 && speakerIndex >= 0; }
    const std::string &room() const { return room_; }
    std::string monitor() const { return scope_ + ".monitor"; }

    long micIndex = -1, speakerIndex = -1, otherSink = -1, otherSource = -1;

private:
    void load(const std::string &module) {
        const std::string index = run("pactl load-module " + module);
        if (!index.empty()) modules_.push_back(index);
    }
    std::string scope_, room_, speaker_, mic_;
    std::vector<std::string> modules_;
};

// A stereo recording of the scope and a mono signal played into the room, each on a thread of its own.
class Session {
public:
    Session(const ScopeRig &rig, std::vector<int16_t> signal)
        : signal_(std::move(signal)) {
        const pa_sample_spec stereo = {PA_SAMPLE_S16NE, kSampleRate, 2};
        const pa_sample_spec mono = {PA_SAMPLE_S16NE, kSampleRate, 1};
        pa_buffer_attr attr;
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = 2 * kFrameBytes;
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = kFrameBytes;
        attr.fragsize = 2 * kFrameBytes;
        int error = 0;
        recorder_ = pa_simple_new(nullptr, "voice bench", PA_STREAM_RECORD, rig.monitor().c_str(), "scope",
                                  &stereo, nullptr, &attr, &error);
        player_ = pa_simple_new(nullptr, "voice bench", PA_STREAM_PLAYBACK, rig.room().c_str(), "room", &mono,
                                nullptr, &attr, &error);
        if (!recorder_ || !player_) return;
        recording_ = std::thread([this] {
            std::vector<int16_t> block(2 * kFrameSamples);
            while (!stop_) {
                if (pa_simple_read(recorder_, block.data(), block.size() * 2, nullptr) < 0) break;
                for (size_t i = 0; i < block.size(); i += 2) {
                    left.push_back(block[i]);
                    right.push_back(block[i + 1]);
                }
            }
        });
        playing_ = std::thread([this] {
            for (size_t at = 0; !stop_ && at + kFrameSamples <= signal_.size(); at += kFrameSamples)
                if (pa_simple_write(player_, signal_.data() + at, kFrameBytes, nullptr) < 0) break;
            done_ = true;
        });
    }
    ~Session() { finish(); }
    bool valid() const { return recorder_ && player_; }
    // Waits until the signal is played, then a little for its echo to come round.
    void finish() {
        if (playing_.joinable()) {
            while (!done_)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        stop_ = true;
        if (playing_.joinable()) playing_.join();
        if (recording_.joinable()) recording_.join();
        if (recorder_) pa_simple_free(recorder_);
        if (player_) pa_simple_free(player_);
        recorder_ = player_ = nullptr;
    }

    std::vector<int16_t> left, right;

private:
    std::vector<int16_t> signal_;
    pa_simple *recorder_ = nullptr;
    pa_simple *player_ = nullptr;
    std::atomic<bool> stop_{false};
    std::atomic<bool> done_{false};
    std::thread recording_, playing_;
};

// The bare floor: the device module's capture handed to its playout through a fixed queue. Playout
// takes the newest frame, so no backlog from the streams' start-up stays in the path.
struct Passthrough : AudioTransport {
    SpscRing<std::array<int16_t, kFrameSamples>, 32> queue;
    void recordedFrame(const int16_t *frame, int) override {
        std::array<int16_t, kFrameSamples> f;
        std::copy(frame, frame + kFrameSamples, f.begin());
        queue.push(f);
    }
    void playoutFrame(int16_t *frame) override {
        std::array<int16_t, kFrameSamples> f{}, newer;
        queue.pop(f);
        while (queue.pop(newer))
            f = newer;
        std::copy(f.begin(), f.end(), frame);
    }
};

// Two engines on loopback through the sound server: the talker hears the room, the listener plays into
// the speaker; or the bare pass-through with the same devices.
class Path {
public:
    Path(const ScopeRig &rig, const char *codec) {
        if (!codec) {
            bare_ = std::make_unique<PulseAudioDeviceModule>();
            bare_->initialize();
            bare_->setTransport(&passthrough_);
            ok_ = bare_->setDevices(uint32_t(rig.micIndex), uint32_t(rig.speakerIndex)) &&
                  bare_->startRecording() && bare_->startPlayout();
            return;
        }
        auto *talkerDevice = new PulseAudioDeviceModule;
        auto *listenerDevice = new PulseAudioDeviceModule;
        talkerModule = talkerDevice;
        listenerModule = listenerDevice;
        talker = VoiceEngine::init(std::unique_ptr<AudioDeviceModule>(talkerDevice));
        listener = VoiceEngine::init(std::unique_ptr<AudioDeviceModule>(listenerDevice));
        if (!talker || !listener) return;
        const uint16_t pt = freePortPair(), pl = freePortPair();
        ok_ = talker->setSoundInDevice(quint32(rig.micIndex), quint32(rig.otherSink)) &&
              listener->setSoundInDevice(quint32(rig.otherSource), quint32(rig.speakerIndex)) &&
              openLoopbackChannel(*talker, pt, pl, codec) >= 0 &&
              openLoopbackChannel(*listener, pl, pt, codec) >= 0;
    }
    ~Path() {
        if (bare_) {
            bare_->stopRecording();
            bare_->stopPlayout();
            bare_->setTransport(nullptr);
        }
    }
    bool ok() const { return ok_; }
    int glitches() const {
        if (bare_) return bare_->glitches();
        return talkerModule->glitches() + listenerModule->glitches();
    }

    std::unique_ptr<VoiceEngine> talker, listener;
    PulseAudioDeviceModule *talkerModule = nullptr;
    PulseAudioDeviceModule *listenerModule = nullptr;

private:
    Passthrough passthrough_;
    std::unique_ptr<PulseAudioDeviceModule> bare_;
    bool ok_ = false;
};

// The path through the rig, or none (and the benchmark skipped) when the sound server cannot give it.
std::unique_ptr<Path> openPath(benchmark::State &state, const ScopeRig &rig, const char *codec) {
    if (!rig.valid()) {
        state.SkipWithError("no sound server with remap modules");
        return nullptr;
    }
    auto path = std::make_unique<Path>(rig, codec);
    if (!path->ok()) {
        state.SkipWithError("cannot open the path");
        return nullptr;
    }
    return path;
}

constexpr int kClickEverySamples = kSampleRate * 2 / 5; // 400 ms
constexpr int kThreshold = 3000;

// Silence with a 10 ms burst of 1 kHz every 400 ms, after a second for the path to settle.
std::vector<int16_t> clicks(int seconds) {
    std::vector<int16_t> s(size_t(seconds) * kSampleRate, 0);
    for (size_t start = kSampleRate; start + kFrameSamples < s.size(); start += kClickEverySamples)
        for (size_t i = 0; i < size_t(kFrameSamples); ++i)
            s[start + i] =
                static_cast<int16_t>(16000 * std::sin(2 * M_PI * 1000.0 * double(i) / kSampleRate));
    return s;
}

// Each burst's onset on the left and the first loud sample on the right after it, in milliseconds.
std::vector<double> latencies(const std::vector<int16_t> &left, const std::vector<int16_t> &right) {
    std::vector<double> out;
    const size_t n = std::min(left.size(), right.size());
    for (size_t i = 0; i < n; ++i) {
        if (std::abs(left[i]) < kThreshold) continue;
        for (size_t j = i; j < n && j < i + kClickEverySamples / 2; ++j)
            if (std::abs(right[j]) >= kThreshold / 2) {
                out.push_back(double(j - i) * 1000.0 / kSampleRate);
                break;
            }
        i += kClickEverySamples / 2; // past this burst
    }
    return out;
}

void report(benchmark::State &state, std::vector<double> values, const char *name) {
    if (values.empty()) {
        state.SkipWithError("no click came through");
        return;
    }
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double v : values)
        sum += v;
    state.counters[std::string(name) + "_mean"] = sum / double(values.size());
    state.counters[std::string(name) + "_median"] = values[values.size() / 2];
    state.counters[std::string(name) + "_max"] = values.back();
    // The path's floor; mean and max add what the machine's load did to it.
    state.counters[std::string(name) + "_min"] = values.front();
    state.counters["clicks"] = double(values.size());
}

// Capture to playout through the sound server; codec null: the bare floor.
void BM_ServerLatency(benchmark::State &state, const char *codec) {
    ScopeRig rig;
    const auto path = openPath(state, rig, codec);
    if (!path) return;
    std::vector<double> all;
    for (auto _ : state) {
        Session session(rig, clicks(8));
        if (!session.valid()) {
            state.SkipWithError("cannot record the scope");
            return;
        }
        session.finish();
        const auto got = latencies(session.left, session.right);
        all.insert(all.end(), got.begin(), got.end());
    }
    report(state, all, "latency_ms");
}
BENCHMARK_CAPTURE(BM_ServerLatency, bare, nullptr)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ServerLatency, PCMU, "PCMU")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ServerLatency, G722, "G722")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ServerLatency, L16, "L16")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Dropouts in what the listener plays of a steady tone: runs of 10 ms blocks far quieter than the tone.
int dropouts(const std::vector<int16_t> &right, size_t from, size_t to) {
    std::vector<double> levels;
    for (size_t at = from; at + kFrameSamples <= to; at += kFrameSamples) {
        double sum = 0;
        for (size_t i = at; i < at + kFrameSamples; ++i)
            sum += double(right[i]) * right[i];
        levels.push_back(std::sqrt(sum / kFrameSamples));
    }
    if (levels.empty()) return -1;
    std::vector<double> sorted = levels;
    std::sort(sorted.begin(), sorted.end());
    const double steady = sorted[sorted.size() / 2];
    int runs = 0;
    bool quiet = false;
    for (double l : levels) {
        const bool now = l < 0.3 * steady;
        if (now && !quiet) ++runs;
        quiet = now;
    }
    return runs;
}

// Work that competes for the processors and the heap, on every processor.
class Load {
public:
    explicit Load(int threads) {
        for (int t = 0; t < threads; ++t)
            threads_.emplace_back([this] {
                std::vector<std::vector<char>> junk;
                while (!stop_) {
                    junk.emplace_back(4096 + junk.size() * 64, char(1));
                    if (junk.size() > 256) junk.clear();
                }
            });
    }
    ~Load() {
        stop_ = true;
        for (auto &t : threads_)
            t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

// A 10-second call carrying a steady 440 Hz tone; arg 0: idle machine, 1: every processor busy and the
// talker's settings changing all along, as a member's controls change them.
void BM_ServerGlitches(benchmark::State &state, const char *codec) {
    ScopeRig rig;
    const auto path = openPath(state, rig, codec);
    if (!path) return;
    const bool loaded = state.range(0) != 0;
    constexpr int kSeconds = 10;
    std::vector<int16_t> tone(size_t(kSeconds) * kSampleRate);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * double(i) / kSampleRate));
    for (auto _ : state) {
        const int before = path->glitches();
        std::unique_ptr<Load> load;
        if (loaded) load = std::make_unique<Load>(int(std::thread::hardware_concurrency()));
        Session session(rig, tone);
        if (!session.valid()) {
            state.SkipWithError("cannot record the scope");
            return;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(kSeconds);
        for (int step = 0; std::chrono::steady_clock::now() < until; ++step) {
            if (loaded && path->talker) {
                path->talker->setEchoCancellationMode(step % 3);
                path->talker->setAutoGainControlStatus(step % 2);
                path->talker->speakerVolume();
                path->talker->inputLevel();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        session.finish();
        load.reset();
        // From the tone's arrival, one second in, to its end.
        const size_t from = size_t(2 * kSampleRate);
        const size_t to = std::min(session.right.size(), size_t(kSeconds) * kSampleRate);
        state.counters["dropouts"] = double(dropouts(session.right, from, to));
        state.counters["server_glitches"] = double(path->glitches() - before);
    }
}
BENCHMARK_CAPTURE(BM_ServerGlitches, bare, nullptr)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_ServerGlitches, PCMU, "PCMU")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
