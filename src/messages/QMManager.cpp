#include "messages/QMManager.h"

#include "foundation/UUID.h"
#include "messages/Database.h"
#include "messages/MessageStoreContext.h"
#include "messages/QuickMessage.h"
#include "messages/QuickMessageNotifications.h"
#include "platform/Folders.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString kLogPrefix = QStringLiteral("[QMManager]");
constexpr int kHeadersVersion = 1;
const QString kHeadersType = QStringLiteral("Headers");
// The passwords a headers file's values may be enciphered under, in this order: none (the version
// record), the login name (a versioned file), the user ID (the earlier format).
constexpr int kUnderLoginName = 1;

QString dataFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Orvo VideoChat");
}

} // namespace

bool QMManager::isUsableFolderName(const QString &loginName) {
    return !loginName.isEmpty() && loginName != QStringLiteral(".") && loginName != QStringLiteral("..") &&
           !loginName.contains(QLatin1Char('/')) && !loginName.contains(QChar(0));
}

QString QMManager::userFolder(const QString &loginName) {
    if (!isUsableFolderName(loginName)) return QString();
    return dataFolder() + QLatin1Char('/') + loginName;
}

QString QMManager::quickMessagesFolder(const QString &loginName) {
    const QString user = userFolder(loginName);
    return user.isNull() ? QString() : user + QStringLiteral("/Quick Messages");
}

QString QMManager::storePath(const QString &folder, const QString &box, const QString &type) {
    return QStringLiteral("%1/%2 %3 v3.qmdb").arg(folder, box, type);
}

std::unique_ptr<Database> QMManager::openQMDatabase(const QString &folder, const QString &box,
                                                    const QString &type) {
    Store store;
    store.path = storePath(folder, box, type);
    store.type = type;
    store.passwords = {std::nullopt};
    std::optional<StoreRepair> repaired;
    return openStoreFile(store, repaired);
}

std::unique_ptr<Database> QMManager::openStoreFile(const Store &store, std::optional<StoreRepair> &repaired) {
    Database::OpenError error = Database::OpenError::None;
    if (auto db = Database::open(store.path, &error)) return db;
    // Only a broken file is worth a repair; a lock, permission or disk error must leave it alone.
    if (error != Database::OpenError::Broken) {
        Log::line(kLogPrefix, QStringLiteral("%1 stays closed for now").arg(store.path));
        return nullptr;
    }
    return repairStoreFile(store, repaired);
}

// A name beside the store that nothing holds yet: a file repaired twice within one millisecond (a
// repair that finds a broken record right after one at opening) must not find its first copy in the way.
QString QMManager::freeAsidePath(const QString &path) {
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString aside = path + QStringLiteral(".broken-") + stamp;
        if (attempt > 0) aside += QStringLiteral("-%1").arg(attempt);
        if (!QFileInfo::exists(aside)) return aside;
    }
    return QString();
}

std::unique_ptr<Database> QMManager::repairStoreFile(const Store &store,
                                                     std::optional<StoreRepair> &repaired) {
    Log::line(QStringLiteral("Failed to open database.  Attempting repair..."));
    // The damaged file is kept aside untouched and the repair writes a new file in its place, so
    // neither a repair that recovers only part nor a fresh start ever loses what was there.
    const QString &path = store.path;
    const QString aside = freeAsidePath(path);
    if (aside.isEmpty() || !QFile::rename(path, aside)) {
        Log::line(kLogPrefix, QStringLiteral("could not set %1 aside; it stays closed").arg(path));
        return nullptr;
    }
    StoreRepair report;
    report.type = store.type;
    report.asidePath = aside;
    const Database::Salvage salvage = Database::salvage(aside, path, store.passwords, store.isValue);
    std::unique_ptr<Database> db = salvage.written ? Database::open(path) : nullptr;
    if (db) {
        Log::line(QStringLiteral("Repair succeeded, but not all data may have been recovered."));
        report.kept = salvage.kept;
        report.lost = salvage.lost;
        // Headers read under the login name belong to a versioned file, whose version record may have
        // been the damage: without it the box would take them for the earlier format's.
        if (store.type == kHeadersType && !salvage.keptVersion &&
            salvage.keptUnder.value(kUnderLoginName) > 0) {
            db->setVersion(kHeadersVersion);
            db->synchronize();
        }
    } else {
        Log::line(QStringLiteral("Failed to repair database.  Starting from scratch..."));
        QFile::remove(path); // our own file; the original stays aside
        db = Database::open(path);
        report.lost = std::max(1, salvage.lost);
    }
    repaired = report;
    return db;
}

