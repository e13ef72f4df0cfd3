// The video of a call, frame by frame, beside the ffmpeg command line doing the same work on the same
// frames with the same settings in the same run: MPEG-4 encode (320 x 240, 262144 b/s, GOP 30, no
// B-frames) and decode (to 24-bit RGB), JPEG encode (320 x 240 at the call's lowest quality) and decode.
// The ffmpeg figure is its time for ten passes over the frames less its time for one frame, per frame, so
// its start-up is left out. x_ffmpeg is ours over ffmpeg's. Then the CPU of a four-way call: one own stream
// encoded and three received streams decoded at 15 frames a second through the call's frame workers, as a
// share of one core. The frames are the lavfi test pattern, the stand-in camera. Times are processor time
// (ours: this process; ffmpeg's: the child's), so a busy machine does not count against either side.

#include "platform/video/JpegCodec.h"
#include "platform/video/Mpeg4Decoder.h"
#include "platform/video/Mpeg4Encoder.h"
#include "videochat/JPEGFrames.h"
#include "videochat/VideoCall.h"
#include "videochat/VideoFrameWorkers.h"
#include "videochat/VideoLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kFrames = 150;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr std::size_t kRGBBytes = std::size_t(kWidth) * kHeight * 3;

void ensureApplication() {
    static int argc = 1;
    static char name[] = "VideoFrameBench";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

QTemporaryDir &folder() {
    static QTemporaryDir dir;
    return dir;
}

QString pathOf(const char *name) {
    return folder().filePath(QLatin1String(name));
}

// The processor seconds (user and system) the ffmpeg command took, as time(1) reports them; negative
// when it failed.
double runTimed(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral("/usr/bin/time"),
                  QStringList{QStringLiteral("-f"), QStringLiteral("cpu %U %S"), QStringLiteral("ffmpeg"),
                              QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                              QStringLiteral("-y")} +
                      arguments);
    if (!process.waitForFinished(300000) || process.exitCode() != 0) return -1;
    const QString log = QString::fromUtf8(process.readAllStandardError());
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("cpu ([0-9.]+) ([0-9.]+)")).match(log);
    return m.hasMatch() ? m.captured(1).toDouble() + m.captured(2).toDouble() : -1;
}

// ffmpeg's processor seconds per frame for a job over n frames: the time for kLoops passes over the
// frames less the time for one frame, so its start-up is left out.
constexpr int kLoops = 10;
double ffmpegPerFrame(const std::function<QStringList(int frames)> &job) {
    const double one = runTimed(job(1));
    const double all = runTimed(job(kFrames * kLoops));
    return one < 0 || all < 0 ? -1 : (all - one) / (kFrames * kLoops - 1);
}

