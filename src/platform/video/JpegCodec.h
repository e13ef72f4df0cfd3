#pragma once

#include <QByteArray>
#include <QImage>
#include <cstdint>

// JPEG compression and decompression with libjpeg-turbo. Each object keeps its own compressor and
// decompressor, made on first use; one thread at a time.
class JpegCodec {
public:
    // Larger pictures are refused before any memory is set aside for them.
    static constexpr int kMaxSide = 4096;

    JpegCodec() = default;
    ~JpegCodec();
    JpegCodec(const JpegCodec &) = delete;
    JpegCodec &operator=(const JpegCodec &) = delete;

    // How compress reads the picture: as it is, or upside down with red and blue exchanged, which costs
    // nothing more than reading it as it is.
    enum class Reading { AsIs, Mirrored };

    // A picture of 4-byte pixels in the order alpha, red, green, blue, rows of rowBytes bytes, top
    // row first, at a quality from 1 (smallest) to 100, colour subsampled 4:2:0. Empty on failure.
    QByteArray compress(const std::uint8_t *pixels, int width, int height, int rowBytes, int quality,
                        Reading reading = Reading::AsIs);
    // The first image of the data as 24-bit RGB, top row first; a null image for data that is no
    // JPEG, is damaged, or is larger than kMaxSide on a side.
    QImage decompress(const QByteArray &jpeg);

private:
    void *compressor_ = nullptr;
    void *decompressor_ = nullptr;
};