std::unique_ptr<Database> QMManager::open(const Store &store) {
    std::optional<StoreRepair> repaired;
    std::unique_ptr<Database> db = openStoreFile(store, repaired);
    keepRepair(std::move(repaired));
    return db;
}

void QMManager::keepRepair(std::optional<StoreRepair> repaired) {
    if (!repaired) return;
    repaired->box = boxName_;
    repairs_.append(*repaired);
    if (opened_)
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kMessageStoreRepairedNotification));
}

QList<StoreRepair> QMManager::takeRepairs() {
    QList<StoreRepair> taken;
    taken.swap(repairs_);
    return taken;
}

bool QMManager::recover(Store &store) {
    if (!store.db || !store.db->isFatal()) return false;
    Log::line(kLogPrefix, QStringLiteral("%1 holds a broken record; repairing it").arg(store.path));
    const std::optional<QString> password = store.db->password();
    store.db.reset();
    std::optional<StoreRepair> repaired;
    store.db = repairStoreFile(store, repaired);
    keepRepair(std::move(repaired));
    if (!store.db) return false;
    store.db->setPassword(password);
    return true;
}

bool QMManager::reopenIfMissing(Store &store) {
    if (store.path.isEmpty() || closed_) return false;
    if (store.db && store.db->isStillAtPath()) return true;
    // Someone removed the file (or it could not be opened before): an absent file is not a broken
    // one, so a new one takes its place rather than every message with this part being refused.
    Log::line(kLogPrefix, QStringLiteral("%1 is missing; making it again").arg(store.path));
    store.db.reset();
    store.db = open(store);
    return store.db != nullptr;
}

template <typename Operation> bool QMManager::withStore(Store &store, Operation operation) {
    std::lock_guard guard(store.lock);
    if (!store.db) return false;
    if (operation(*store.db)) return true;
    // QDBM refuses every call once it met a broken record: repair the file and try once more.
    return recover(store) && operation(*store.db);
}

QMManager::QMManager(qint32 userID, const QString &name, const QString &boxName,
                     const MessageStoreContext *context)
    : context_(context)
    , boxName_(boxName) {
    const QString folder = quickMessagesFolder(name);
    if (folder.isNull()) {
        Log::line(kLogPrefix, QStringLiteral("refusing login name %1 as a folder name").arg(name));
        return;
    }
    QString path = dataFolder();
    QDir().mkpath(path);
    Folders::make(path, false);
    Folders::make(userFolder(name), true);
    Folders::make(folder, true);

    struct {
        Store &store;
        QString type;
    } const files[] = {{headers_, kHeadersType},
                       {text_, QStringLiteral("Text")},
                       {images_, QStringLiteral("Images")},
                       {audio_, QStringLiteral("Audio")}};
    for (const auto &file : files) {
        file.store.path = storePath(folder, boxName, file.type);
        file.store.type = file.type;
        file.store.passwords = {std::nullopt};
    }
    headers_.passwords = {std::nullopt, name, QString::number(userID)};
    // A repair keeps the version record and the records that are headers.
    headers_.isValue = [](QByteArrayView key, QByteArrayView value) {
        if (key == Database::kVersionKey) return Database::unarchive(value.toByteArray()).isValid();
        return QMHeader::fromArchive(value).has_value();
    };
    for (const auto &file : files)
        file.store.db = open(file.store);
    // A list read short (a record skipped, or fewer met than the file counts) sends the file to a
    // repair, and the list is read again from what the repair kept.
    if (headers_.db) {
        openHeaders(userID, name);
        if (!loadMessages()) {
            messages_.clear();
            bool repaired = false;
            {
                std::lock_guard guard(headers_.lock);
                repaired = recover(headers_);
            }
            if (repaired) {
                openHeaders(userID, name);
                // What the repair kept and still does not read (values under another password) stays
                // in the file; it is not repaired again at every change.
                if (!loadMessages()) headers_.db->clearBroken();
            }
        }
    }
    opened_ = true;
}

