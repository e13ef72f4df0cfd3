/*
 * Caches presence records by user ID in insertion order. A lookup scans the list, returns the
 * match and asks the presence server again when the record is older than kFresh or absent. Storing
 * a record replaces that user's earlier one and evicts the oldest entries to make room.
 */
#include "protocols/COSCache.h"

#include "protocols/PresenceConnection.h"

void COSCache::queryServer(qint64 userID) const {
    if (presence_) presence_->checkUser(qint32(userID));
}

COSCache &COSCache::sharedInstance() {
    static COSCache cache;
    return cache;
}

std::optional<QVariantMap> COSCache::objectForUserID(qint64 userID, Clock::time_point now) {
    for (const Entry &e : std::as_const(records_)) {
        if (e.record.value(presencekeys::userID).toLongLong() != userID) continue;
        if (now - e.added > kFresh) queryServer(userID);
        return e.record;
    }
    queryServer(userID);
    return std::nullopt;
}

void COSCache::addObject(const QVariantMap &record, Clock::time_point now) {
    const qint64 userID = record.value(presencekeys::userID).toLongLong();
    records_.removeIf(
        [userID](const Entry &e) { return e.record.value(presencekeys::userID).toLongLong() == userID; });
    // Make room only after the user's own old record is gone, so a refresh never evicts another user.
    while (records_.size() >= kCapacity)
        records_.removeFirst();
    QVariantMap stamped = record;
    stamped.insert(presencekeys::addedToCache, QDateTime::currentDateTimeUtc());
    records_.append({stamped, now});
}
