#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>
#include <limits>

// The byte form of a stored value: a small tagged binary form, little-endian, that round-trips
// texts, numbers, booleans, dates, byte strings, fonts (as their description) and nested records and
// lists directly, and colours through QDataStream. Other types are not archived. Reading checks every
// length against the bytes at hand, so noise or a foreign value reads as nothing.
namespace valuearchive {

// Record keys already read, shared by later values so each key text is allocated once. Each key also
// keeps the number a record reader gave it (see unarchiveRecord), so a key is looked up only once.
struct KeyCache {
    static constexpr qsizetype kMaxKeys = 64;
    struct Key {
        QByteArray bytes;
        QString text;
        int field = -1;
    };
    QList<Key> keys;
};

// A date as archived: milliseconds since the epoch, or none for an invalid date. Making a local-time
// QDateTime consults the time zone, so a record reader hands this on for its reader to convert when the
// date is needed.
struct ArchivedDate {
    static constexpr qint64 kInvalid = std::numeric_limits<qint64>::min();
    qint64 msecs = kInvalid;
    bool isValid() const { return msecs != kInvalid; }
    QDateTime toDateTime() const { return isValid() ? QDateTime::fromMSecsSinceEpoch(msecs) : QDateTime(); }
};

QByteArray archive(const QVariant &value); // empty when the value cannot be archived
// Invalid when the bytes are no archive. A cache must not be shared between threads.
QVariant unarchive(QByteArrayView bytes, KeyCache *cache = nullptr);

// A text as archived: its UTF-16 code units, little-endian, where the archive holds them. A record
// reader hands texts on in this form so that its reader can keep several in one allocation.
struct ArchivedText {
    QByteArrayView units; // an even number of bytes
    qsizetype size() const { return units.size() / 2; }
    void copyTo(QChar *out) const; // size() characters
    QString toString() const;
};

// Reads an archived record (a map) entry by entry, without building the map. fieldOf numbers a key
// the first time it is met (-1 for none); entry is then called with that number, the key and either
// the value or, for a date or a text, its archived form (the value is then invalid). The archived
// forms point into the bytes read. False when the bytes are no archived record; entries already
// handed on are then to be dropped.
struct RecordEntry {
    enum class Form : quint8 { Value, Date, Text };
    int field;
    const QString &key;
    Form form = Form::Value;
    QVariant value;
    ArchivedDate date;
    ArchivedText text;
    // The entry's value whatever its form.
    QVariant toValue() const;
};
bool unarchiveRecord(QByteArrayView bytes, KeyCache *cache,
                     const std::function<int(const QString &)> &fieldOf,
                     const std::function<void(RecordEntry &&)> &entry);

} // namespace valuearchive
