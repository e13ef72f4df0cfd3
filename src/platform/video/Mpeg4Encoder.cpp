/*
 * Wraps the codec library's MPEG-4 encoder for 24-bit pictures of a fixed size. The constructor
 * sets up the codec context, opens it, then makes the frame, the packet, the colour converter and
 * the picture buffer. Any failure frees the context, and that alone is what makes isOpen false.
 * encode converts each picture to YUV 4:2:0 in the frame's buffer, gives it the next timestamp,
 * sends it, and collects every packet the encoder has ready into one byte array. State owns all
 * the library objects and frees them together.
 */
#include "platform/video/Mpeg4Encoder.h"

#include "platform/Log.h"

#include "platform/video/CodecLibraries.h"

struct Mpeg4Encoder::State {
    ~State() {
        if (!CodecLibraries::load()) return; // nothing was made
        av().sws_freeContext(converter);
        av().av_packet_free(&packet);
        av().av_frame_free(&picture);
        av().avcodec_free_context(&context);
    }

    AVCodecContext *context = nullptr;
    AVFrame *picture = nullptr;
    AVPacket *packet = nullptr;
    SwsContext *converter = nullptr; // kept from frame to frame while the input order stays
    // Counts frames in the 1/15 s time base: the first encode stamps 0, the next 1, and so on, so
    // each picture is one tick later.
    std::int64_t nextTimestamp = 0;

    // The cached call hands back the same converter when nothing changed. When the order changes,
    // it frees the old converter and makes a new one. It gives null on failure, and encode then
    // refuses the picture.
    bool prepareConverter(Order order) {
        converter = av().sws_getCachedContext(
            converter, kWidth, kHeight, order == Order::BGR ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_RGB24, kWidth,
            kHeight, AV_PIX_FMT_YUV420P, SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
        return converter != nullptr;
    }

    // The input picture's one buffer: the Y plane, then U and V. Shared with the encoder, which takes
    // a reference instead of a copy; written again once the encoder has let it go.
    bool attachPictureBuffer() {
        // Dropping our reference leaves the old data alive for as long as the encoder still holds
        // one.
        av().av_buffer_unref(&picture->buf[0]);
        picture->buf[0] = av().av_buffer_alloc(kPictureBytes);
        if (!picture->buf[0]) return false;
        std::uint8_t *base = picture->buf[0]->data;
        picture->data[0] = base;
        // Example: the Y plane is 320 × 240 = 76800 bytes, so U starts at 76800. V starts at
        // 96000, since each chroma plane is 160 × 120 = 19200 bytes. The total is 115200 =
        // kPictureBytes.
        picture->data[1] = base + kWidth * kHeight;
        picture->data[2] = base + kWidth * kHeight * 5 / 4;
        return true;
    }
};

Mpeg4Encoder::Mpeg4Encoder()
    : d_(std::make_unique<State>()) {
    if (!CodecLibraries::load()) return;
    const AVCodec *codec = av().avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    d_->context = codec ? av().avcodec_alloc_context3(codec) : nullptr;
    if (!d_->context) {
        Log::line(QStringLiteral("no MPEG-4 encoder"));
        return;
    }
    AVCodecContext &c = *d_->context;
    c.width = kWidth;
    c.height = kHeight;
    c.bit_rate = kBitRate;
    c.time_base = AVRational{1, kFramesPerSecond};
    c.framerate = AVRational{kFramesPerSecond, 1};
    c.gop_size = kKeyFrameInterval;
    c.max_b_frames = 0;
    c.pix_fmt = AV_PIX_FMT_YUV420P;
    c.thread_count = 1; // one encode thread of our own
    if (av().avcodec_open2(d_->context, codec, nullptr) < 0) {
        Log::line(QStringLiteral("the MPEG-4 encoder did not open"));
        // Freeing the context is enough to mark the encoder closed; the State destructor frees
        // whatever else was made.
        av().avcodec_free_context(&d_->context);
        return;
    }
    d_->picture = av().av_frame_alloc();
    d_->packet = av().av_packet_alloc();
    if (!d_->picture || !d_->packet || !d_->prepareConverter(Order::RGB)) {
        av().avcodec_free_context(&d_->context);
        return;
    }
    AVFrame &p = *d_->picture;
    p.format = AV_PIX_FMT_YUV420P;
    p.width = kWidth;
    p.height = kHeight;
    p.linesize[0] = kWidth;
    p.linesize[1] = kWidth / 2;
    p.linesize[2] = kWidth / 2;
    // Without a picture buffer, encode would have nowhere to write, so the encoder counts as not
    // open.
    if (!d_->attachPictureBuffer()) av().avcodec_free_context(&d_->context);
}

Mpeg4Encoder::~Mpeg4Encoder() = default;

bool Mpeg4Encoder::isOpen() const {
    return d_->context != nullptr;
}

QByteArray Mpeg4Encoder::encode(const std::uint8_t *pixels, int rowBytes, Order order) {
    // A row must hold at least 320 pixels of 3 bytes, which is 960 bytes.
    if (!isOpen() || !pixels || rowBytes < kWidth * 3 || !d_->prepareConverter(order)) return {};
    // Writing into a buffer the encoder still references would change a picture it has not
    // finished with, so a fresh buffer is attached instead.
    if (!av().av_buffer_is_writable(d_->picture->buf[0]) && !d_->attachPictureBuffer()) return {};
    const std::uint8_t *planes[4] = {pixels, nullptr, nullptr, nullptr};
    const int strides[4] = {rowBytes, 0, 0, 0};
    av().sws_scale(d_->converter, planes, strides, 0, kHeight, d_->picture->data, d_->picture->linesize);
    d_->picture->pts = d_->nextTimestamp++;
    if (av().avcodec_send_frame(d_->context, d_->picture) < 0) return {};
    QByteArray encoded;
    // Drains every packet that is ready, which ends when the encoder asks for more input; the loop
    // keeps the packet from holding data across calls.
    while (av().avcodec_receive_packet(d_->context, d_->packet) == 0) {
        encoded.append(reinterpret_cast<const char *>(d_->packet->data), d_->packet->size);
        av().av_packet_unref(d_->packet);
    }
    return encoded;
}
