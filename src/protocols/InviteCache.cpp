#include "protocols/InviteCache.h"

InviteCache &InviteCache::sharedInstance() {
    static InviteCache cache;
    return cache;
}

void InviteCache::addObject(const QVariantMap &record, const QDateTime &now) {
    records_.removeIf([&now](const QVariantMap &r) {
        return r.value(invitekeys::addedToCache).toDateTime().secsTo(now) > kLifetimeSeconds;
    });
    const qint64 userID = record.value(invitekeys::userID).toLongLong();
    const auto same = std::find_if(records_.begin(), records_.end(), [userID](const QVariantMap &r) {
        return r.value(invitekeys::userID).toLongLong() == userID;
    });
    if (same != records_.end()) records_.erase(same);
    QVariantMap stamped = record;
    stamped.insert(invitekeys::addedToCache, now);
    records_.append(stamped);
}

std::optional<QVariantMap> InviteCache::objectForUserID(qint64 userID) const {
    for (const QVariantMap &r : records_)
        if (r.value(invitekeys::userID).toLongLong() == userID) return r;
    return std::nullopt;
}

std::optional<QVariantMap> InviteCache::mostRecentObject() const {
    if (records_.isEmpty()) return std::nullopt;
    return records_.last();
}
