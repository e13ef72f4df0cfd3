#pragma once

#include <QImage>

// A banner advertisement: its picture, campaign number and count of impressions.
struct Banner {
    QImage image;
    qint64 campaignID = 0;
    qint64 impressionCount = 0;
};
