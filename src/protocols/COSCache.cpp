#include "protocols/COSCache.h"

#include "protocols/DTSController.h"

namespace {
void queryServer(qint64 userID) {
    if (auto *dts = DTSController::sharedInstance()) dts->sendCheckUser(qint32(userID));
}
} // namespace

COSCache &COSCache::sharedInstance() {
    static COSCache cache;
    return cache;
}

std::optional<QVariantMap> COSCache::objectForUserID(qint64 userID, const QDateTime &now) {
    for (const QVariantMap &r : std::as_const(records_)) {
        if (r.value(presencekeys::userID).toLongLong() != userID) continue;
        if (r.value(presencekeys::addedToCache).toDateTime().secsTo(now) > kFreshSeconds) queryServer(userID);
        return r;
    }
    queryServer(userID);
    return std::nullopt;
}

void COSCache::addObject(const QVariantMap &record, const QDateTime &now) {
    const qint64 userID = record.value(presencekeys::userID).toLongLong();
    records_.removeIf(
        [userID](const QVariantMap &r) { return r.value(presencekeys::userID).toLongLong() == userID; });
    // Make room only after the user's own old record is gone, so a refresh never evicts another user.
    while (records_.size() >= kCapacity)
        records_.removeFirst();
    QVariantMap stamped = record;
    stamped.insert(presencekeys::addedToCache, now);
    records_.append(stamped);
}
