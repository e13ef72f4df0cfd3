/* The codec libraries called bare, for the video benchmark's baselines: the calls the program's codec
 * paths make, with nothing around them (no copies, no containers, buffers made once). Each function does
 * one frame's whole job and answers the bytes it made (encoders) or 1 for a picture (decoders), 0 or less
 * on failure. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct baseline_mpeg4 baseline_mpeg4;

/* MPEG-4 Part 2 at the call's settings: width by height, bit_rate, 1/fps time base, a key frame every
 * gop frames, no B-frames, one thread. */
baseline_mpeg4 *baseline_mpeg4_encoder(int width, int height, int bit_rate, int fps, int gop);
baseline_mpeg4 *baseline_mpeg4_decoder(void);
void baseline_mpeg4_free(baseline_mpeg4 *codec);
/* A camera frame (alpha, red, green, blue) to YUV 4:2:0, by way of blue-green-red (libswscale's quickest
 * way), and into the encoder. */
int baseline_mpeg4_encode(baseline_mpeg4 *codec, const uint8_t *argb, int row_bytes);
/* One frame's bytes (no demuxing) into the decoder, its picture to 24-bit RGB. */
int baseline_mpeg4_decode(baseline_mpeg4 *codec, const uint8_t *data, int size, uint8_t *rgb, int row_bytes);

/* TurboJPEG: 4:2:0 at quality, from alpha-red-green-blue pixels (read from the last row up with red and
 * blue exchanged when mirrored, as the call sends its JPEG frames); and back to 24-bit RGB. */
int baseline_jpeg_compress(void *handle, const uint8_t *argb, int width, int height, int row_bytes,
                           int quality, int mirrored);
int baseline_jpeg_decompress(void *handle, const uint8_t *jpeg, unsigned long size, uint8_t *rgb,
                             int row_bytes, int max_width, int max_height);

#ifdef __cplusplus
}
#endif