QMManager::~QMManager() = default;

void QMManager::close() {
    closed_ = true;
    for (Store *store : {&headers_, &text_, &images_, &audio_}) {
        std::lock_guard guard(store->lock);
        store->db.reset();
    }
}

void QMManager::openHeaders(qint32 userID, const QString &name) {
    std::lock_guard guard(headers_.lock);
    Database &db = *headers_.db;
    // The version is read and written before the password is set, so it is never enciphered.
    db.setPassword(std::nullopt);
    if (db.version() >= kHeadersVersion) {
        db.setPassword(name);
    } else if (db.count() > 0) {
        db.setPassword(QString::number(userID)); // a store of the earlier format
    } else {
        db.setVersion(kHeadersVersion);
        db.synchronize();
        db.setPassword(name);
    }
}

bool QMManager::loadMessages() {
    std::lock_guard guard(headers_.lock);
    return readRecords(*headers_.db, pool_, messages_);
}

bool QMManager::readRecords(Database &headers, QMRecordPool &pool, QList<QMRecord> &records) {
    // No room is made ahead by the record count: it is read from the file, which may be damaged.
    DatabaseEnumerator walk = headers.objectEnumerator();
    valuearchive::KeyCache &keys = headers.keyCache();
    // Each header goes straight from the deciphered bytes into its record, made in the box's pool.
    while (walk.nextValue([&](QByteArrayView bytes) {
        std::optional<QMHeader> header = QMHeader::fromArchive(bytes, &keys, &pool);
        if (!header) return false;
        records.append(pool.make(std::move(*header)));
        return true;
    })) {
    }
    return walk.isComplete() && !headers.isFatal();
}

std::optional<int> QMManager::scrambleLevelFor(const QVariantMap &message) const {
    if (!context_ || !context_->scrambleQMs()) return std::nullopt;
    if (quickmessage::intValue(message, qmkeys::messageType) == quickmessage::System) return std::nullopt;
    if (context_->dontScramblePals() && context_->isPal(message.value(qmkeys::userID).toLongLong()))
        return std::nullopt;
    const int level = context_->scrambleLevel();
    if (level >= -9 && level <= 9) return 5;
    return level / 10;
}

bool QMManager::holdsMessage(const QString &uuid) {
    std::lock_guard guard(headers_.lock);
    return headers_.db && headers_.db->contains(uuid);
}

QMRecord QMManager::addMessage(QVariantMap &message, bool scrambling, const QString &givenUuid) {
    // Work on a copy: a message that cannot be stored is handed back unchanged, so nothing is lost.
    QVariantMap record = message;
    const QString uuid = givenUuid.isEmpty() ? uuid::uniqueString() : givenUuid;
    record.insert(qmkeys::uuid, uuid);

    struct Move {
        const QString &key;
        const QString &flag;
        Store &store;
    };
    const Move moves[] = {{qmkeys::body, qmkeys::hasText, text_},
                          {qmkeys::jpegImage, qmkeys::hasImage, images_},
                          {qmkeys::gsmAudio, qmkeys::hasAudio, audio_}};
    QList<Store *> written;
    auto rollBack = [&] {
        for (Store *store : written)
            withStore(*store, [&](Database &db) { return db.removeObjectForKey(uuid) && db.synchronize(); });
        Log::line(kLogPrefix, QStringLiteral("failed to store a message"));
        return QMRecord();
    };
    for (const Move &move : moves) {
        if (!record.contains(move.key)) {
            record.insert(move.flag, false);
            continue;
        }
        {
            std::lock_guard guard(move.store.lock);
            reopenIfMissing(move.store);
        }
        const QVariant part = record.value(move.key);
        if (!withStore(move.store,
                       [&](Database &db) { return db.setObject(part, uuid) && db.synchronize(); }))
            return rollBack();
        written.append(&move.store);
        record.remove(move.key);
        record.insert(move.flag, true);
    }
    record.insert(qmkeys::hasRead, false);
    record.insert(qmkeys::hasReplied, false);
    if (!record.contains(qmkeys::date)) {
        record.insert(qmkeys::date, context_ ? context_->date() : QDateTime::currentDateTime());
    }
    if (scrambling) {
        if (const auto level = scrambleLevelFor(record)) record.insert(qmkeys::scrambleLevel, *level);
    }
    if (!withStore(headers_, [&](Database &db) { return db.setObject(record, uuid) && db.synchronize(); }))
        return rollBack();
    message = record;
    QMRecord stored = pool_.make(QMHeader::fromMap(record));
    messages_.append(stored);
    return stored;
}

