// The video of a call, frame by frame, beside the same codec libraries called bare on the same frames in
// the same run (bench/codec-baseline.c): MPEG-4 encode (320 x 240, 262144 b/s, GOP 30, no B-frames) from
// the camera's frame buffer, MPEG-4 decode to 24-bit RGB, JPEG encode (320 x 240 at the call's lowest
// quality, read mirrored as the call sends it) with TurboJPEG and JPEG decode to 24-bit RGB. The bare
// baselines make the calls our paths make with nothing around them: each frame's bytes handed to the
// decoder as they are (no demuxing), pictures into buffers made once. x_bare is ours over the bare calls.
// Each figure is this thread's processor time per frame, the cheapest of three passes over the frames after
// one pass that is not counted. The frames are the lavfi test pattern, the stand-in camera.
//
// What a whole call costs is measured from a real call's own threads by the soak (bench/call-soak.sh).
//
//   ninja -C build VideoFrameBench && build/bench/VideoFrameBench

#include "ThreadTime.h"
#include "codec-baseline.h"

#include "platform/PictureReader.h"
#include "platform/video/FrameScaler.h"
#include "platform/video/JpegCodec.h"
#include "platform/video/Mpeg4Decoder.h"
#include "platform/video/Mpeg4Encoder.h"
#include "videochat/JPEGFrames.h"

#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <functional>
#include <limits>
#include <turbojpeg.h>
#include <vector>

namespace {

constexpr int kFrames = 150;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr std::size_t kRGBBytes = std::size_t(kWidth) * kHeight * 3;
constexpr std::size_t kARGBBytes = std::size_t(kWidth) * kHeight * 4;
constexpr int kRounds = 3;

// This thread's processor seconds per frame: the cheapest of kRounds passes over the frames, after one
// that is not counted. A busy machine only ever adds to a pass.
double perFrame(const std::function<void(int frame)> &work) {
    for (int i = 0; i < kFrames; ++i)
        work(i);
    double cheapest = std::numeric_limits<double>::max();
    for (int round = 0; round < kRounds; ++round) {
        const double start = threadSeconds();
        for (int i = 0; i < kFrames; ++i)
            work(i);
        cheapest = std::min(cheapest, threadSeconds() - start);
    }
    return cheapest / kFrames;
}

void report(benchmark::State &state, double ours, double bare) {
    state.counters["ours_ms"] = ours * 1000;
    state.counters["bare_ms"] = bare * 1000;
    state.counters["x_bare"] = bare > 0 ? ours / bare : 0;
}

// The camera's frames as its frame buffer holds them: alpha, red, green, blue.
const std::vector<std::uint8_t> &cameraFrames() {
    static const std::vector<std::uint8_t> frames = [] {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                      QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("testsrc=size=320x240:rate=15"), QStringLiteral("-frames:v"),
                      QString::number(kFrames), QStringLiteral("-pix_fmt"), QStringLiteral("argb"),
                      QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-")});
        if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) return std::vector<std::uint8_t>();
        const QByteArray bytes = ffmpeg.readAllStandardOutput();
        return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
    }();
    return frames;
}

bool haveFrames() {
    return cameraFrames().size() == kARGBBytes * kFrames;
}

const std::uint8_t *cameraFrame(int i) {
    return cameraFrames().data() + std::size_t(i % kFrames) * kARGBBytes;
}

// Our MPEG-4 frames of the camera's frames.
const std::vector<QByteArray> &mpeg4Frames() {
    static const std::vector<QByteArray> frames = [] {
        Mpeg4Encoder encoder;
        FrameScaler scaler;
        std::vector<std::uint8_t> bgr(kRGBBytes);
        std::vector<QByteArray> list;
        for (int i = 0; i < kFrames; ++i) {
            scaler.scale({cameraFrame(i), kWidth, kHeight, kWidth * 4, FrameScaler::Layout::ARGB},
                         {bgr.data(), kWidth, kHeight, kWidth * 3, FrameScaler::Layout::BGR24});
            list.push_back(encoder.encode(bgr.data(), kWidth * 3, Mpeg4Encoder::Order::BGR));
        }
        return list;
    }();
    return frames;
}

// The camera's frames in the pixel buffers the call compresses JPEG frames from.
std::vector<std::unique_ptr<PixelBuffer>> cameraBuffers() {
    std::vector<std::unique_ptr<PixelBuffer>> buffers;
    for (int i = 0; i < kFrames; ++i) {
        auto buffer = std::make_unique<PixelBuffer>(kWidth, kHeight, PixelBuffer::Format::ARGB32);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(cameraFrame(i) + std::size_t(y) * kWidth * 4, kWidth * 4,
                        buffer->baseAddress() + y * buffer->bytesPerRow());
        buffers.push_back(std::move(buffer));
    }
    return buffers;
}

