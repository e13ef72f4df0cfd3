#pragma once

#include "platform/PictureReader.h"

#include <QByteArray>
#include <QImage>
#include <QSize>

// One member's profile picture as a view shows it. The bytes come from the service (through the profile
// cache), so they go through the bounded picture reader: a picture far larger than a member picture is
// made is refused, and the rest is decoded no larger than it is shown. The picture is held together with
// the bytes it came from, so drawing it again, or reading the same cached record again, decodes nothing;
// other bytes are another picture, decoded once.
class MemberPicture {
public:
    // The sizes member pictures are made at: the large one and the small one.
    static constexpr QSize kLargeSize{160, 120};
    static constexpr QSize kSmallSize{80, 60};

    MemberPicture(QSize madeAt, QSize shownAt);

    // The picture of these bytes, no larger than the size shown; a null image when there are none, or they
    // are refused or do not decode.
    const QImage &picture(const QByteArray &bytes);
    // Whether the picture held is the one of these bytes.
    bool holds(const QByteArray &bytes) const;
    void clear();

private:
    PictureReader::Bounds bounds_;
    QSize shownAt_;
    QByteArray bytes_; // held, so that the same bytes are known by their address
    QImage image_;
    bool read_ = false;
};
