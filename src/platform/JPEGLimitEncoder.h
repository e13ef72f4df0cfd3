#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <optional>

// Member pictures as the service keeps them: JPEG of a fixed size within a byte limit, encoded at the
// first quality from 0.9 down to 0.1 in steps of 0.1 that fits.
class JPEGLimitEncoder {
public:
    struct Result {
        QByteArray bytes;
        int quality = 0; // 10 to 90
    };
    // The qualities tried, in order.
    static QList<int> qualities();
    // The picture scaled to exactly size and encoded; none when no quality fits the limit.
    static std::optional<Result> encode(const QImage &picture, QSize size, qsizetype limit);
};
