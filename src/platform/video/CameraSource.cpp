/*
 * Picks and opens a camera, then reads it through libavformat without blocking. start builds an
 * Input (demuxer, decoder, packet, frame) for a V4L2 device or for the lavfi test pattern. Each
 * idle call reads packets and hands decoded frames to the caller. A device is drained of what it
 * has buffered, while the test pattern is paced from pacingStart_ and framesPaced_, which
 * untilNextFrame also uses; start and setPaused restart that pacing.
 */
#include "platform/video/CameraSource.h"

#include "platform/video/V4L2Device.h"

#include <QFile>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

#include "platform/video/CodecLibraries.h"

namespace {

constexpr QSize kTestPatternSize(320, 240);

// These deleters call av(), which is reached only for objects made after CodecLibraries::load()
// succeeded, as openDevice and openTestPattern check.
struct FormatContextDeleter {
    void operator()(AVFormatContext *context) const { av().avformat_close_input(&context); }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext *context) const { av().avcodec_free_context(&context); }
};
struct FrameDeleter {
    void operator()(AVFrame *frame) const { av().av_frame_free(&frame); }
};
struct PacketDeleter {
    void operator()(AVPacket *packet) const { av().av_packet_free(&packet); }
};
struct DictionaryDeleter {
    void operator()(AVDictionary *dictionary) const { av().av_dict_free(&dictionary); }
};

QString sizeText(QSize size) {
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

} // namespace

// Members are destroyed in reverse order, so the decoder goes before its format context. packet
// and frame may be null after allocation, which openInput checks.
struct CameraSource::Input {
    std::unique_ptr<AVFormatContext, FormatContextDeleter> format;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> decoder;
    std::unique_ptr<AVPacket, PacketDeleter> packet{av().av_packet_alloc()};
    std::unique_ptr<AVFrame, FrameDeleter> frame{av().av_frame_alloc()};
    int stream = -1;
};

std::unique_ptr<CaptureDevice> CameraSource::openDefault() {
    // Any value other than those tested here, whether set or not, falls through to the scan of
    // capture devices.
    const QString choice = qEnvironmentVariable("ORVO_CAMERA");
    if (choice == QLatin1String("lavfi")) return openTestPattern();
    // A test pattern slower than asked for stands for a camera that cannot keep up (bench/call-soak.sh).
    if (choice.startsWith(QLatin1String("lavfi:"))) {
        bool valid = false;
        // For "lavfi:5" the rate is 5. A rate that does not parse, or is not above 0, gives
        // nullptr rather than a device.
        const double rate = choice.mid(6).toDouble(&valid);
        auto pattern = valid && rate > 0 ? openTestPattern() : nullptr;
        if (pattern) pattern->rateLimit_ = rate;
        return pattern;
    }
    if (choice.startsWith(QLatin1Char('/'))) return openDevice(choice);
    // The test pattern is never anyone's camera: without a capture device there is no camera.
    const QStringList devices = V4L2Device::captureDevicePaths();
    for (const QString &path : devices)
        if (auto camera = openDevice(path)) return camera;
    return nullptr;
}

std::unique_ptr<CameraSource> CameraSource::openDevice(const QString &path) {
    if (!CodecLibraries::load()) return nullptr;
    auto device = V4L2Device::open(path);
    if (!device) return nullptr;
    return std::unique_ptr<CameraSource>(new CameraSource(std::move(device)));
}

std::unique_ptr<CameraSource> CameraSource::openTestPattern() {
    if (!CodecLibraries::load()) return nullptr;
    return std::unique_ptr<CameraSource>(new CameraSource(nullptr));
}

CameraSource::CameraSource(std::unique_ptr<V4L2Device> device)
    : device_(std::move(device)) {}

CameraSource::~CameraSource() = default;

QString CameraSource::name() const {
    return device_ ? device_->cardName() : QStringLiteral("Test Pattern");
}

QSize CameraSource::sourceBounds() const {
    return device_ ? device_->largestFrameSize() : kTestPatternSize;
}

QList<CameraControl> CameraSource::controls() const {
    return device_ ? device_->controls() : QList<CameraControl>();
}

bool CameraSource::setControl(quint32 id, int value) {
    return device_ && device_->setControl(id, value);
}

int CameraSource::start(QSize size, double framesPerSecond) {
    // Any running input is closed first, and on invalid arguments the source is left stopped.
    stop();
    if (size.isEmpty() || framesPerSecond <= 0) return AVERROR(EINVAL);
    // With "lavfi:5" and 15 asked for, frames come at 5 a second.
    framesPerSecond_ = rateLimit_ > 0 ? std::min(framesPerSecond, rateLimit_) : framesPerSecond;
    const int result = openInput(size, framesPerSecond_);
    // A half-built Input is dropped, so idle then does nothing.
    if (result < 0) input_.reset();
    pacingStart_ = std::chrono::steady_clock::now();
    framesPaced_ = 0;
    return result;
}

