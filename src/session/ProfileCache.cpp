/*
 * Holds three lists in memory (profile texts, large pictures and small pictures), each with
 * parallel lists of user IDs, records and their sizes in a file, and saves each through
 * ProfileCacheFile. The first call to list() makes the folder, removes leftover temporary files
 * and loads all three files, keeping of each record read only its list's keys with values of their
 * kinds. Reads go through get(), which finds a record by user ID and hides it once its age on the
 * cache's clock passes the list's lifetime. A store merges into the member's record, keeps the
 * list within its record and byte bounds, marks it changed and starts a single-shot timer.
 * synchronize() then writes every changed list when that timer fires, when the application quits,
 * or when the cache is destroyed.
 */
#include "session/ProfileCache.h"

#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "session/ProfileCacheFile.h"
#include "session/ProfileKeys.h"
#include "session/ProfileTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <limits>

ProfileCache *ProfileCache::s_instance = nullptr;
ProfileCache *ProfileCache::s_madeOnFirstUse = nullptr;

namespace {
const QString kLog = QStringLiteral("[ProfileCache]");
const QString kFolderName = QStringLiteral("Orvo");

// The kind each key's value has; a value read from a file that is not of its kind is dropped.
QMetaType::Type kindOf(const QString &key) {
    using namespace profilekeys;
    static const QHash<QString, QMetaType::Type> kinds = {
        {userID, QMetaType::Int},
        {ratingLevel, QMetaType::Int},
        {negativeRating, QMetaType::Int},
        {positiveRating, QMetaType::Int},
        {overallRating, QMetaType::Int},
        {age, QMetaType::Int},
        {connectionType, QMetaType::Int},
        {ethnicity, QMetaType::Int},
        {gender, QMetaType::Int},
        {status, QMetaType::Int},
        {userTimeUTCBias, QMetaType::Int},
        {myPlaceID, QMetaType::Int},
        {userState, QMetaType::Int},
        {enabled, QMetaType::Bool},
        {registered, QMetaType::Bool},
        {approved, QMetaType::Bool},
        {reviewed, QMetaType::Bool},
        {textCacheID, QMetaType::QString},
        {displayName, QMetaType::QString},
        {location, QMetaType::QString},
        {hyperlink, QMetaType::QString},
        {profileComment, QMetaType::QString},
        {myPlaceName, QMetaType::QString},
        {picCacheID, QMetaType::QString},
        {addedToCache, QMetaType::QDateTime},
        {dateUserCreated, QMetaType::QDateTime},
        {largeImage, QMetaType::QByteArray},
        {smallImage, QMetaType::QByteArray},
        {interests, QMetaType::QStringList},
    };
    // A key missing from the table gives UnknownType, which no value read from a file has, so load
    // drops fields under keys not listed here.
    return kinds.value(key, QMetaType::UnknownType);
}

bool makeFolder(const QString &path) {
    // An existing folder is returned as is; its permissions are set only when this call makes it.
    if (QDir(path).exists()) return true;
    if (!QDir().mkpath(path)) return false;
    // Other members' profiles are nobody else's business on this machine.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}
} // namespace

ProfileCache *ProfileCache::sharedInstance() {
    if (s_instance) return s_instance;
    if (!s_madeOnFirstUse) {
        s_madeOnFirstUse = new ProfileCache;
        s_instance = nullptr; // a cache made later still takes the place
    }
    return s_madeOnFirstUse;
}

QString ProfileCache::getProfileCacheDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + QLatin1Char('/') +
           kFolderName;
}

const QString &ProfileCache::fileNameOf(Part part) {
    static const QString names[] = {QStringLiteral("profileCache1.dat"), QStringLiteral("imageCache1.dat"),
                                    QStringLiteral("smallCache1.dat")};
    // Indexed by the Part value, so the names must stay in the order Text, Large, Small.
    return names[part];
}

QString ProfileCache::getProfileCachePath() {
    return getProfileCacheDirectory() + QLatin1Char('/') + fileNameOf(Text);
}

QString ProfileCache::getLargeProfileCachePath() {
    return getProfileCacheDirectory() + QLatin1Char('/') + fileNameOf(Large);
}

QString ProfileCache::getSmallProfileCachePath() {
    return getProfileCacheDirectory() + QLatin1Char('/') + fileNameOf(Small);
}

bool ProfileCache::initializeCacheDirectory() {
    return makeFolder(getProfileCacheDirectory());
}

