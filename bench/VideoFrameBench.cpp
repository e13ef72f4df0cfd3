// The video of a call, frame by frame, beside the ffmpeg command line doing the same work on the same
// frames with the same settings in the same run: MPEG-4 encode (320 x 240, 262144 b/s, GOP 30, no
// B-frames) from the camera's frame buffer, and decode (to 24-bit RGB), JPEG encode (320 x 240 at the
// call's lowest quality) and decode. The ffmpeg figure is its time over eleven passes of the frames (its
// input read again from the start) less its time over one, per frame it wrote, so its start-up and first
// pass are left out; ours is counted over ten passes after one pass that is not. x_ffmpeg is ours over
// ffmpeg's. Then the CPU of a four-way call: one own stream encoded and three received streams decoded at 15
// frames a second through the call's frame workers, as a share of one core. The frames are the lavfi test
// pattern, the stand-in camera. Times are processor time (ours: this process; ffmpeg's: the child's), so a
// busy machine counts against neither side as much as wall time would.

#include "platform/PictureReader.h"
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

// What an ffmpeg command took: processor seconds (user and system, from the kernel's account of the
// waited-for child) and the frames it wrote, as its progress report counts them; negative seconds when it
// failed.
struct FfmpegRun {
    double seconds = -1;
    qint64 frames = 0;
};

double childCPUSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

FfmpegRun runTimed(const QStringList &arguments) {
    QProcess process;
    const QString progress = folder().filePath(QStringLiteral("progress.txt"));
    QFile::remove(progress);
    const double before = childCPUSeconds();
    process.start(QStringLiteral("ffmpeg"),
                  QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                              QStringLiteral("-y"), QStringLiteral("-progress"), progress} +
                      arguments);
    if (!process.waitForFinished(300000) || process.exitCode() != 0) return {};
    const double seconds = childCPUSeconds() - before;
    QFile report(progress);
    qint64 frames = 0;
    if (report.open(QIODevice::ReadOnly)) {
        const QString text = QString::fromUtf8(report.readAll());
        for (const QRegularExpressionMatch &frame :
             QRegularExpression(QStringLiteral("^frame=([0-9]+)"), QRegularExpression::MultilineOption)
                 .globalMatch(text))
            frames = frame.captured(1).toLongLong();
    }
    return {seconds, frames};
}

// The cheapest of three runs of a job: other work on a busy machine only ever adds to a run's time.
FfmpegRun cheapestOfThree(const QStringList &arguments) {
    FfmpegRun best;
    for (int run = 0; run < 3; ++run) {
        const FfmpegRun next = runTimed(arguments);
        if (next.seconds < 0) return {};
        if (best.seconds < 0 || next.seconds < best.seconds) best = next;
    }
    return best;
}

// ffmpeg's processor seconds per frame for a job: the job over eleven passes of the frames (its input read
// again and again) less the job over one pass, per frame it wrote, so its start-up and its first pass are
// left out, as ours are.
constexpr int kLoops = 10;
double ffmpegPerFrame(const std::function<QStringList(int frames)> &job) {
    const FfmpegRun first = cheapestOfThree(job(kFrames));
    const FfmpegRun all = cheapestOfThree(job(kFrames * (kLoops + 1)));
    if (first.seconds < 0 || all.seconds < 0 || all.frames <= first.frames) return -1;
    return (all.seconds - first.seconds) / double(all.frames - first.frames);
}

