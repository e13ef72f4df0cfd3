#include "messages/Database.h"

#include "messages/DatabaseEnumerator.h"
#include "messages/DepotCheck.h"
#include "messages/DepotSalvage.h"
#include "messages/ValueArchive.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"

#include "messages/QdbmSupport.h"
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <depot.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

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

// Deciphers (or enciphers) size bytes where they lie, from a fresh copy of the schedule.
bool runRC4InPlace(const QByteArray &schedule, char *bytes, int size) {
    if (schedule.size() != sizeof(RC4_KEY) || size < 0) return false;
    RC4_KEY key;
    std::memcpy(&key, schedule.constData(), sizeof key);
    RC4(&key, static_cast<size_t>(size), reinterpret_cast<const unsigned char *>(bytes),
        reinterpret_cast<unsigned char *>(bytes));
    return true;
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

namespace {

// Where a compaction writes the new file before it takes the store's place: QDBM's own name for it, so
// a copy that QDBM's compaction (which earlier versions of the program used) left behind is found too.
QString compactionPath(const QString &path) {
    return path + QStringLiteral(".dptmp");
}

// QDBM's bucket count for a compacted file: four buckets a record, never fewer than half its default.
constexpr int kDefaultBuckets = 8191;
int compactedBuckets(int records) {
    return std::max(records * 4 + 1, kDefaultBuckets / 2);
}

// Writes the folder's list of names to the disk, so a file renamed into it stays there after a crash.
void syncFolderOf(const QString &path) {
    const int folder =
        ::open(QFile::encodeName(QFileInfo(path).path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    ::fsync(folder);
    ::close(folder);
}

// A write lock on a store file, as QDBM takes one, held while the file is looked at before QDBM opens it.
class ProbeLock {
public:
    explicit ProbeLock(const QString &path)
        : fd_(::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC)) {
        if (fd_ < 0) return; // no file yet, or none this process may write: QDBM's open says why
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        held_ = ::fcntl(fd_, F_SETLK, &lock) == 0;
    }
    ~ProbeLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    ProbeLock(const ProbeLock &) = delete;
    ProbeLock &operator=(const ProbeLock &) = delete;
    bool heldElsewhere() const { return fd_ >= 0 && !held_; }
    int descriptor() const { return fd_; }

private:
    int fd_;
    bool held_ = false;
};

} // namespace

bool Database::settleCompaction(const QString &path, int store) {
    const QString copy = compactionPath(path);
    if (!QFileInfo(copy).isFile()) return false;
    // A compaction of this program leaves the store whole until its copy is renamed over it. QDBM's own
    // empties the store once its copy is written and synchronised, then copies it back: a store found
    // empty or damaged beside a sound copy is one cut short there, and the copy holds every record.
    const DepotCheck::State state = store >= 0 ? DepotCheck::check(store).state : DepotCheck::State::Absent;
    const bool storeLost = state == DepotCheck::State::Absent || state == DepotCheck::State::Damaged;
    if (storeLost && DepotCheck::check(copy).state == DepotCheck::State::Sound &&
        ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) == 0) {
        syncFolderOf(path);
        Log::line(
            kDb,
            QStringLiteral("%1 was cut short while compacted; its whole copy takes its place").arg(path));
        return true;
    }
    QFile::remove(copy);
    Log::line(kDb, QStringLiteral("removed the copy a compaction of %1 left behind").arg(path));
    return false;
}

std::unique_ptr<Database> Database::open(const QString &path, OpenError *error) {
    const QByteArray name = QFile::encodeName(path);
    {
        // Only while no other process has the file open: one that writes it must neither have its file
        // judged in the middle of a change nor the copy of its compaction taken away.
        const ProbeLock probe(path);
        // QDBM trusts every offset and size in the file: a damaged one can send it round for good. (A
        // copy that took the store's place was found sound.)
        if (!probe.heldElsewhere() && !settleCompaction(path, probe.descriptor())) {
            const DepotCheck::Result check = DepotCheck::check(probe.descriptor());
            if (check.state == DepotCheck::State::Damaged) {
                if (error) *error = OpenError::Broken;
                Log::line(kDb, QStringLiteral("failed to open %1, %2").arg(path, check.fault));
                return nullptr;
            }
        }
    }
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
    FileSystem::makePrivate(dpfdesc(db));
    if (error) *error = OpenError::None;
    return std::unique_ptr<Database>(new Database(db, path));
}

// QDBM's own repair trusts the damaged file: it sizes the new file's buckets by the record count in the
// header and allocates each record by the sizes in its header, so one broken number asks for gigabytes or
// loses the records after it. The salvage reads the records as they lie and keeps each whose value reads.
Database::Salvage Database::salvage(const QString &from, const QString &to,
                                    const QList<std::optional<QString>> &passwords,
                                    const ValueCheck &isValue) {
    QList<std::optional<QByteArray>> schedules;
    for (const std::optional<QString> &password : passwords)
        schedules.append(password ? std::optional(keyScheduleFor(*password)) : std::nullopt);
    const auto isOne = [&](QByteArrayView key, QByteArrayView plain) {
        return isValue ? isValue(key, plain) : valuearchive::unarchive(plain).isValid();
    };
    const auto read = [&](QByteArrayView key, QByteArrayView value) -> std::optional<int> {
        for (qsizetype i = 0; i < schedules.size(); ++i) {
            const std::optional<QByteArray> &schedule = schedules.at(i);
            if (schedule ? isOne(key, runRC4(*schedule, value.toByteArray())) : isOne(key, value))
                return int(i);
        }
        return std::nullopt;
    };
    const DepotSalvage::Outcome outcome = DepotSalvage::salvage(from, to, read);
    Salvage result;
    result.written = outcome.written;
    result.lost = outcome.damaged;
    for (const QByteArray &key : outcome.unreadable)
        result.lost += key != kVersionKey;
    result.keptUnder.fill(0, passwords.size());
    for (const DepotSalvage::Kept &kept : outcome.kept) {
        if (kept.key == kVersionKey) {
            result.keptVersion = true;
            continue;
        }
        ++result.kept;
        ++result.keptUnder[kept.reading];
    }
    Log::line(
        kDb,
        QStringLiteral("repaired %1: %2 records kept, %3 lost").arg(from).arg(result.kept).arg(result.lost));
    return result;
}

bool Database::isFatal() const {
    return broken_ || dpfatalerror(db_) != 0;
}

bool Database::isStillAtPath() const {
    return FileSystem::isFileAt(dpfdesc(db_), path_);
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

bool Database::decipher(char *bytes, int size) const {
    if (size < 0) return false;
    return !password_ || runRC4InPlace(keySchedule_, bytes, size);
}

QVariant Database::unarchiveValue(QByteArrayView bytes) const {
    return valuearchive::unarchive(bytes, &keyCache_);
}

QVariant Database::decode(char *bytes, int size) const {
    if (!decipher(bytes, size)) return QVariant();
    return unarchiveValue(QByteArrayView(bytes, size));
}

QVariant Database::objectForKey(const QString &key) const {
    if (key.isNull()) {
        Log::line(kDb, QStringLiteral("objectForKey called with nil key!"));
        return QVariant();
    }
    const QByteArray k = key.toUtf8();
    int size = 0;
    MallocPtr value = read(k.constData(), static_cast<int>(k.size()), &size);
    if (!value) {
        if (k != kVersionKey) Log::line(kDb, qdbmError("get failed"));
        return QVariant();
    }
    return decode(value.get(), size);
}

qdbmsupport::MallocPtr Database::read(const char *key, int keySize, int *valueSize) const {
    // QDBM allocates the size a record's header gives before it reads the value: no value is larger
    // than the file, so no more is asked for (a broken size then fails on reading instead).
    return MallocPtr(dpget(db_, key, keySize, 0, std::max(dpfsiz(db_), 0), valueSize));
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

bool Database::contains(const QString &key) const {
    const QByteArray k = key.toUtf8();
    return !key.isNull() && dpvsiz(db_, k.constData(), static_cast<int>(k.size())) >= 0;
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

quint64 Database::size() const {
    const int n = dpfsiz(db_);
    return n < 0 ? 0 : static_cast<quint64>(n);
}

bool Database::synchronize() {
    if (dpsync(db_)) return true;
    Log::line(kDb, qdbmError("failed to syncronize"));
    return false;
}

bool Database::optimize(const std::atomic<bool> *stop) {
    if (compact(stop)) return true;
    if (stop && stop->load())
        Log::line(kDb, QStringLiteral("compaction of %1 stopped").arg(path_));
    else
        Log::line(kDb, QStringLiteral("failed or unable to optimize"));
    return false;
}

// QDBM's own compaction empties the file and copies it back from its copy, so a crash in between loses
// records. This one writes the copy beside the store, private from its first byte, and renames it over
// the store once it is whole and on the disk: the store's name always holds a whole file.
bool Database::compact(const std::atomic<bool> *stop) {
    const QByteArray copyName = QFile::encodeName(compactionPath(path_));
    ::unlink(copyName.constData());
    const int made = ::open(copyName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (made < 0) return false;
    ::close(made);
    DEPOT *copy = dpopen(copyName.constData(), DP_OWRITER | DP_OTRUNC | DP_OLCKNB, compactedBuckets(count()));
    if (!copy) {
        ::unlink(copyName.constData());
        return false;
    }
    const bool whole = dpsetflags(copy, dpgetflags(db_)) && copyRecords(copy, stop) && dpsync(copy) &&
                       ::rename(copyName.constData(), QFile::encodeName(path_).constData()) == 0;
    if (!whole) {
        dpclose(copy);
        ::unlink(copyName.constData());
        return false;
    }
    syncFolderOf(path_);
    // The old file has left the folder; its handle goes with it.
    if (!dpclose(db_)) Log::line(kDb, qdbmError("failed to close"));
    db_ = copy;
    broken_ = false;
    return true;
}

bool Database::copyRecords(DEPOT *to, const std::atomic<bool> *stop) const {
    if (!dpiterinit(db_)) return false;
    const int records = dprnum(db_);
    int copied = 0;
    while (!(stop && stop->load())) {
        int keySize = 0;
        MallocPtr key(dpiternext(db_, &keySize));
        if (!key) return dpecode == DP_ENOITEM && copied == records;
        int valueSize = 0;
        const MallocPtr value = read(key.get(), keySize, &valueSize);
        if (!value || !dpput(to, key.get(), keySize, value.get(), valueSize, DP_DKEEP)) return false;
        // A walk that meets more records than the file counts is not one to keep.
        if (++copied > records) return false;
    }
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