int CameraSource::openInput(QSize size, double framesPerSecond) {
    input_ = std::make_unique<Input>();
    AVFormatContext *context = av().avformat_alloc_context();
    if (!context || !input_->packet || !input_->frame) return AVERROR(ENOMEM);
    // av_read_frame then answers AVERROR(EAGAIN) instead of waiting, which idle treats as nothing
    // to do.
    context->flags |= AVFMT_FLAG_NONBLOCK;
    AVDictionary *rawOptions = nullptr;
    QByteArray url;
    const AVInputFormat *format = nullptr;
    if (device_) {
        format = av().av_find_input_format("v4l2");
        url = QFile::encodeName(device_->path());
        av().av_dict_set(&rawOptions, "video_size", sizeText(size).toLatin1().constData(), 0);
        av().av_dict_set(&rawOptions, "framerate", QByteArray::number(framesPerSecond).constData(), 0);
    } else {
        format = av().av_find_input_format("lavfi");
        // The size and rate go into the filter description, as in "testsrc=size=320x240:rate=15".
        url = QStringLiteral("testsrc=size=%1:rate=%2").arg(sizeText(size)).arg(framesPerSecond).toLatin1();
    }
    std::unique_ptr<AVDictionary, DictionaryDeleter> options(rawOptions);
    if (!format) {
        av().avformat_free_context(context);
        return AVERROR_DEMUXER_NOT_FOUND;
    }
    // Opening replaces the dictionary with the options it did not use, so ownership is handed over
    // and taken back to free what remains.
    AVDictionary *optionsIn = options.release();
    int result = av().avformat_open_input(&context, url.constData(), format, &optionsIn);
    options.reset(optionsIn);
    if (result < 0) return result; // the context is freed by a failed open
    input_->format.reset(context);
    input_->stream = av().av_find_best_stream(context, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (input_->stream < 0) return input_->stream;
    const AVCodecParameters *parameters = context->streams[input_->stream]->codecpar;
    const AVCodec *codec = av().avcodec_find_decoder(parameters->codec_id);
    if (!codec) return AVERROR_DECODER_NOT_FOUND;
    input_->decoder.reset(av().avcodec_alloc_context3(codec));
    if (!input_->decoder) return AVERROR(ENOMEM);
    if ((result = av().avcodec_parameters_to_context(input_->decoder.get(), parameters)) < 0) return result;
    return av().avcodec_open2(input_->decoder.get(), codec, nullptr);
}

void CameraSource::stop() {
    input_.reset();
}

void CameraSource::setPaused(bool paused) {
    if (paused_ == paused) return;
    paused_ = paused;
    // No burst of frames to catch up on after a pause.
    pacingStart_ = std::chrono::steady_clock::now();
    framesPaced_ = 0;
}

int CameraSource::idle(const FrameHandler &deliver) {
    if (!input_) return 0;
    return device_ ? idleDevice(deliver) : idleTestPattern(deliver);
}

int CameraSource::readOne(const FrameHandler &deliver) {
    AVPacket *packet = input_->packet.get();
    int result = av().av_read_frame(input_->format.get(), packet);
    if (result < 0) return result;
    // Packets of other streams, and every packet while paused, are read and dropped, which empties
    // the device's buffers.
    if (packet->stream_index == input_->stream && !paused_) {
        result = av().avcodec_send_packet(input_->decoder.get(), packet);
        // A packet the decoder refuses is one lost frame, not a broken camera.
        while (result >= 0) {
            result = av().avcodec_receive_frame(input_->decoder.get(), input_->frame.get());
            if (result < 0) break;
            // The frame is unreferenced right after this call, so the handler must copy whatever
            // it keeps.
            deliver(*input_->frame);
            av().av_frame_unref(input_->frame.get());
        }
    }
    av().av_packet_unref(packet);
    // A refused packet and the end of a packet's frames both give 0; only a failed read is
    // returned.
    return 0;
}

// The device fills its buffers at its own pace; everything it holds is read, also while paused, so
// resuming starts with a fresh picture.
int CameraSource::idleDevice(const FrameHandler &deliver) {
    // At most 8 packets are read per call, so one idle call stays short; whatever is left is read
    // next time.
    for (int frames = 0; frames < 8; ++frames) {
        const int result = readOne(deliver);
        if (result == AVERROR(EAGAIN)) return 0;
        if (result < 0) return result;
    }
    return 0;
}

int CameraSource::idleTestPattern(const FrameHandler &deliver) {
    if (paused_) return 0;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - pacingStart_).count();
    // At 15 a second, 0.2 s in gives floor(3) + 1 = 4 frames due; a call that had counted 2
    // delivers one frame and counts 4.
    const auto due = qint64(std::floor(elapsed * framesPerSecond_)) + 1;
    if (framesPaced_ >= due) return 0;
    // Late ticks skip frames instead of bunching them.
    framesPaced_ = due;
    const int result = readOne(deliver);
    return result == AVERROR(EAGAIN) ? 0 : result;
}

std::optional<std::chrono::milliseconds> CameraSource::untilNextFrame() const {
    // A device is read on every idle call, and when stopped or paused nothing is due.
    if (device_ || !input_ || paused_) return std::nullopt;
    const auto due =
        pacingStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                           std::chrono::duration<double>(double(framesPaced_) / framesPerSecond_));
    // The next frame is due at framesPaced_ / rate, which is 4 / 15 = 0.267 s after pacingStart_
    // in the case above. Rounding up keeps the wait from ending early, and an overdue frame gives
    // 0.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    return std::max(wait, std::chrono::milliseconds(0));
}
