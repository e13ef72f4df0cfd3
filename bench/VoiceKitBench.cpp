// Voice path figures: mouth-to-ear latency between two engines over loopback, and the CPU each part of a
// channel costs per 10 ms frame at 16 kHz, beside the bare codec calls on the same samples.
#include "LoopbackChannel.h"
#include "media/VoiceEngine.h"
#include "platform/voicekit/AudioCodec.h"
#include "platform/voicekit/AudioProcessor.h"
#include "platform/voicekit/CodecList.h"
#include "platform/voicekit/ExternalAudioDeviceModule.h"
#include "platform/voicekit/G711.h"
#include "platform/voicekit/JitterBuffer.h"
#include "platform/voicekit/UdpSocket.h"
#include "support/FreePortPair.h"

#include <QCoreApplication>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using namespace voicekit;

namespace {

// Samples of a 1 kHz sine at amplitude 8000; start shifts the phase so that consecutive calls
// could continue one wave, though every caller here leaves it at 0.
std::vector<int16_t> toneFrame(int rate, int samples, int start = 0) {
    std::vector<int16_t> f(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i)
        f[static_cast<size_t>(i)] =
            static_cast<int16_t>(8000 * std::sin(2 * M_PI * 1000.0 * (start + i) / rate));
    return f;
}

// Pushes a 10 ms burst into engine A every 300 ms, in real time, and finds its first sample in what
// engine B plays; both clocks tick together, so sample positions compare directly.
void BM_LoopbackLatency(benchmark::State &state, const char *codec) {
    // The device modules are handed to the engines, which own them from here on; the raw pointers
    // are kept to feed A's microphone and drain B's playout.
    auto *da = new ExternalAudioDeviceModule, *db = new ExternalAudioDeviceModule;
    auto a = VoiceEngine::init(std::unique_ptr<AudioDeviceModule>(da));
    auto b = VoiceEngine::init(std::unique_ptr<AudioDeviceModule>(db));
    const uint16_t pa = freePortPair(), pb = freePortPair();
    // The two port numbers are swapped between the two calls, so each engine's pair is the other's
    // in reverse.
    openLoopbackChannel(*a, pa, pb, codec);
    openLoopbackChannel(*b, pb, pa, codec);
    std::vector<double> latencies;
    // Registered with Iterations(1), since one pass is 400 frames paced at 10 ms, about four
    // seconds of real time.
    for (auto _ : state) {
        constexpr int kFrames = 400;
        std::vector<int> burstStarts;
        auto next = std::chrono::steady_clock::now();
        long pendingBurst = -1;
        for (int f = 0; f < kFrames; ++f) {
            std::vector<int16_t> mic(kFrameSamples, 0);
            // The first 50 frames (500 ms) stay silent so the path can settle; after that every
            // 30th frame (60, 90 … 390) is a tone burst, which makes twelve bursts 300 ms apart.
            if (f >= 50 && f % 30 == 0) {
                mic = toneFrame(kSampleRate, kFrameSamples);
                // The burst's start in A's sample clock; B is pulled once per frame pushed to A,
                // so the same index counts B's output samples.
                pendingBurst = long(f) * kFrameSamples;
            }
            da->pushRecorded(mic.data());
            std::vector<int16_t> out(kFrameSamples);
            db->pullPlayout(out.data());
            // Only the first loud sample after a burst counts, and 2000 is a quarter of the tone's
            // amplitude; a burst that is not found before the next one starts is replaced by it.
            if (pendingBurst >= 0)
                for (int i = 0; i < kFrameSamples; ++i)
                    if (std::abs(out[static_cast<size_t>(i)]) > 2000) {
                        // With 160-sample frames, a burst pushed at frame 60 and heard at sample
                        // 20 of frame 63 gives (63*160+20 - 60*160)*1000/16000 = 31.25 ms.
                        latencies.push_back(double(long(f) * kFrameSamples + i - pendingBurst) * 1000.0 /
                                            kSampleRate);
                        pendingBurst = -1;
                        break;
                    }
            // Each deadline steps from the previous one, so a late wake-up shortens the next sleep
            // and the schedule does not drift.
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
        }
    }
    if (!latencies.empty()) {
        // Sorted only so that back() is the largest latency.
        std::sort(latencies.begin(), latencies.end());
        double sum = 0;
        for (double l : latencies)
            sum += l;
        state.counters["latency_ms_mean"] = sum / double(latencies.size());
        state.counters["latency_ms_max"] = latencies.back();
        state.counters["bursts"] = double(latencies.size());
    }
}
BENCHMARK_CAPTURE(BM_LoopbackLatency, PCMU, "PCMU")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoopbackLatency, G722, "G722")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoopbackLatency, L16, "L16")->Iterations(1)->Unit(benchmark::kMillisecond);

