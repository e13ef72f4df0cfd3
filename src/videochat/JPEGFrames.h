#pragma once

#include "media/FrameRect.h"
#include "media/PixelBuffer.h"
#include "media/Surface.h"

#include <QByteArray>
#include <QSizeF>
#include <memory>

class FrameScaler;
class JpegCodec;

// The picture helpers of the JPEG video path. Offscreen pictures are 32-bit pixel buffers (alpha, red,
// green, blue).

// The compressor quality (0 to 1024) for a quality fraction: the whole part of quality x 1025.
int JPEGCompressorQuality(float quality);
// libjpeg-turbo's quality (1 to 100) for a compressor quality: 0 is 30 and 1024 is 90, linearly. At the
// call's qualities a busy picture of 320 x 240 at 0 stays near 5 KB, and one of 160 x 120 at 0.25 (256,
// libjpeg-turbo's 45) near 3.5 KB: one frame stays under the 6144 bytes still queued from which a link's
// flow control holds frames back, so at 15 frames a second the link keeps up instead of skipping.
int TurboJPEGQuality(int compressorQuality);

// JPEG bytes of the rectangle of the picture, at the quality fraction; when mirror is set the JPEG holds
// the picture as VertMirrorGWorld turns it (upside down with red and blue exchanged), the rectangle
// taken from the turned picture, while the picture itself is left as it is.
// Empty when there is no picture, the rectangle lies outside it, or compression fails.
QByteArray JPEG_Compress(PixelBuffer *picture, const FrameRect &rect, float quality, bool mirror,
                         JpegCodec &codec);

// Turns the picture upside down in place, exchanging red and blue and clearing alpha in every pixel of
// the exchanged rows. Applied twice it restores a picture of even height, but for its alpha.
void VertMirrorGWorld(PixelBuffer &picture);

// A plain scaled copy of the source rectangle into the destination rectangle of the destination; with
// no destination one the size of the destination rectangle is made. Null when none can be made or the
// copy fails.
std::unique_ptr<PixelBuffer> ConvertGWorld(const Surface &source, const FrameRect &sourceRect,
                                           std::unique_ptr<PixelBuffer> destination,
                                           const FrameRect &destinationRect, FrameScaler &scaler);

// Width and height from the first frame header of the JPEG bytes; 320 x 240 when none is found before
// the end of the image or of the data, or it gives a zero side. Every segment length is checked
// against the end of the data, and every step moves forward.
QSizeF GetJPEGImageSize(const QByteArray &jpeg);