bool QMManager::updateMessage(const QMRecord &message) {
    if (!message) return false;
    const QMHeader header = *message;
    const QString uuid = header.uuid();
    if (uuid.isEmpty()) return false;
    const QVariantMap record = header.toMap();
    if (!withStore(headers_, [&](Database &db) { return db.setObject(record, uuid) && db.synchronize(); }))
        return false;
    for (const QMRecord &entry : std::as_const(messages_)) {
        if (entry != message && entry->hasUuid(uuid)) *entry = header;
    }
    return true;
}

bool QMManager::deleteMessage(const QMHeader &message) {
    const QString uuid = message.uuid();
    if (uuid.isEmpty()) {
        Log::line(kLogPrefix, QStringLiteral("failed to get uuid from message"));
        return false;
    }
    bool ok = true;
    auto remove = [&](Store &store) {
        if (!store.db) return;
        ok =
            withStore(store, [&](Database &db) { return db.removeObjectForKey(uuid) && db.synchronize(); }) &&
            ok;
    };
    remove(headers_);
    if (message.hasText()) remove(text_);
    if (message.hasImage()) remove(images_);
    if (message.hasAudio()) remove(audio_);
    messages_.removeIf([&](const QMRecord &entry) { return entry->hasUuid(uuid); });
    return ok;
}

QVariant QMManager::fetch(Store &store, const QString &uuid) {
    QVariant value;
    withStore(store, [&](Database &db) {
        value = db.objectForKey(uuid);
        return value.isValid() || !db.isFatal();
    });
    return value;
}

std::optional<QString> QMManager::getTextForMessage(const QMHeader &message) {
    if (!message.hasText()) return std::nullopt;
    const QVariant value = fetch(text_, message.uuid());
    if (!value.isValid()) return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> QMManager::getImageForMessage(const QMHeader &message) {
    if (!message.hasImage()) return std::nullopt;
    const QVariant value = fetch(images_, message.uuid());
    if (!value.isValid()) return std::nullopt;
    return value.toByteArray();
}

std::optional<QByteArray> QMManager::getAudioForMessage(const QMHeader &message) {
    if (!message.hasAudio()) return std::nullopt;
    const QVariant value = fetch(audio_, message.uuid());
    if (!value.isValid()) return std::nullopt;
    return value.toByteArray();
}

QMManager::Sizes QMManager::optimize(Store &store) {
    Sizes sizes;
    // Under the lock: a repair on the main thread may replace the file meanwhile.
    std::lock_guard guard(store.lock);
    if (!store.db) return sizes;
    sizes.before = store.db->size();
    store.db->optimize(&closed_);
    sizes.after = store.db->size();
    return sizes;
}

QMManager::Sizes QMManager::optimizeHeaders() {
    return optimize(headers_);
}
QMManager::Sizes QMManager::optimizeText() {
    return optimize(text_);
}
QMManager::Sizes QMManager::optimizeImages() {
    return optimize(images_);
}
QMManager::Sizes QMManager::optimizeAudio() {
    return optimize(audio_);
}
