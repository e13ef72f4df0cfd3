/*
 * Runs G.722 through libavcodec functions reached via av(), available only once
 * CodecLibraries::load() succeeds. The constructor opens an encoder and a decoder context for 16
 * kHz mono signed 16-bit audio, and allocates one reusable frame and one reusable packet. If any
 * of this fails, valid() stays false and both encode and decode refuse. Each call pushes one unit
 * through the send/receive API and drains whatever output is ready.
 */
#include "platform/voicekit/G722Codec.h"

#include "platform/voicekit/AudioTransport.h"

#include <cstring>

#include "platform/video/CodecLibraries.h"

namespace voicekit {

namespace {
constexpr size_t kMaxPayload = 2048;

AVCodecContext *openContext(const AVCodec *codec, bool encoder) {
    if (!codec) return nullptr;
    AVCodecContext *ctx = av().avcodec_alloc_context3(codec);
    if (!ctx) return nullptr;
    ctx->sample_rate = kSampleRate;
    ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av().av_channel_layout_default(&ctx->ch_layout, 1);
    if (encoder) {
        ctx->bit_rate = 64000;
        ctx->frame_size = kFrameSamples;
    }
    // A context that fails to open is freed, and avcodec_free_context sets ctx to null, so the
    // caller gets nullptr.
    if (av().avcodec_open2(ctx, codec, nullptr) < 0) av().avcodec_free_context(&ctx);
    return ctx;
}
} // namespace

void G722Codec::ContextDeleter::operator()(AVCodecContext *c) const {
    av().avcodec_free_context(&c);
}
void G722Codec::FrameDeleter::operator()(AVFrame *f) const {
    av().av_frame_free(&f);
}
void G722Codec::PacketDeleter::operator()(AVPacket *p) const {
    av().av_packet_free(&p);
}

G722Codec::G722Codec() {
    if (!CodecLibraries::load()) return;
    encoder_.reset(openContext(av().avcodec_find_encoder(AV_CODEC_ID_ADPCM_G722), true));
    decoder_.reset(openContext(av().avcodec_find_decoder(AV_CODEC_ID_ADPCM_G722), false));
    frame_.reset(av().av_frame_alloc());
    packet_.reset(av().av_packet_alloc());
}

G722Codec::~G722Codec() = default;

bool G722Codec::encode(const int16_t *frame, std::vector<uint8_t> &payload) {
    if (!valid()) return false;
    AVFrame *f = frame_.get();
    // Drops the buffer of the previous frame before a fresh one is allocated for this call.
    av().av_frame_unref(f);
    f->format = AV_SAMPLE_FMT_S16;
    f->nb_samples = kFrameSamples;
    f->sample_rate = kSampleRate;
    av().av_channel_layout_default(&f->ch_layout, 1);
    if (av().av_frame_get_buffer(f, 0) < 0) return false;
    std::memcpy(f->data[0], frame, kFrameBytes);
    if (av().avcodec_send_frame(encoder_.get(), f) < 0) return false;
    bool produced = false;
    // The encoder may return zero or more packets; all are appended, and no packet at all means
    // false.
    while (av().avcodec_receive_packet(encoder_.get(), packet_.get()) == 0) {
        payload.insert(payload.end(), packet_->data, packet_->data + packet_->size);
        av().av_packet_unref(packet_.get());
        produced = true;
    }
    return produced;
}

bool G722Codec::decode(const uint8_t *payload, size_t length, std::vector<int16_t> &pcm) {
    if (!valid() || length == 0 || length > kMaxPayload) return false;
    AVPacket *p = packet_.get();
    if (av().av_new_packet(p, static_cast<int>(length)) < 0) return false;
    std::memcpy(p->data, payload, length);
    const int sent = av().avcodec_send_packet(decoder_.get(), p);
    // The packet's buffer is freed once sent, whether or not the decoder accepted it.
    av().av_packet_unref(p);
    if (sent < 0) return false;
    while (av().avcodec_receive_frame(decoder_.get(), frame_.get()) == 0) {
        const auto *samples = reinterpret_cast<const int16_t *>(frame_->data[0]);
        pcm.insert(pcm.end(), samples, samples + frame_->nb_samples);
        av().av_frame_unref(frame_.get());
    }
    // True even when no samples came out yet.
    return true;
}

} // namespace voicekit