QByteArray readFile(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The raw test-pattern frames, 24-bit RGB.
const QByteArray &rawFrames() {
    static const QByteArray frames = [] {
        runTimed({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc=size=320x240:rate=15"), QStringLiteral("-frames:v"),
                  QString::number(kFrames), QStringLiteral("-pix_fmt"), QStringLiteral("rgb24"),
                  QStringLiteral("-f"), QStringLiteral("rawvideo"), pathOf("frames.rgb")});
        return readFile(pathOf("frames.rgb"));
    }();
    return frames;
}

const std::uint8_t *rgbFrame(int i) {
    return reinterpret_cast<const std::uint8_t *>(rawFrames().constData()) +
           std::size_t(i % kFrames) * kRGBBytes;
}

// The same frames as the camera's frame buffer holds them: alpha, red, green, blue.
std::vector<std::uint8_t> argbFrame(int i) {
    std::vector<std::uint8_t> argb(std::size_t(kWidth) * kHeight * 4);
    const std::uint8_t *rgb = rgbFrame(i);
    for (std::size_t p = 0; p < std::size_t(kWidth) * kHeight; ++p) {
        argb[p * 4] = 255;
        std::copy_n(rgb + p * 3, 3, &argb[p * 4 + 1]);
    }
    return argb;
}

// Our MPEG-4 frames of the raw frames.
const QList<QByteArray> &mpeg4Frames() {
    static const QList<QByteArray> frames = [] {
        Mpeg4Encoder encoder;
        QList<QByteArray> list;
        for (int i = 0; i < kFrames; ++i)
            list.append(encoder.encode(rgbFrame(i), kWidth * 3));
        return list;
    }();
    return frames;
}

QStringList rawInput() {
    return {QStringLiteral("-f"),    QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
            QStringLiteral("rgb24"), QStringLiteral("-s"),       QStringLiteral("320x240"),
            QStringLiteral("-r"),    QStringLiteral("15"),       QStringLiteral("-i"),
            pathOf("frames.rgb")};
}

QStringList framesAndThreads(int frames) {
    return {QStringLiteral("-frames:v"), QString::number(frames), QStringLiteral("-threads"),
            QStringLiteral("1")};
}

void report(benchmark::State &state, double oursSeconds, double ffmpegSeconds) {
    const double ours = oursSeconds / double(state.iterations());
    state.counters["ours_ms"] = ours * 1000;
    state.counters["ffmpeg_ms"] = ffmpegSeconds * 1000;
    state.counters["x_ffmpeg"] = ffmpegSeconds > 0 ? ours / ffmpegSeconds : 0;
}

double cpuSeconds();

// Our processor seconds for the benchmark's iterations.
template <typename Work> double timed(benchmark::State &state, Work work) {
    const double before = cpuSeconds();
    int i = 0;
    for (auto _ : state)
        work(i++);
    return cpuSeconds() - before;
}

void Mpeg4Encode(benchmark::State &state) {
    if (rawFrames().size() != qsizetype(kFrames * kRGBBytes)) return state.SkipWithError("no ffmpeg frames");
    Mpeg4Encoder encoder;
    const double ours =
        timed(state, [&](int i) { benchmark::DoNotOptimize(encoder.encode(rgbFrame(i), kWidth * 3)); });
    const double ffmpeg = ffmpegPerFrame([](int count) {
        return rawInput() + framesAndThreads(count) +
               QStringList{QStringLiteral("-c:v"),    QStringLiteral("mpeg4"), QStringLiteral("-b:v"),
                           QStringLiteral("262144"),  QStringLiteral("-g"),    QStringLiteral("30"),
                           QStringLiteral("-bf"),     QStringLiteral("0"),     QStringLiteral("-pix_fmt"),
                           QStringLiteral("yuv420p"), QStringLiteral("-f"),    QStringLiteral("m4v"),
                           pathOf("theirs.m4v")};
    });
    report(state, ours, ffmpeg);
}

void Mpeg4Decode(benchmark::State &state) {
    const QList<QByteArray> &frames = mpeg4Frames();
    QByteArray stream;
    for (const QByteArray &frame : frames)
        stream += frame;
    if (frames.size() != kFrames || !writeFile(pathOf("ours.m4v"), stream))
        return state.SkipWithError("no frames");
    std::vector<std::uint8_t> picture(kRGBBytes);
    const FrameScaler::Target target{picture.data(), kWidth, kHeight, kWidth * 3, FrameScaler::Layout::RGB24};
    // A decoder must start at a key frame: a fresh one for every pass over the stream.
    auto decoder = std::make_unique<Mpeg4Decoder>();
    const double ours = timed(state, [&](int i) {
        if (i % kFrames == 0) decoder = std::make_unique<Mpeg4Decoder>();
        benchmark::DoNotOptimize(decoder->decode(frames[i % kFrames], target));
    });
    const double ffmpeg = ffmpegPerFrame([](int count) {
        return QStringList{QStringLiteral("-threads"),  QStringLiteral("1"),    QStringLiteral("-f"),
                           QStringLiteral("m4v"),       QStringLiteral("-i"),   pathOf("ours.m4v"),
                           QStringLiteral("-frames:v"), QString::number(count), QStringLiteral("-pix_fmt"),
                           QStringLiteral("rgb24"),     QStringLiteral("-f"),   QStringLiteral("rawvideo"),
                           QStringLiteral("/dev/null")};
    });
    report(state, ours, ffmpeg);
}

void JpegEncode(benchmark::State &state) {
    if (rawFrames().size() != qsizetype(kFrames * kRGBBytes)) return state.SkipWithError("no ffmpeg frames");
    std::vector<std::unique_ptr<PixelBuffer>> pictures;
    for (int i = 0; i < kFrames; ++i) {
        auto argb = argbFrame(i);
        auto picture = std::make_unique<PixelBuffer>(kWidth, kHeight, PixelBuffer::Format::ARGB32);
        for (int y = 0; y < kHeight; ++y)
            std::copy_n(&argb[std::size_t(y) * kWidth * 4], kWidth * 4,
                        picture->baseAddress() + y * picture->bytesPerRow());
        pictures.push_back(std::move(picture));
    }
    JpegCodec codec;
    QByteArray stream;
    const double ours = timed(state, [&](int i) {
        const QByteArray jpeg = JPEG_Compress(pictures[std::size_t(i % kFrames)].get(),
                                              FrameRect::ofSize(kWidth, kHeight), 0.0f, true, codec);
        if (i < kFrames) stream += jpeg;
    });
    writeFile(pathOf("ours.mjpeg"), stream);
    state.counters["bytes_per_frame"] =
        double(stream.size()) / std::min<double>(kFrames, double(state.iterations()));
    // The same quality as ours: libjpeg-turbo's 30 is about ffmpeg's q:v 12 for 4:2:0 JPEG.
    const double ffmpeg = ffmpegPerFrame([](int count) {
        return rawInput() + framesAndThreads(count) +
               QStringList{QStringLiteral("-c:v"), QStringLiteral("mjpeg"),    QStringLiteral("-q:v"),
                           QStringLiteral("12"),   QStringLiteral("-pix_fmt"), QStringLiteral("yuvj420p"),
                           QStringLiteral("-f"),   QStringLiteral("mjpeg"),    pathOf("theirs.mjpeg")};
    });
    report(state, ours, ffmpeg);
}

void JpegDecode(benchmark::State &state) {
    const QByteArray stream = readFile(pathOf("ours.mjpeg"));
    QList<QByteArray> frames;
    for (qsizetype start = 0; start < stream.size();) {
        qsizetype end = stream.indexOf(QByteArray("\xFF\xD9", 2), start);
        if (end < 0) break;
        frames.append(stream.mid(start, end + 2 - start));
        start = end + 2;
    }
    if (frames.size() < kFrames) return state.SkipWithError("run JpegEncode first");
    JpegCodec codec;
    const double ours =
        timed(state, [&](int i) { benchmark::DoNotOptimize(codec.decompress(frames[i % kFrames])); });
    const double ffmpeg = ffmpegPerFrame([](int count) {
        return QStringList{QStringLiteral("-threads"),  QStringLiteral("1"),    QStringLiteral("-f"),
                           QStringLiteral("mjpeg"),     QStringLiteral("-i"),   pathOf("ours.mjpeg"),
                           QStringLiteral("-frames:v"), QString::number(count), QStringLiteral("-pix_fmt"),
                           QStringLiteral("rgb24"),     QStringLiteral("-f"),   QStringLiteral("rawvideo"),
                           QStringLiteral("/dev/null")};
    });
    report(state, ours, ffmpeg);
}

// ---- the four-way call

struct ReadyLink final : VideoLink {
    bool readyForVideo(bool) const override { return true; }
    void sendVID(const QByteArray &, const QString &, bool) override {}
    void sendVM4(const QByteArray &, qint32, bool) override { ++sent; }
    int sent = 0;
};

struct ThreeGuests final : VideoCall {
    QList<VideoChatParticipantPtr> list;
    mutable ReadyLink links[3];
    ThreeGuests() {
        for (int i = 0; i < 3; ++i)
            list.append(std::make_shared<VideoChatParticipant>(i + 1, QStringLiteral("Guest %1").arg(i + 1),
                                                               QStringLiteral("10.0.0.%1").arg(i + 1), 2000,
                                                               QString(), false, false, false));
    }
    QList<VideoChatParticipantPtr> participants() const override { return list; }
    bool isHosting() const override { return false; } // a guest: no relaying, just the codecs
    bool isHighQuality() const override { return true; }
    void setIsHighQuality(bool) override {}
    VideoLink *peerLink(const VideoChatParticipant &p) const override {
        for (qsizetype i = 0; i < list.size(); ++i)
            if (list[i].get() == &p) return &links[i];
        return nullptr;
    }
    NodeVideoLink *nodeLink(const VideoChatParticipant &) const override { return nullptr; }
    qint32 ownUserID() const override { return 100; }
    QString ownName() const override { return QStringLiteral("Me"); }
};

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void FourWayCall(benchmark::State &state) {
    ensureApplication();
    const QList<QByteArray> &frames = mpeg4Frames();
    if (frames.size() != kFrames) return state.SkipWithError("no frames");
    std::vector<std::vector<std::uint8_t>> camera;
    for (int i = 0; i < 15; ++i)
        camera.push_back(argbFrame(i));
    double share = 0;
    for (auto _ : state) {
        ThreeGuests call;
        VideoFrameWorkers workers(call);
        const double cpuStart = cpuSeconds();
        QElapsedTimer wall;
        wall.start();
        // Eight seconds of a call at 15 frames a second.
        for (int i = 0; i < 120; ++i) {
            const Surface frame{camera[std::size_t(i % 15)].data(), kWidth * 4,
                                FrameRect::ofSize(kWidth, kHeight)};
            workers.handleVideoFrame(frame, frame.bounds);
            for (int guest = 1; guest <= 3; ++guest)
                workers.receiveVideoFrameMP(frames[i % kFrames], guest, nullptr);
            const qint64 due = qint64(i + 1) * 1000 / 15;
            while (wall.elapsed() < due) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
                QThread::msleep(1);
            }
        }
        share = (cpuSeconds() - cpuStart) / (double(wall.nsecsElapsed()) / 1e9);
        state.counters["shown"] = double(workers.remoteSlots().picture(2).count);
    }
    state.counters["core_percent"] = share * 100;
}

} // namespace

BENCHMARK(Mpeg4Encode)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(Mpeg4Decode)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncode)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecode)->Iterations(kFrames)->Unit(benchmark::kMillisecond);
BENCHMARK(FourWayCall)->Iterations(1)->Unit(benchmark::kMillisecond);
