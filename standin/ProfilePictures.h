#pragma once

#include <QByteArray>
#include <QSize>

// The stand-in's member pictures, drawn rather than taken from anywhere: a face on a background whose
// colour follows the member and the picture's version, as JPEG the size the service keeps (160 x 120
// large, 80 x 60 small).
class ProfilePictures {
public:
    static constexpr QSize kLarge{160, 120};
    static constexpr QSize kSmall{80, 60};
    static constexpr qsizetype kMaxLargeBytes = 23999;
    static constexpr qsizetype kMaxSmallBytes = 5999;

    static QByteArray draw(qint32 userID, int version, QSize size);
};
