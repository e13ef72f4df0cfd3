/*
 * Holds recent invitation records in the order they were added, pruning by age and by member on
 * each add, so at most one record per member is ever held.
 */
#include "protocols/InviteCache.h"

InviteCache &InviteCache::sharedInstance() {
    static InviteCache cache;
    return cache;
}

void InviteCache::addObject(const QVariantMap &record, Clock::time_point now) {
    // Age pruning uses the caller's time point and a strict comparison: a record added at t stays
    // at now = t+60s and is dropped at t+61s.
    records_.removeIf([&now](const Entry &e) { return now - e.added > kLifetime; });
    const qint64 userID = record.value(invitekeys::userID).toLongLong();
    records_.removeIf(
        [userID](const Entry &e) { return e.record.value(invitekeys::userID).toLongLong() == userID; });
    QVariantMap stamped = record;
    stamped.insert(invitekeys::addedToCache, QDateTime::currentDateTimeUtc());
    records_.append({stamped, now});
}

std::optional<QVariantMap> InviteCache::objectForUserID(qint64 userID) const {
    for (const Entry &e : records_)
        if (e.record.value(invitekeys::userID).toLongLong() == userID) return e.record;
    return std::nullopt;
}

std::optional<QVariantMap> InviteCache::mostRecentObject() const {
    if (records_.isEmpty()) return std::nullopt;
    // Each add appends at the end, so the last entry is the newest invitation.
    return records_.last().record;
}
