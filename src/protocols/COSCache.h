#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

// Keys of a presence record, as the presence server reports a user (also the object of
// "checkUserNotification").
namespace presencekeys {
inline const QString userID = QStringLiteral("userID");
inline const QString ipAddress = QStringLiteral("ipAddress");
inline const QString localIPAddress = QStringLiteral("localIPAddress");
inline const QString basePort = QStringLiteral("basePort");
inline const QString state = QStringLiteral("state");
inline const QString addedToCache = QStringLiteral("addedToCache");
} // namespace presencekeys

// Presence records of members who need not be pals, so windows find a user's addresses without
// waiting. A missing or stale record asks the presence server again; the answer comes later as
// "checkUserNotification". Lives for the whole process.
class COSCache {
public:
    static constexpr qsizetype kCapacity = 100;
    static constexpr qint64 kFreshSeconds = 300;

    static COSCache &sharedInstance();

    // The cached record, stale or not, or nullopt; queries the server when it is missing or stale.
    std::optional<QVariantMap> objectForUserID(qint64 userID,
                                               const QDateTime &now = QDateTime::currentDateTimeUtc());
    // Stores a copy stamped with now, replacing the user's earlier record and keeping at most 100.
    void addObject(const QVariantMap &record, const QDateTime &now = QDateTime::currentDateTimeUtc());

    qsizetype count() const { return records_.size(); }
    void removeAllObjects() { records_.clear(); }

private:
    QList<QVariantMap> records_;
};
