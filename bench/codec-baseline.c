/* The codec libraries called bare on the benchmark's frames (see codec-baseline.h). */
#include "codec-baseline.h"

#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
#include <stdlib.h>
#include <turbojpeg.h>

/* One state serves either direction. An encoder uses to_bgr, bgr and converter (BGR to YUV 4:2:0),
   while a decoder uses only converter (YUV to RGB), made on its first picture; picture and packet
   are reused by every call. */
struct baseline_mpeg4 {
    AVCodecContext *context;
    AVFrame *picture;
    AVPacket *packet;
    struct SwsContext *converter;
    struct SwsContext *to_bgr; /* encoder: the camera frame to blue-green-red first */
    uint8_t *bgr;
    int64_t next_pts;
};

/* On a failure this still returns the struct, zeroed by calloc in the fields it did not reach, and
   returns NULL only when calloc fails; a missing context or converter makes baseline_mpeg4_encode
   return -1, and baseline_mpeg4_free accepts the struct either way. */
baseline_mpeg4 *baseline_mpeg4_encoder(int width, int height, int bit_rate, int fps, int gop) {
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    baseline_mpeg4 *b = calloc(1, sizeof *b);
    if (!codec || !b) return b;
    b->context = avcodec_alloc_context3(codec);
    b->picture = av_frame_alloc();
    b->packet = av_packet_alloc();
    if (!b->context || !b->picture || !b->packet) return b;
    b->context->width = width;
    b->context->height = height;
    b->context->bit_rate = bit_rate;
    b->context->time_base = (AVRational){1, fps};
    b->context->framerate = (AVRational){fps, 1};
    b->context->gop_size = gop;
    /* No B-frames, so the encoder never holds a frame back to wait for a later one, and each send
       can yield its packet at once. */
    b->context->max_b_frames = 0;
    b->context->pix_fmt = AV_PIX_FMT_YUV420P;
    b->context->thread_count = 1;
    /* A failed open, or a failed frame buffer below, frees the context and leaves it NULL, which
       is the mark encode checks. */
    if (avcodec_open2(b->context, codec, NULL) < 0) avcodec_free_context(&b->context);
    b->picture->format = AV_PIX_FMT_YUV420P;
    b->picture->width = width;
    b->picture->height = height;
    if (av_frame_get_buffer(b->picture, 0) < 0) avcodec_free_context(&b->context);
    /* libswscale has fast paths from alpha-red-green-blue to blue-green-red and from there to YUV 4:2:0,
     * none straight from one to the other: two passes are the quicker way. */
    b->to_bgr = sws_getContext(width, height, AV_PIX_FMT_ARGB, width, height, AV_PIX_FMT_BGR24,
                               SWS_FAST_BILINEAR, NULL, NULL, NULL);
    b->converter = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                                  SWS_FAST_BILINEAR, NULL, NULL, NULL);
    /* Packed at three bytes per pixel, matching the width*3 stride used in encode. */
    b->bgr = malloc((size_t)width * (size_t)height * 3);
    return b;
}

/* Width, height and pixel format are left for the decoder to take from the stream. */
baseline_mpeg4 *baseline_mpeg4_decoder(void) {
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_MPEG4);
    baseline_mpeg4 *b = calloc(1, sizeof *b);
    if (!codec || !b) return b;
    b->context = avcodec_alloc_context3(codec);
    b->picture = av_frame_alloc();
    b->packet = av_packet_alloc();
    if (!b->context || !b->picture || !b->packet) return b;
    b->context->thread_count = 1;
    if (avcodec_open2(b->context, codec, NULL) < 0) avcodec_free_context(&b->context);
    return b;
}

/* Each of these calls accepts NULL, so a half-built state from either constructor can be freed. */
void baseline_mpeg4_free(baseline_mpeg4 *b) {
    if (!b) return;
    sws_freeContext(b->converter);
    sws_freeContext(b->to_bgr);
    free(b->bgr);
    av_packet_free(&b->packet);
    av_frame_free(&b->picture);
    avcodec_free_context(&b->context);
    free(b);
}

