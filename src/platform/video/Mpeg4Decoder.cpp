#include "platform/video/Mpeg4Decoder.h"

#include "platform/Log.h"

#include "platform/video/CodecLibraries.h"

struct Mpeg4Decoder::State {
    ~State() {
        if (!CodecLibraries::load()) return; // nothing was made
        av().av_packet_free(&packet);
        av().av_frame_free(&picture);
        av().avcodec_free_context(&context);
    }

    AVCodecContext *context = nullptr;
    AVFrame *picture = nullptr;
    AVPacket *packet = nullptr;
    FrameScaler scaler;
};

Mpeg4Decoder::Mpeg4Decoder()
    : d_(std::make_unique<State>()) {
    if (!CodecLibraries::load()) return;
    const AVCodec *codec = av().avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    d_->context = codec ? av().avcodec_alloc_context3(codec) : nullptr;
    if (!d_->context) {
        Log::line(QStringLiteral("participant avcodec_alloc_context failed"));
        return;
    }
    d_->context->width = 320;
    d_->context->height = 240;
    // A header claiming much more is refused before the decoder sets memory aside for it; the decoder's
    // own buffers, padded at the edges, need some room beyond the picture.
    d_->context->max_pixels = 4 * kWidth * kHeight;
    d_->context->thread_count = 1; // one decode thread serves every participant
    d_->picture = av().av_frame_alloc();
    d_->packet = av().av_packet_alloc();
    if (!d_->picture || !d_->packet || av().avcodec_open2(d_->context, codec, nullptr) < 0) {
        Log::line(QStringLiteral("participant avcodec_open failed"));
        av().avcodec_free_context(&d_->context);
    }
}

Mpeg4Decoder::~Mpeg4Decoder() = default;

bool Mpeg4Decoder::isOpen() const {
    return d_->context != nullptr;
}

bool Mpeg4Decoder::isKeyFrame(const QByteArray &frame) {
    // The first picture header (start code 00 00 01 B6) and its two-bit coding type: 0 is intra coded.
    static const QByteArray kPictureStart("\x00\x00\x01\xB6", 4);
    const qsizetype at = frame.indexOf(kPictureStart);
    return at >= 0 && at + 4 < frame.size() && (quint8(frame[at + 4]) >> 6) == 0;
}

bool Mpeg4Decoder::decode(const QByteArray &frame, const FrameScaler::Target &target) {
    if (!isOpen() || frame.isEmpty()) return false;
    if (waitingForKeyFrame_) {
        if (!isKeyFrame(frame)) return false;
        // Nothing decoded before the gap may serve as a reference after it.
        av().avcodec_flush_buffers(d_->context);
        waitingForKeyFrame_ = false;
    }
    // The packet's own buffer carries the padding the bit reader may read past the end.
    if (av().av_new_packet(d_->packet, int(frame.size())) < 0) return false;
    std::copy(frame.cbegin(), frame.cend(), reinterpret_cast<char *>(d_->packet->data));
    const int sent = av().avcodec_send_packet(d_->context, d_->packet);
    av().av_packet_unref(d_->packet);
    if (sent < 0) {
        waitingForKeyFrame_ = true;
        return false;
    }
    bool converted = false;
    // Without B-frames one frame gives at most one picture; take whatever the decoder has.
    while (av().avcodec_receive_frame(d_->context, d_->picture) == 0) {
        const AVFrame &picture = *d_->picture;
        const bool damaged = picture.decode_error_flags != 0 || (picture.flags & AV_FRAME_FLAG_CORRUPT) != 0;
        if (damaged) waitingForKeyFrame_ = true;
        if (!damaged && picture.width == kWidth && picture.height == kHeight)
            converted = d_->scaler.scale(picture, target);
        av().av_frame_unref(d_->picture);
    }
    return converted;
}
