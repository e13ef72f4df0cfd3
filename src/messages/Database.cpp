#include "messages/Database.h"

#include "messages/DatabaseEnumerator.h"
#include "messages/ValueArchive.h"
#include "platform/Log.h"

#include "messages/QdbmSupport.h"
#include <QFile>
#include <QIODevice>
#include <cstdlib>
#include <cstring>
#include <depot.h>
#include <openssl/evp.h>
#include <sys/stat.h>

// The low-level RC4 calls are deprecated in OpenSSL 3 but are what this file format is defined by.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <openssl/rc4.h>

namespace {

const QString kDb = QStringLiteral("db:");

using qdbmsupport::MallocPtr;
using qdbmsupport::qdbmError;

} // namespace

const QByteArray Database::kVersionKey("_qmdbVersion");

namespace {

// The key is the SHA-1 of the password as big-endian UTF-16 behind a byte-order mark.
QByteArray keyScheduleFor(const QString &password) {
    QByteArray keyText("\xFE\xFF", 2);
    for (const QChar c : password) {
        keyText.append(static_cast<char>(c.unicode() >> 8));
        keyText.append(static_cast<char>(c.unicode() & 0xFF));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    if (!EVP_Digest(keyText.constData(), static_cast<size_t>(keyText.size()), digest, &digestLength,
                    EVP_sha1(), nullptr))
        return QByteArray();
    QByteArray schedule(sizeof(RC4_KEY), Qt::Uninitialized);
    RC4_set_key(reinterpret_cast<RC4_KEY *>(schedule.data()), static_cast<int>(digestLength), digest);
    return schedule;
}

// Every value starts from a fresh copy of the schedule, from the key stream's first byte.
QByteArray runRC4(const QByteArray &schedule, const QByteArray &data) {
    if (schedule.size() != sizeof(RC4_KEY)) return QByteArray();
    RC4_KEY key;
    std::memcpy(&key, schedule.constData(), sizeof key);
    QByteArray out(data.size(), Qt::Uninitialized);
    RC4(&key, static_cast<size_t>(data.size()), reinterpret_cast<const unsigned char *>(data.constData()),
        reinterpret_cast<unsigned char *>(out.data()));
    return out;
}

} // namespace

QByteArray Database::cipherRC4(const QString &password, const QByteArray &data) {
    return runRC4(keyScheduleFor(password), data);
}
#pragma GCC diagnostic pop

QByteArray Database::archive(const QVariant &value) {
    return valuearchive::archive(value);
}

QVariant Database::unarchive(const QByteArray &bytes) {
    return valuearchive::unarchive(bytes);
}

void Database::setPassword(const std::optional<QString> &password) {
    password_ = password;
    keySchedule_ = password ? keyScheduleFor(*password) : QByteArray();
}

std::unique_ptr<Database> Database::open(const QString &path, OpenError *error) {
    const QByteArray name = QFile::encodeName(path);
    // Never wait on another process's lock: a second instance must not hang.
    DEPOT *db = dpopen(name.constData(), DP_OREADER | DP_OWRITER | DP_OCREAT | DP_OLCKNB, -1);
    if (!db) {
        const int code = dpecode;
        if (error)
            *error = code == DP_EBROKEN ? OpenError::Broken
                     : code == DP_ELOCK ? OpenError::Locked
                                        : OpenError::Other;
        Log::line(kDb, QStringLiteral("failed to open %1, %2 (%3)")
                           .arg(path, QString::fromLocal8Bit(dperrmsg(code)), QString::number(code)));
        return nullptr;
    }
    fchmod(dpfdesc(db), S_IRUSR | S_IWUSR);
    if (error) *error = OpenError::None;
    return std::unique_ptr<Database>(new Database(db, path));
}

bool Database::repairFile(const QString &path) {
    return dprepair(QFile::encodeName(path).constData()) != 0;
}

Database::~Database() {
    if (db_ && !dpclose(db_)) Log::line(kDb, qdbmError("failed to close"));
}

QByteArray Database::encode(const QVariant &value) const {
    QByteArray bytes = archive(value);
    if (bytes.isEmpty()) {
        Log::line(kDb, QStringLiteral("setObject archivedDataWithRootObject returned nil!"));
        return QByteArray();
    }
    if (password_) bytes = runRC4(keySchedule_, bytes);
    if (bytes.isEmpty()) Log::line(kDb, QStringLiteral("setObject Cipher_RC4 returned nil!"));
    return bytes;
}

QVariant Database::decode(const QByteArray &bytes) const {
    if (!password_) return valuearchive::unarchive(bytes, &keyCache_);
    const QByteArray clear = runRC4(keySchedule_, bytes);
    if (clear.size() != bytes.size()) return QVariant();
    return valuearchive::unarchive(clear, &keyCache_);
}

QVariant Database::objectForKey(const QString &key) const {
    if (key.isNull()) {
        Log::line(kDb, QStringLiteral("objectForKey called with nil key!"));
        return QVariant();
    }
    const QByteArray k = key.toUtf8();
    int size = 0;
    MallocPtr value(dpget(db_, k.constData(), static_cast<int>(k.size()), 0, -1, &size));
    if (!value) {
        if (k != kVersionKey) Log::line(kDb, qdbmError("get failed"));
        return QVariant();
    }
    return decode(QByteArray(value.get(), size));
}

QVariantList Database::objectsForKeys(const QStringList &keys, const QVariant &notFoundMarker) const {
    QVariantList values;
    for (const QString &key : keys) {
        const QVariant value = objectForKey(key);
        values.append(value.isValid() ? value : notFoundMarker);
    }
    return values;
}

bool Database::setObject(const QVariant &value, const QString &key) {
    if (key.isNull()) Log::line(kDb, QStringLiteral("setObject called with nil key!"));
    if (!value.isValid()) {
        Log::line(kDb, QStringLiteral("setObject called with nil data!"));
        return false;
    }
    if (key.isNull()) return false;
    const QByteArray bytes = encode(value);
    if (bytes.isEmpty()) return false;
    const QByteArray k = key.toUtf8();
    if (!dpput(db_, k.constData(), static_cast<int>(k.size()), bytes.constData(),
               static_cast<int>(bytes.size()), DP_DOVER)) {
        Log::line(kDb, qdbmError("put failed"));
        return false;
    }
    return true;
}

bool Database::removeObjectForKey(const QString &key) {
    if (key.isNull()) {
        Log::line(kDb, QStringLiteral("removeObjectForKey called with nil key!"));
        return false;
    }
    const QByteArray k = key.toUtf8();
    if (!dpout(db_, k.constData(), static_cast<int>(k.size()))) {
        Log::line(kDb, qdbmError("delete failed"));
        return false;
    }
    return true;
}

void Database::removeObjectsForKeys(const QStringList &keys) {
    for (const QString &key : keys)
        removeObjectForKey(key);
}

DatabaseEnumerator Database::keyEnumerator() {
    return DatabaseEnumerator(*this, false);
}

DatabaseEnumerator Database::objectEnumerator() {
    return DatabaseEnumerator(*this, true);
}

QStringList Database::allKeys() {
    QStringList keys;
    DatabaseEnumerator walk = keyEnumerator();
    for (QVariant key = walk.nextObject(); key.isValid(); key = walk.nextObject())
        keys.append(key.toString());
    return keys;
}

QVariantList Database::allValues() {
    QVariantList values;
    DatabaseEnumerator walk = objectEnumerator();
    for (QVariant value = walk.nextObject(); value.isValid(); value = walk.nextObject())
        values.append(value);
    return values;
}

int Database::count() const {
    const int n = dprnum(db_);
    return n < 0 ? 0 : n;
}

quint32 Database::size() const {
    const int n = dpfsiz(db_);
    return n < 0 ? 0 : static_cast<quint32>(n);
}

bool Database::synchronize() {
    if (dpsync(db_)) return true;
    Log::line(kDb, qdbmError("failed to syncronize"));
    return false;
}

bool Database::optimize() {
    if (dpoptimize(db_, -1)) return true;
    Log::line(kDb, QStringLiteral("failed or unable to optimize"));
    return false;
}

bool Database::exportTo(const QString &path) {
    if (dpexportdb(db_, QFile::encodeName(path).constData())) return true;
    Log::line(kDb, QStringLiteral("failed to export"));
    return false;
}

bool Database::importFrom(const QString &path) {
    if (dpimportdb(db_, QFile::encodeName(path).constData())) return true;
    Log::line(kDb, QStringLiteral("failed to import"));
    return false;
}

int Database::version() const {
    const QVariant value = objectForKey(QString::fromLatin1(kVersionKey));
    return value.isValid() ? value.toInt() : 0;
}

bool Database::setVersion(int version) {
    return setObject(version, QString::fromLatin1(kVersionKey));
}
