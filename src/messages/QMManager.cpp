#include "messages/QMManager.h"

#include "foundation/UUID.h"
#include "messages/Database.h"
#include "messages/MessageStoreContext.h"
#include "messages/QuickMessage.h"
#include "platform/Folders.h"
#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {

const QString kLogPrefix = QStringLiteral("[QMManager]");
constexpr int kHeadersVersion = 1;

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

std::unique_ptr<Database> QMManager::openQMDatabase(const QString &folder, const QString &box,
                                                    const QString &type) {
    const QString path = QStringLiteral("%1/%2 %3 v3.qmdb").arg(folder, box, type);
    Database::OpenError error = Database::OpenError::None;
    if (auto db = Database::open(path, &error)) return db;
    // Only a broken file is worth a repair; a lock, permission or disk error must leave it alone.
    if (error != Database::OpenError::Broken) {
        Log::line(kLogPrefix, QStringLiteral("%1 %2 stays closed for this session").arg(box, type));
        return nullptr;
    }
    Log::line(QStringLiteral("Failed to open database.  Attempting repair..."));
    // The damaged file is kept aside untouched and the repair works on a copy of it, so neither a
    // repair that recovers only part nor a fresh start ever loses what was there.
    const QString aside =
        path + QStringLiteral(".broken-%1")
                   .arg(QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz")));
    if (!QFile::rename(path, aside) || !QFile::copy(aside, path)) {
        Log::line(kLogPrefix, QStringLiteral("could not set %1 aside; it stays closed").arg(path));
        return nullptr;
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (Database::repairFile(path)) {
        if (auto db = Database::open(path, &error)) {
            Log::line(QStringLiteral("Repair succeeded, but not all data may have been recovered."));
            return db;
        }
    }
    Log::line(QStringLiteral("Failed to repair database.  Starting from scratch..."));
    QFile::remove(path); // our own copy; the original stays aside
    return Database::open(path);
}

QMManager::QMManager(qint32 userID, const QString &name, const QString &boxName,
                     const MessageStoreContext *context)
    : context_(context) {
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

    headers_.db = openQMDatabase(folder, boxName, QStringLiteral("Headers"));
    text_.db = openQMDatabase(folder, boxName, QStringLiteral("Text"));
    images_.db = openQMDatabase(folder, boxName, QStringLiteral("Images"));
    audio_.db = openQMDatabase(folder, boxName, QStringLiteral("Audio"));
    openHeaders(userID, name);
    loadMessages();
}

QMManager::~QMManager() = default;

void QMManager::openHeaders(qint32 userID, const QString &name) {
    if (!headers_.db) return;
    std::lock_guard guard(headers_.lock);
    Database &db = *headers_.db;
    // The version is read and written before the password is set, so it is never enciphered.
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

void QMManager::loadMessages() {
    if (!headers_.db) return;
    std::lock_guard guard(headers_.lock);
    messages_.reserve(headers_.db->count());
    DatabaseEnumerator walk = headers_.db->objectEnumerator();
    for (QVariant value = walk.nextObject(); value.isValid(); value = walk.nextObject()) {
        if (value.typeId() == QMetaType::QVariantMap) messages_.append(value.toMap());
    }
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

bool QMManager::addMessage(QVariantMap &message, bool scrambling) {
    // Work on a copy: a message that cannot be stored is handed back unchanged, so nothing is lost.
    QVariantMap record = message;
    const QString uuid = uuid::uniqueString();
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
        for (Store *store : written) {
            std::lock_guard guard(store->lock);
            store->db->removeObjectForKey(uuid);
            store->db->synchronize();
        }
        Log::line(kLogPrefix, QStringLiteral("failed to store a message"));
        return false;
    };
    for (const Move &move : moves) {
        if (!record.contains(move.key)) {
            record.insert(move.flag, false);
            continue;
        }
        if (!move.store.db) return rollBack();
        {
            std::lock_guard guard(move.store.lock);
            if (!move.store.db->setObject(record.value(move.key), uuid) || !move.store.db->synchronize())
                return rollBack();
        }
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
    if (!headers_.db) return rollBack();
    {
        std::lock_guard guard(headers_.lock);
        if (!headers_.db->setObject(record, uuid) || !headers_.db->synchronize()) return rollBack();
    }
    message = record;
    messages_.append(record);
    return true;
}

bool QMManager::updateMessage(const QVariantMap &message) {
    const QString uuid = message.value(qmkeys::uuid).toString();
    if (uuid.isEmpty() || !headers_.db) return false;
    {
        std::lock_guard guard(headers_.lock);
        if (!headers_.db->setObject(message, uuid) || !headers_.db->synchronize()) return false;
    }
    for (QVariantMap &entry : messages_) {
        if (entry.value(qmkeys::uuid).toString() == uuid) entry = message;
    }
    return true;
}

bool QMManager::deleteMessage(const QVariantMap &message) {
    const QString uuid = message.value(qmkeys::uuid).toString();
    if (uuid.isEmpty()) {
        Log::line(kLogPrefix, QStringLiteral("failed to get uuid from message"));
        return false;
    }
    bool ok = true;
    auto remove = [&](Store &store) {
        if (!store.db) return;
        std::lock_guard guard(store.lock);
        ok = store.db->removeObjectForKey(uuid) && store.db->synchronize() && ok;
    };
    remove(headers_);
    if (quickmessage::boolValue(message, qmkeys::hasText)) remove(text_);
    if (quickmessage::boolValue(message, qmkeys::hasImage)) remove(images_);
    if (quickmessage::boolValue(message, qmkeys::hasAudio)) remove(audio_);
    messages_.removeIf(
        [&](const QVariantMap &entry) { return entry.value(qmkeys::uuid).toString() == uuid; });
    return ok;
}

namespace {
QVariant fetch(std::unique_ptr<Database> &db, std::mutex &lock, const QVariantMap &message,
               const QString &flag) {
    if (!db || !quickmessage::boolValue(message, flag)) return QVariant();
    std::lock_guard guard(lock);
    return db->objectForKey(message.value(qmkeys::uuid).toString());
}
} // namespace

std::optional<QString> QMManager::getTextForMessage(const QVariantMap &message) {
    const QVariant value = fetch(text_.db, text_.lock, message, qmkeys::hasText);
    if (!value.isValid()) return std::nullopt;
    return value.toString();
}

std::optional<QByteArray> QMManager::getImageForMessage(const QVariantMap &message) {
    const QVariant value = fetch(images_.db, images_.lock, message, qmkeys::hasImage);
    if (!value.isValid()) return std::nullopt;
    return value.toByteArray();
}

std::optional<QByteArray> QMManager::getAudioForMessage(const QVariantMap &message) {
    const QVariant value = fetch(audio_.db, audio_.lock, message, qmkeys::hasAudio);
    if (!value.isValid()) return std::nullopt;
    return value.toByteArray();
}

QMManager::Sizes QMManager::optimize(Store &store) {
    Sizes sizes;
    if (!store.db) return sizes;
    std::lock_guard guard(store.lock);
    sizes.before = store.db->size();
    store.db->optimize();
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
