#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace invitekeys {
inline const QString userID = QStringLiteral("userID");
inline const QString name = QStringLiteral("name");
inline const QString addedToCache = QStringLiteral("addedToCache");
} // namespace invitekeys

// The invitations this client has sent lately, oldest first, so that answers can be matched to
// the invited member's name. Lives for the whole process.
class InviteCache {
public:
    static constexpr qint64 kLifetimeSeconds = 60;

    static InviteCache &sharedInstance();

    // Stores a copy stamped with now, after dropping records older than a minute and any earlier
    // invitation of the same member.
    void addObject(const QVariantMap &record, const QDateTime &now = QDateTime::currentDateTimeUtc());
    // The first record for that member; old records stay until the next addObject prunes them.
    std::optional<QVariantMap> objectForUserID(qint64 userID) const;
    std::optional<QVariantMap> mostRecentObject() const;

    qsizetype count() const { return records_.size(); }
    void removeAllObjects() { records_.clear(); }

private:
    QList<QVariantMap> records_;
};