int baseline_mpeg4_encode(baseline_mpeg4 *b, const uint8_t *argb, int row_bytes) {
    /* av_frame_make_writable gives picture a buffer of its own if the encoder still holds a
       reference to the last one. */
    if (!b || !b->context || !b->converter || !b->to_bgr || !b->bgr || av_frame_make_writable(b->picture) < 0)
        return -1;
    const int height = b->context->height;
    /* ARGB is one packed plane, so only the first pointer and stride are used. */
    const uint8_t *planes[4] = {argb, NULL, NULL, NULL};
    const int strides[4] = {row_bytes, 0, 0, 0};
    uint8_t *bgr[4] = {b->bgr, NULL, NULL, NULL};
    const int bgr_strides[4] = {b->context->width * 3, 0, 0, 0};
    sws_scale(b->to_bgr, planes, strides, 0, height, bgr, bgr_strides);
    sws_scale(b->converter, (const uint8_t *const *)bgr, bgr_strides, 0, height, b->picture->data,
              b->picture->linesize);
    /* One tick per frame in the 1/fps time base. */
    b->picture->pts = b->next_pts++;
    if (avcodec_send_frame(b->context, b->picture) < 0) return -1;
    int bytes = 0;
    /* Drains every packet that is ready now and returns their total size; 0 means the encoder has
       produced nothing for this frame yet. */
    while (avcodec_receive_packet(b->context, b->packet) == 0) {
        bytes += b->packet->size;
        av_packet_unref(b->packet);
    }
    return bytes;
}

/* Returns the number of pictures; each is converted into the same rgb buffer, so when there are
   several, the last one is what remains there. */
int baseline_mpeg4_decode(baseline_mpeg4 *b, const uint8_t *data, int size, uint8_t *rgb, int row_bytes) {
    if (!b || !b->context) return -1;
    /* The frame's own bytes, not copied: the decoder reads them before the call returns. */
    b->packet->data = (uint8_t *)data;
    b->packet->size = size;
    const int sent = avcodec_send_packet(b->context, b->packet);
    /* Cleared after sending so the packet keeps no pointer to the caller's bytes. */
    b->packet->data = NULL;
    b->packet->size = 0;
    if (sent < 0) return -1;
    int pictures = 0;
    while (avcodec_receive_frame(b->context, b->picture) == 0) {
        const AVFrame *f = b->picture;
        /* sws_getCachedContext rebuilds the converter only when the picture's size or format
           differs from the last one, and starts from NULL on the first picture. */
        b->converter = sws_getCachedContext(b->converter, f->width, f->height, f->format, f->width, f->height,
                                            AV_PIX_FMT_RGB24, SWS_FAST_BILINEAR, NULL, NULL, NULL);
        uint8_t *out[4] = {rgb, NULL, NULL, NULL};
        const int out_strides[4] = {row_bytes, 0, 0, 0};
        /* If no converter can be made, the picture is still counted but rgb is left untouched. */
        if (b->converter)
            sws_scale(b->converter, (const uint8_t *const *)f->data, f->linesize, 0, f->height, out,
                      out_strides);
        ++pictures;
    }
    return pictures;
}

int baseline_jpeg_compress(void *handle, const uint8_t *argb, int width, int height, int row_bytes,
                           int quality, int mirrored) {
    /* A NULL buffer with size 0 lets TurboJPEG allocate the output; only its size is wanted, so it
       is freed at once. */
    unsigned char *jpeg = NULL;
    unsigned long size = 0;
    const int failed =
        tjCompress2(handle, argb, width, row_bytes, height, mirrored ? TJPF_ABGR : TJPF_ARGB, &jpeg, &size,
                    TJSAMP_420, quality, TJFLAG_FASTDCT | (mirrored ? TJFLAG_BOTTOMUP : 0));
    tjFree(jpeg);
    return failed ? -1 : (int)size;
}

int baseline_jpeg_decompress(void *handle, const uint8_t *jpeg, unsigned long size, uint8_t *rgb,
                             int row_bytes, int max_width, int max_height) {
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    /* The header is read first so that an image wider or taller than the caller's limits is
       refused before anything is written; success returns 1, for one picture. */
    if (tjDecompressHeader3(handle, jpeg, size, &width, &height, &subsampling, &colourspace) != 0 ||
        width <= 0 || height <= 0 || width > max_width || height > max_height)
        return -1;
    return tjDecompress2(handle, jpeg, size, rgb, width, row_bytes, height, TJPF_RGB, TJFLAG_FASTDCT) == 0
               ? 1
               : -1;
}
