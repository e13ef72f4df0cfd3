#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <algorithm>

// What the stand-in service keeps of a member's profile: the texts, the ratings and the two pictures,
// with the versions that make their cache IDs.
struct MemberProfile {
    bool enabled = true;
    QString location;
    QString hyperlink;
    QString comment; // lines end in LF here; they travel with CR LF
    QStringList interests;
    int age = 0;
    int gender = 0;
    int ethnicity = 0;
    int connectionType = 0;
    int status = 0;
    QDateTime created;
    int overallRating = 0;
    int dailyPositive = 0;
    int dailyNegative = 0;
    QByteArray largePicture;
    QByteArray smallPicture;
    int pictureVersion = 1;
    int textVersion = 1;

    int ratingLevel() const { return overallRating <= 0 ? 0 : std::min(10, 1 + overallRating / 10); }
    QString picCacheID(qint32 userID) const {
        return QStringLiteral("p%1.%2").arg(userID).arg(pictureVersion);
    }
    QString textCacheID(qint32 userID) const { return QStringLiteral("t%1.%2").arg(userID).arg(textVersion); }
};