// The bare G.711 table calls on one 10 ms frame at 8 kHz.
void BM_BareUlawEncode(benchmark::State &state) {
    // Eighty samples is 10 ms at 8 kHz, the rate G.711 runs at.
    const auto in = toneFrame(8000, 80);
    std::vector<uint8_t> out(80);
    for (auto _ : state) {
        for (size_t i = 0; i < 80; ++i)
            out[i] = g711::linearToUlaw(in[i]);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BareUlawEncode);

void BM_BareUlawDecode(benchmark::State &state) {
    std::vector<uint8_t> in(80);
    const auto pcm = toneFrame(8000, 80);
    // Encoded outside the timed loop, so the loop measures decoding alone.
    for (size_t i = 0; i < 80; ++i)
        in[i] = g711::linearToUlaw(pcm[i]);
    std::vector<int16_t> out(80);
    for (auto _ : state) {
        for (size_t i = 0; i < 80; ++i)
            out[i] = g711::ulawToLinear(in[i]);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_BareUlawDecode);

// A channel's encoder per 10 ms frame of 16 kHz (PCMU and PCMA include the 16-to-8 kHz resampling).
void BM_ChannelEncode(benchmark::State &state, const char *name) {
    // One codec instance is made per benchmark and reused for every frame.
    auto codec = AudioCodec::create(*CodecList::findByName(name));
    const auto frame = toneFrame(kSampleRate, kFrameSamples);
    std::vector<uint8_t> payload;
    for (auto _ : state) {
        // Emptied each time so every encode starts from an empty payload while the vector keeps
        // its capacity.
        payload.clear();
        codec->encode(frame.data(), payload);
        benchmark::DoNotOptimize(payload.data());
    }
}
BENCHMARK_CAPTURE(BM_ChannelEncode, PCMU, "PCMU");
BENCHMARK_CAPTURE(BM_ChannelEncode, G722, "G722");
BENCHMARK_CAPTURE(BM_ChannelEncode, L16, "L16");

void BM_ChannelDecode(benchmark::State &state, const char *name) {
    // The encoder and decoder are separate instances; the payload is made once and the same bytes
    // are decoded on every iteration.
    auto encoder = AudioCodec::create(*CodecList::findByName(name));
    auto decoder = AudioCodec::create(*CodecList::findByName(name));
    const auto frame = toneFrame(kSampleRate, kFrameSamples);
    std::vector<uint8_t> payload;
    encoder->encode(frame.data(), payload);
    std::vector<int16_t> pcm;
    for (auto _ : state) {
        pcm.clear();
        decoder->decode(payload.data(), payload.size(), pcm);
        benchmark::DoNotOptimize(pcm.data());
    }
}
BENCHMARK_CAPTURE(BM_ChannelDecode, PCMU, "PCMU");
BENCHMARK_CAPTURE(BM_ChannelDecode, G722, "G722");
BENCHMARK_CAPTURE(BM_ChannelDecode, L16, "L16");

// One frame into and out of the jitter buffer, as the receiver and the playout do it.
void BM_JitterBuffer(benchmark::State &state) {
    JitterBuffer jb;
    const auto frame = toneFrame(kSampleRate, kFrameSamples);
    std::vector<int16_t> out(kFrameSamples);
    // Advanced by one frame's samples per put, so each put is the next frame in order and never a
    // repeat of the last.
    uint32_t ts = 0;
    for (auto _ : state) {
        jb.put(ts, frame.data());
        jb.get(out.data());
        ts += kFrameSamples;
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_JitterBuffer);

// Echo cancelling (mode 1), with noise suppression (mode 2), and gain control: far end and microphone.
void BM_AudioProcessing(benchmark::State &state) {
    AudioProcessor processor;
    // range(0) is the echo mode and range(1) the gain status, taken from the Args pairs below:
    // {1,0}, {2,0} and {2,1}.
    processor.setEchoMode(static_cast<int>(state.range(0)));
    processor.setGainStatus(static_cast<int>(state.range(1)));
    const auto far = toneFrame(kSampleRate, kFrameSamples);
    std::vector<int16_t> mic(kFrameSamples);
    for (auto _ : state) {
        processor.processRender(far.data());
        // The microphone hears the far end at half level, like its echo; it is refilled on each
        // pass because processCapture gets a writable buffer.
        for (int i = 0; i < kFrameSamples; ++i)
            mic[static_cast<size_t>(i)] = static_cast<int16_t>(far[static_cast<size_t>(i)] / 2);
        processor.processCapture(mic.data(), 40);
        benchmark::DoNotOptimize(mic.data());
    }
}
BENCHMARK(BM_AudioProcessing)->Args({1, 0})->Args({2, 0})->Args({2, 1});

} // namespace