// From the camera's frame buffer as a call takes it: the copy in the encoder's byte order, then the
// encoding.
void Mpeg4Encode(benchmark::State &state) {
    if (!haveFrames()) return state.SkipWithError("no frames from ffmpeg");
    for (auto _ : state) {
        Mpeg4Encoder encoder;
        FrameScaler scaler;
        std::vector<std::uint8_t> bgr(kRGBBytes);
        const double ours = perFrame([&](int i) {
            scaler.scale({cameraFrame(i), kWidth, kHeight, kWidth * 4, FrameScaler::Layout::ARGB},
                         {bgr.data(), kWidth, kHeight, kWidth * 3, FrameScaler::Layout::BGR24});
            benchmark::DoNotOptimize(encoder.encode(bgr.data(), kWidth * 3, Mpeg4Encoder::Order::BGR));
        });
        baseline_mpeg4 *bare =
            baseline_mpeg4_encoder(kWidth, kHeight, Mpeg4Encoder::kBitRate, Mpeg4Encoder::kFramesPerSecond,
                                   Mpeg4Encoder::kKeyFrameInterval);
        const double baseline = perFrame([&](int i) {
            benchmark::DoNotOptimize(baseline_mpeg4_encode(bare, cameraFrame(i), kWidth * 4));
        });
        baseline_mpeg4_free(bare);
        report(state, ours, baseline);
    }
}

void Mpeg4Decode(benchmark::State &state) {
    if (!haveFrames() || mpeg4Frames().size() != kFrames) return state.SkipWithError("no frames");
    const std::vector<QByteArray> &frames = mpeg4Frames();
    for (auto _ : state) {
        std::vector<std::uint8_t> picture(kRGBBytes);
        const FrameScaler::Target target{picture.data(), kWidth, kHeight, kWidth * 3,
                                         FrameScaler::Layout::RGB24};
        // A decoder starts at a key frame: a fresh one for every pass over the frames, on both sides.
        std::unique_ptr<Mpeg4Decoder> decoder;
        const double ours = perFrame([&](int i) {
            if (i == 0) decoder = std::make_unique<Mpeg4Decoder>();
            benchmark::DoNotOptimize(decoder->decode(frames[std::size_t(i)], target));
        });
        baseline_mpeg4 *bare = nullptr;
        const double baseline = perFrame([&](int i) {
            if (i == 0) {
                baseline_mpeg4_free(bare);
                bare = baseline_mpeg4_decoder();
            }
            const QByteArray &frame = frames[std::size_t(i)];
            benchmark::DoNotOptimize(
                baseline_mpeg4_decode(bare, reinterpret_cast<const std::uint8_t *>(frame.constData()),
                                      int(frame.size()), picture.data(), kWidth * 3));
        });
        baseline_mpeg4_free(bare);
        report(state, ours, baseline);
    }
}

void JpegEncode(benchmark::State &state) {
    if (!haveFrames()) return state.SkipWithError("no frames from ffmpeg");
    const auto pictures = cameraBuffers();
    for (auto _ : state) {
        JpegCodec codec;
        qint64 bytes = 0;
        const double ours = perFrame([&](int i) {
            bytes += JPEG_Compress(pictures[std::size_t(i)].get(), FrameRect::ofSize(kWidth, kHeight), 0.0f,
                                   true, codec)
                         .size();
        });
        tjhandle bare = tjInitCompress();
        const int quality = TurboJPEGQuality(JPEGCompressorQuality(0.0f));
        const double baseline = perFrame([&](int i) {
            const PixelBuffer &p = *pictures[std::size_t(i)];
            benchmark::DoNotOptimize(
                baseline_jpeg_compress(bare, p.baseAddress(), kWidth, kHeight, p.bytesPerRow(), quality, 1));
        });
        tjDestroy(bare);
        state.counters["bytes_per_frame"] = double(bytes) / double((kRounds + 1) * kFrames);
        report(state, ours, baseline);
    }
}

void JpegDecode(benchmark::State &state) {
    if (!haveFrames()) return state.SkipWithError("no frames from ffmpeg");
    const auto pictures = cameraBuffers();
    std::vector<QByteArray> frames;
    JpegCodec codec;
    for (const auto &picture : pictures)
        frames.push_back(JPEG_Compress(picture.get(), FrameRect::ofSize(kWidth, kHeight), 0.0f, true, codec));
    // The call's decode thread reads every frame through the bounds of a video frame.
    PictureReader reader(PictureReader::videoFrame());
    for (auto _ : state) {
        const double ours =
            perFrame([&](int i) { benchmark::DoNotOptimize(reader.read(frames[std::size_t(i)])); });
        tjhandle bare = tjInitDecompress();
        std::vector<std::uint8_t> picture(kRGBBytes);
        const double baseline = perFrame([&](int i) {
            const QByteArray &jpeg = frames[std::size_t(i)];
            benchmark::DoNotOptimize(
                baseline_jpeg_decompress(bare, reinterpret_cast<const std::uint8_t *>(jpeg.constData()),
                                         static_cast<unsigned long>(jpeg.size()), picture.data(), kWidth * 3,
                                         JpegCodec::kMaxSide, JpegCodec::kMaxSide));
        });
        tjDestroy(bare);
        report(state, ours, baseline);
    }
}

} // namespace

BENCHMARK(Mpeg4Encode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Mpeg4Decode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncode)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecode)->Iterations(1)->Unit(benchmark::kMillisecond);
