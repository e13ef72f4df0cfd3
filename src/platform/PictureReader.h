#pragma once

#include "platform/video/JpegCodec.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <atomic>

// Decodes pictures that come from outside (a peer's or a relay node's video frames, pictures from the
// service or in stored messages) within bounds settled before a pixel is decoded: the size in the
// picture's header is read first; a picture of a size it may not have, or larger than kMaxPixels, is
// refused, and a JPEG larger than the size it is shown at is shrunk while it is decoded. Every decode
// of an outside picture goes through here. One reader serves one thread; decode makes one for a
// single picture.
class PictureReader {
public:
    // Beyond this, a picture is refused whatever it is for.
    static constexpr int kMaxSide = JpegCodec::kMaxSide;
    static constexpr qint64 kMaxPixels = 2048 * 2048;

    struct Bounds {
        QList<QSize> sizes;         // the only sizes taken; empty: any within kMaxSide and kMaxPixels
        QSize shownAt;              // a larger JPEG is decoded no larger than needed for this; empty: full
        bool jpegOnly = false;      // other formats are refused
        bool refuseDamaged = false; // a picture the decoder reports damaged is refused
        QSize largest;              // a picture wider or taller than this is refused; empty: no bound
    };
    // A call's video frames: JPEG of 320 x 240 or 160 x 120 only, and none that is damaged.
    static Bounds videoFrame();
    // A picture shown at a size: a message's, a profile's, a notification's.
    static Bounds still(QSize shownAt, bool jpegOnly);
    // A member's profile picture, made at a known size: one more than twice as wide or tall as that is
    // no member picture and is refused; the rest is decoded no larger than needed for shownAt.
    static Bounds memberPicture(QSize madeAt, QSize shownAt);

    explicit PictureReader(Bounds bounds);

    // The picture, or a null image when it is refused or does not decode. The log tells of pictures
    // refused for their size: the first, and every hundredth after it.
    QImage read(const QByteArray &bytes);
    static QImage decode(const QByteArray &bytes, const Bounds &bounds);
    // How many pictures the process has read (refused ones included), on every thread.
    static quint64 picturesRead() { return s_read.load(std::memory_order_relaxed); }

private:
    bool admits(QSize size) const;
    QImage readJPEG(const QByteArray &bytes);
    QImage readOther(const QByteArray &bytes);
    void noteRefused(QSize size);

    Bounds bounds_;
    JpegCodec codec_;
    qint64 refused_ = 0;
    static std::atomic<quint64> s_read;
};
