#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <chrono>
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

class PresenceConnection;

// Presence records of members who need not be pals, so windows find a user's addresses without
// waiting. A missing or stale record asks the presence server again; the answer comes later as
// "checkUserNotification". The shared one lives for the whole process; the program hands it the
// presence client's owner while it has one.
class COSCache {
public:
    // Ages are measured on this clock, which a change of the wall clock does not move.
    using Clock = std::chrono::steady_clock;
    static constexpr qsizetype kCapacity = 100;
    static constexpr std::chrono::seconds kFresh{300};

    static COSCache &sharedInstance();

    // Without a presence owner, lookups ask nothing.
    explicit COSCache(PresenceConnection *presence = nullptr)
        : presence_(presence) {}
    void setPresence(PresenceConnection *presence) { presence_ = presence; }

    // The cached record, stale or not, or nullopt; queries the server when it is missing or stale.
    std::optional<QVariantMap> objectForUserID(qint64 userID, Clock::time_point now = Clock::now());
    // Stores a copy stamped with the date (its "addedToCache"), replacing the user's earlier record and
    // keeping at most 100.
    void addObject(const QVariantMap &record, Clock::time_point now = Clock::now());

    qsizetype count() const { return records_.size(); }
    void removeAllObjects() { records_.clear(); }

private:
    void queryServer(qint64 userID) const;

    struct Entry {
        QVariantMap record;
        Clock::time_point added;
    };
    QList<Entry> records_;
    PresenceConnection *presence_ = nullptr;
};