ProfileCache::ProfileCache(const QString &folder, Clock clock, QObject *parent)
    : QObject(parent)
    , folder_(folder)
    , clock_(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTimeUtc(); })) {
    // Only the first cache made while none is registered becomes the shared one; the destructor
    // clears the slot again.
    if (!s_instance) s_instance = this;
    using namespace profilekeys;
    // Each list learns its file, the keys it stores besides userID and addedToCache, the key whose
    // value get() hands back as the cache ID, and how long a record stays fresh.
    const auto describe = [this](Part part, QStringList keys, const QString &cacheIDKey, qint64 lifetime) {
        List &list = lists_[part];
        list.fileName = fileNameOf(part);
        list.keys = std::move(keys);
        list.cacheIDKey = cacheIDKey;
        list.lifetimeSeconds = lifetime;
    };
    describe(Text, {enabled,        ratingLevel,     negativeRating,
                    positiveRating, overallRating,   textCacheID,
                    displayName,    location,        age,
                    connectionType, ethnicity,       gender,
                    status,         hyperlink,       profileComment,
                    registered,     dateUserCreated, userTimeUTCBias,
                    myPlaceID,      myPlaceName,     userState,
                    interests},
             textCacheID, kProfileLifetimeSeconds);
    describe(Large, {enabled, picCacheID, largeImage, approved, reviewed}, picCacheID, kImageLifetimeSeconds);
    describe(Small, {enabled, picCacheID, smallImage, approved, reviewed}, picCacheID, kImageLifetimeSeconds);

    writeTimer_.setSingleShot(true);
    writeTimer_.setInterval(kWriteDelayMs);
    // The timer is single-shot, so one timeout writes everything stored since it was started.
    connect(&writeTimer_, &QTimer::timeout, this, &ProfileCache::synchronize);
    if (QCoreApplication *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ProfileCache::synchronize);
}

ProfileCache::~ProfileCache() {
    // Writes pending changes before the timer and lists go away, since an armed timer dies with
    // the object.
    synchronize();
    if (s_instance == this) s_instance = nullptr;
}

QString ProfileCache::pathOf(const List &list) const {
    return folder_ + QLatin1Char('/') + list.fileName;
}

// Keeps what a file may hold: records with a user ID, the list's keys with values of their kinds, and
// the newest 800 records.
ProfileCache::List &ProfileCache::list(Part part) const {
    if (!loaded_) {
        loaded_ = true;
        if (!makeFolder(folder_)) Log::line(kLog, QStringLiteral("cannot make the folder %1").arg(folder_));
        for (List &each : lists_) {
            // Writes killed before they were moved into place left their temporary files.
            if (const int removed = FileSystem::removeLeftoverTemporaries(pathOf(each)); removed > 0)
                Log::line(
                    kLog,
                    QStringLiteral("removed %1 temporary file(s) of %2").arg(removed).arg(each.fileName));
            load(each);
        }
    }
    return lists_[part];
}

void ProfileCache::load(List &list) const {
    const ProfileCacheFile::Contents contents = ProfileCacheFile::read(pathOf(list));
    if (!contents.error.isEmpty())
        Log::line(kLog, QStringLiteral("%1 not read: %2").arg(list.fileName, contents.error));
    else if (contents.dropped > 0)
        Log::line(
            kLog,
            QStringLiteral("%1: dropped %2 damaged stretch(es)").arg(list.fileName).arg(contents.dropped));
    // Only the newest kMaxRecords are taken, e.g. a file of 1000 records keeps indices 200 to 999,
    // because the lists hold the oldest records first.
    const qsizetype first = std::max<qsizetype>(0, contents.records.size() - kMaxRecords);
    for (qsizetype i = first; i < contents.records.size(); ++i) {
        const QVariantMap &read = contents.records[i];
        QVariantMap record;
        for (auto it = read.constBegin(); it != read.constEnd(); ++it) {
            const bool belongs = it.key() == profilekeys::userID || it.key() == profilekeys::addedToCache ||
                                 list.keys.contains(it.key());
            // A field must be one of the list's keys and of its kind: for example "age" stored as
            // a text, or a Text-list key in the Large file, is dropped.
            if (belongs && it.value().typeId() == kindOf(it.key())) record.insert(it.key(), it.value());
        }
        // A record without an Int userID could never be found by get, so it is skipped.
        if (!record.contains(profilekeys::userID)) continue;
        // The file may come from an older program that kept the texts whole.
        append(list, profiletexts::fromOutside(std::move(record), kLog));
    }
    keepWithinBound(list);
}

void ProfileCache::append(List &list, QVariantMap record) {
    const qint64 size = ProfileCacheFile::frameBytes(record);
    // userIDs, records and sizes stay index-aligned; bytes is their running total, so bounds are
    // checked without encoding the list again.
    list.userIDs.append(record.value(profilekeys::userID).toInt());
    list.records.append(std::move(record));
    list.sizes.append(size);
    list.bytes += size;
}

void ProfileCache::removeAt(List &list, qsizetype index) {
    // The size is subtracted before the removal, while index still points at this record.
    list.bytes -= list.sizes[index];
    list.records.removeAt(index);
    list.userIDs.removeAt(index);
    list.sizes.removeAt(index);
}

