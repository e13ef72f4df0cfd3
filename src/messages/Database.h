#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "messages/DatabaseEnumerator.h"
#include "messages/QdbmSupport.h"
#include "messages/ValueArchive.h"
#include <depot.h>

// A persistent map from text keys to archived values in one QDBM Depot file. With a password,
// every value is enciphered with RC4 keyed by the SHA-1 of the password. That cipher keeps casual
// readers out and is what older files and peers use; it is obfuscation, not protection.
// No lock of its own: one thread at a time.
class Database {
public:
    // Why an open failed: the file is broken (worth a repair) or something else (a lock held by
    // another process, permissions, a full disk) that a repair must not touch.
    enum class OpenError { None, Broken, Locked, Other };

    // Opens the file for reading and writing, creating it 0600 when missing. Never waits for a
    // lock another process holds. A file whose layout QDBM could not read in bounded time is refused as
    // broken, and a compaction cut short is settled first. Logs and gives null on failure.
    static std::unique_ptr<Database> open(const QString &path, OpenError *error = nullptr);
    // What a salvage kept of a damaged file.
    struct Salvage {
        bool written = false; // the new file stands complete
        int kept = 0;         // records kept, the version record not counted
        int lost = 0;         // records (or stretches of damage between records) that could not be kept
        bool keptVersion = false;
        QList<int> keptUnder; // of the kept records, how many read under each of the passwords given
    };
    // Whether a record's deciphered value is one its file holds; by default, whether it is an archive.
    using ValueCheck = std::function<bool(QByteArrayView key, QByteArrayView value)>;
    // Writes every record of the damaged file `from` whose value deciphers under one of the passwords
    // (none: not enciphered) into a value that passes the check, into a new store file at `to`. The
    // records are found as they lie in the file; no number of its header is trusted, and every size is
    // checked against the file before it is used.
    static Salvage salvage(const QString &from, const QString &to,
                           const QList<std::optional<QString>> &passwords, const ValueCheck &isValue = {});
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // The stored value, or an invalid QVariant (absent, undecipherable or not an archive).
    QVariant objectForKey(const QString &key) const;
    QVariantList objectsForKeys(const QStringList &keys, const QVariant &notFoundMarker) const;
    bool setObject(const QVariant &value, const QString &key);
    // Whether a record is stored under the key.
    bool contains(const QString &key) const;
    bool removeObjectForKey(const QString &key);
    void removeObjectsForKeys(const QStringList &keys);

    DatabaseEnumerator keyEnumerator();
    DatabaseEnumerator objectEnumerator();
    QStringList allKeys();
    QVariantList allValues();

    // Whether the file is broken beyond use: QDBM gave up on it after meeting a broken record (every
    // call fails from then on), or a walk or read here found sizes the file cannot hold.
    bool isFatal() const;
    void markBroken() const { broken_ = true; }
    void clearBroken() const { broken_ = false; }
    // Whether the file opened is still the one at the path (false when it was removed or replaced).
    bool isStillAtPath() const;

    int count() const;    // records, the version record included; 0 on error
    quint64 size() const; // file size in bytes; 0 on error
    bool synchronize();
    // Compacts the file into a new one that takes its place; the store's path holds a whole file at
    // every moment. A stop, looked at before each record, ends it with the old file kept as it was.
    bool optimize(const std::atomic<bool> *stop = nullptr);
    bool exportTo(const QString &path);
    bool importFrom(const QString &path);

    // The reserved format-version record; 0 when absent.
    int version() const;
    bool setVersion(int version);

    const std::optional<QString> &password() const { return password_; }
    void setPassword(const std::optional<QString> &password);

    DEPOT *db() const { return db_; }
    // The record keys read from this file so far, for a reader of its records (one thread at a time).
    valuearchive::KeyCache &keyCache() const { return keyCache_; }
    QString path() const { return path_; }

    // The value cipher (RC4 is symmetric: the same call enciphers and deciphers).
    static QByteArray cipherRC4(const QString &password, const QByteArray &data);
    // The byte form of a stored value.
    static QByteArray archive(const QVariant &value);
    static QVariant unarchive(const QByteArray &bytes); // invalid when the bytes are no archive

    static const QByteArray kVersionKey; // "_qmdbVersion"

private:
    // What a compaction cut short left beside the file at path (open on store, -1 when absent): its copy
    // takes the store's place when the store lost what the copy holds (true), else it is removed.
    static bool settleCompaction(const QString &path, int store);
    bool compact(const std::atomic<bool> *stop);
    // Copies every record into the file; false when stopped or when it met other than the file counts.
    bool copyRecords(DEPOT *to, const std::atomic<bool> *stop) const;
    Database(DEPOT *db, QString path)
        : db_(db)
        , path_(std::move(path)) {}
    // A record's value as QDBM hands it out, or null (absent or unreadable).
    qdbmsupport::MallocPtr read(const char *key, int keySize, int *valueSize) const;
    QByteArray encode(const QVariant &value) const;
    // Deciphers the value QDBM handed out where it lies, then reads the archive from it.
    QVariant decode(char *bytes, int size) const;
    // Deciphers a value where it lies; false when it cannot be deciphered.
    bool decipher(char *bytes, int size) const;
    // Reads the archive from deciphered bytes, sharing this file's record keys between values.
    QVariant unarchiveValue(QByteArrayView bytes) const;
    friend class DatabaseEnumerator;

    DEPOT *db_ = nullptr;
    QString path_;
    std::optional<QString> password_;
    QByteArray keySchedule_; // the password's RC4 key schedule, made once per password
    mutable valuearchive::KeyCache keyCache_;
    mutable bool broken_ = false;
};
