#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <optional>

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

    // The size the data's frame header gives, read without decoding a pixel; nothing for data that is no
    // JPEG or whose header is cut short.
    std::optional<QSize> imageSize(const QByteArray &jpeg);

    // How decompress decodes. A picture larger than atLeast on both sides is shrunk while it is decoded
    // (libjpeg-turbo's own scaling to 1/2, 1/4 or 1/8 of each side, which skips most of the work the
    // full size costs) as far as it stays at least that large; an empty atLeast keeps the full size. A
    // picture the decoder reports damaged (cut short, corrupt data) is refused when refuseDamaged is
    // set, and otherwise kept as far as it decoded.
    struct Decoding {
        QSize atLeast;
        bool refuseDamaged = false;
    };
    // The first image of the data as 24-bit RGB, top row first; a null image for data that is no
    // JPEG, is damaged past decoding, or is larger than kMaxSide on a side.
    QImage decompress(const QByteArray &jpeg, const Decoding &decoding);
    QImage decompress(const QByteArray &jpeg); // full size, damage kept

    // The size libjpeg-turbo decodes a picture of the given size at, under decoding's atLeast.
    static QSize decodedSize(QSize size, QSize atLeast);

private:
    bool makeDecompressor();

    void *compressor_ = nullptr;
    void *decompressor_ = nullptr;
};
