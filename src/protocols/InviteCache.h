#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <chrono>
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
    // Ages are measured on this clock, which a change of the wall clock does not move.
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kLifetime{60};

    static InviteCache &sharedInstance();

    // Stores a copy stamped with the date (its "addedToCache"), after dropping records older than a
    // minute and any earlier invitation of the same member.
    void addObject(const QVariantMap &record, Clock::time_point now = Clock::now());
    // The first record for that member; old records stay until the next addObject prunes them.
    std::optional<QVariantMap> objectForUserID(qint64 userID) const;
    std::optional<QVariantMap> mostRecentObject() const;

    qsizetype count() const { return records_.size(); }
    void removeAllObjects() { records_.clear(); }

private:
    struct Entry {
        QVariantMap record;
        Clock::time_point added;
    };
    QList<Entry> records_;
};