// Reads the input file from its start again when it ends, until enough frames are made.
QStringList looped(const QString &format, const QString &path) {
    return {QStringLiteral("-stream_loop"), QStringLiteral("-1"),
            QStringLiteral("-f"),           format,
            QStringLiteral("-i"),           path};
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
        (void)runTimed({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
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

// The raw frames as ffmpeg reads them, in the byte order given ("rgb24" or "bgr24").
QStringList rawInput(const QString &order = QStringLiteral("rgb24")) {
    const char *file = order == QLatin1String("bgr24") ? "frames.bgr" : "frames.rgb";
    return QStringList{QStringLiteral("-pix_fmt"), order,
                       QStringLiteral("-s"),       QStringLiteral("320x240"),
                       QStringLiteral("-r"),       QStringLiteral("15")} +
           looped(QStringLiteral("rawvideo"), pathOf(file));
}

// The raw frames with blue first, for ffmpeg's own fastest way into YUV 4:2:0.
bool writeBGRFrames() {
    QByteArray bgr = rawFrames();
    for (qsizetype p = 0; p + 2 < bgr.size(); p += 3)
        std::swap(bgr[p], bgr[p + 2]);
    return writeFile(pathOf("frames.bgr"), bgr);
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

// Our processor seconds for the benchmark's iterations, after one pass over the frames that is not
// counted (as ffmpeg's figure leaves out its start-up and first pass), taken as three times the cheapest
// third of the iterations (as ffmpeg's is the cheapest of three runs).
template <typename Work> double timed(benchmark::State &state, Work work) {
    int i = 0;
    while (i < kFrames)
        work(i++);
    const int third = std::max<int>(1, int(state.max_iterations / 3));
    double cheapest = -1;
    double start = cpuSeconds();
    int inThird = 0;
    for (auto _ : state) {
        work(i++);
        if (++inThird < third) continue;
        const double now = cpuSeconds();
        if (cheapest < 0 || now - start < cheapest) cheapest = now - start;
        start = now;
        inThird = 0;
    }
    return cheapest < 0 ? cpuSeconds() - start : cheapest * double(state.iterations()) / third;
}

// From the camera's frame buffer, as a call takes it: the copy in the encoder's byte order, then the
// encoding. ffmpeg reads the same frames in that byte order.
void Mpeg4Encode(benchmark::State &state) {
    if (rawFrames().size() != qsizetype(kFrames * kRGBBytes) || !writeBGRFrames())
        return state.SkipWithError("no ffmpeg frames");
    std::vector<std::vector<std::uint8_t>> camera;
    for (int i = 0; i < kFrames; ++i)
        camera.push_back(argbFrame(i));
    Mpeg4Encoder encoder;
    FrameScaler scaler;
    std::vector<std::uint8_t> bgr(kRGBBytes);
    const FrameScaler::Target target{bgr.data(), kWidth, kHeight, kWidth * 3, FrameScaler::Layout::BGR24};
    const double ours = timed(state, [&](int i) {
        const FrameScaler::Picture frame{camera[std::size_t(i % kFrames)].data(), kWidth, kHeight, kWidth * 4,
                                         FrameScaler::Layout::ARGB};
        scaler.scale(frame, target);
        benchmark::DoNotOptimize(encoder.encode(bgr.data(), kWidth * 3, Mpeg4Encoder::Order::BGR));
    });
    const double ffmpeg = ffmpegPerFrame([](int count) {
        return rawInput(QStringLiteral("bgr24")) + framesAndThreads(count) +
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
        return QStringList{QStringLiteral("-threads"), QStringLiteral("1")} +
               looped(QStringLiteral("m4v"), pathOf("ours.m4v")) +
               QStringList{QStringLiteral("-frames:v"), QString::number(count), QStringLiteral("-pix_fmt"),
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
    // The call's decode thread reads every frame through the bounds of a video frame.
    PictureReader reader(PictureReader::videoFrame());
    const double ours =
        timed(state, [&](int i) { benchmark::DoNotOptimize(reader.read(frames[i % kFrames])); });
    const double ffmpeg = ffmpegPerFrame([](int count) {
        return QStringList{QStringLiteral("-threads"), QStringLiteral("1")} +
               looped(QStringLiteral("mjpeg"), pathOf("ours.mjpeg")) +
               QStringList{QStringLiteral("-frames:v"), QString::number(count), QStringLiteral("-pix_fmt"),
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

BENCHMARK(Mpeg4Encode)->Iterations(kFrames *kLoops)->Unit(benchmark::kMillisecond);
BENCHMARK(Mpeg4Decode)->Iterations(kFrames *kLoops)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegEncode)->Iterations(kFrames *kLoops)->Unit(benchmark::kMillisecond);
BENCHMARK(JpegDecode)->Iterations(kFrames *kLoops)->Unit(benchmark::kMillisecond);
BENCHMARK(FourWayCall)->Iterations(1)->Unit(benchmark::kMillisecond);