void ProfileCache::keepWithinBound(List &list) {
    int dropped = 0;
    while (list.bytes > ProfileCacheFile::kMaxRecordsBytes && !list.records.isEmpty()) {
        // Index 0 is the oldest, since records are appended at the end.
        removeAt(list, 0);
        ++dropped;
    }
    if (dropped > 0)
        Log::line(kLog, QStringLiteral("%1: dropped the %2 oldest record(s) to stay within %3 bytes")
                            .arg(list.fileName)
                            .arg(dropped)
                            .arg(ProfileCacheFile::kMaxRecordsBytes));
}

qint64 ProfileCache::ageInSeconds(const QVariantMap &record) const {
    const QVariant added = record.value(profilekeys::addedToCache);
    if (added.typeId() != QMetaType::QDateTime || !added.toDateTime().isValid())
        return std::numeric_limits<qint64>::max();
    const qint64 age = added.toDateTime().secsTo(clock_());
    // Stored while the clock ran ahead: its age is unknown, and it would otherwise never grow old.
    return age < 0 ? std::numeric_limits<qint64>::max() : age;
}

std::optional<QVariantMap> ProfileCache::get(const List &list, qint32 userID, QString *cacheID) const {
    const qsizetype index = list.userIDs.indexOf(userID);
    // The cache ID is cleared first so a miss never leaves a caller's old value in place.
    if (cacheID) *cacheID = QString();
    if (index < 0) return std::nullopt;
    const QVariantMap &record = list.records[index];
    // Filled before the age check, so a caller with a stale record can still pass its cache ID on
    // when asking the service again.
    if (cacheID && record.contains(list.cacheIDKey)) *cacheID = record.value(list.cacheIDKey).toString();
    // For a text record stored 1860 s ago, 1860 > 1800, so no record is returned.
    if (ageInSeconds(record) > list.lifetimeSeconds) return std::nullopt;
    return record;
}

std::optional<QVariantMap> ProfileCache::getProfileForUser(qint32 userID, QString *cacheID) const {
    return get(list(Text), userID, cacheID);
}

std::optional<QVariantMap> ProfileCache::getLargeImageForUser(qint32 userID, QString *cacheID) const {
    return get(list(Large), userID, cacheID);
}

std::optional<QVariantMap> ProfileCache::getSmallImageForUser(qint32 userID, QString *cacheID) const {
    return get(list(Small), userID, cacheID);
}

bool ProfileCache::isExpired(const std::optional<QVariantMap> &record) const {
    return !record || ageInSeconds(*record) > kProfileLifetimeSeconds;
}

void ProfileCache::addProfile(const QVariantMap &profile, bool largePic, bool smallPic, bool textData) {
    // Only an Int user ID is accepted; an ID held as a qint64 or a text is refused.
    if (profile.value(profilekeys::userID).typeId() != QMetaType::Int) {
        Log::line(kLog, QStringLiteral("a profile without a user ID is not stored"));
        return;
    }
    if (textData) store(list(Text), profile);
    if (largePic) store(list(Large), profile);
    if (smallPic) store(list(Small), profile);
}

void ProfileCache::store(List &list, const QVariantMap &profile) {
    const qint32 userID = profile.value(profilekeys::userID).toInt();
    qsizetype index = list.userIDs.indexOf(userID);
    if (index < 0) {
        // A new member with the list at 800 removes the oldest record first, so the list never
        // exceeds kMaxRecords.
        while (list.records.size() >= kMaxRecords)
            removeAt(list, 0);
        // A new member starts as a record holding only its user ID, then takes the same merge path
        // as an existing one.
        append(list, {{profilekeys::userID, userID}});
        index = list.records.size() - 1;
    }
    QVariantMap &record = list.records[index];
    // The date is refreshed on every store, so even a partial update makes the whole record fresh
    // again.
    record.insert(profilekeys::addedToCache, clock_());
    record.insert(profilekeys::userID, userID);
    for (const QString &key : std::as_const(list.keys))
        if (profile.contains(key)) record.insert(key, profile.value(key));
    const qint64 size = ProfileCacheFile::frameBytes(record);
    // Adjusts the total by the change in this record's size, e.g. from 40 to 1200 bytes adds 1160,
    // rather than adding the whole size again.
    list.bytes += size - list.sizes[index];
    list.sizes[index] = size;
    keepWithinBound(list);
    list.changed = true;
    // A running timer is left alone, so a burst keeps the first deadline: stores at 0 ms and 600
    // ms lead to one write at 1000 ms.
    if (!writeTimer_.isActive()) writeTimer_.start();
}

void ProfileCache::synchronize() {
    // Stopped so a direct call does not write again when a pending timeout arrives.
    writeTimer_.stop();
    for (List &list : lists_) {
        if (!list.changed) continue;
        // Cleared before writing, so a store made later marks the list for the next write.
        list.changed = false;
        QString error;
        // A failed write is only logged: the list in memory stays current and the next store tries again.
        if (!makeFolder(folder_) || !ProfileCacheFile::write(pathOf(list), list.records, &error))
            Log::line(kLog, QStringLiteral("%1 not written: %2").arg(list.fileName, error));
    }
}
