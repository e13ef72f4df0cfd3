#include "messages/DepotSalvage.h"

#include "messages/QdbmSupport.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <depot.h>

namespace {

// The file's layout: a header, the bucket array, then the records, each a header of seven ints followed by
// its key, its value and padding. Records lie one after another up to the end of the file.
constexpr qint64 kHeaderSize = 48;
constexpr int kRecordHeaderInts = 7;
constexpr qint64 kRecordHeaderSize = kRecordHeaderInts * qint64(sizeof(qint32));
enum RecordField { Flags, Hash, KeySize, ValueSize, PaddingSize };
constexpr qint32 kRecordDeleted = 1;
// Keys of the stores are uuids and the version key; a longer key is no record of theirs.
constexpr qint64 kLongestKey = 1024;

// QDBM's second hash of a key, kept in each record's header: a key that matches it marks a real record.
qint32 keyHash(const uchar *key, qint64 size) {
    quint32 hash = 19780211;
    for (qint64 i = size - 1; i >= 0; --i)
        hash = hash * 37 + key[i];
    return qint32((hash * 43321879u) & 0x7fffffffu);
}

struct Record {
    qint64 at = 0;
    qint32 flags = 0;
    qint64 keySize = 0;
    qint64 valueSize = 0;
    qint64 padding = 0;
    qint64 valueStart() const { return at + kRecordHeaderSize + keySize; }
    qint64 valueEnd() const { return valueStart() + valueSize; }
    qint64 end() const { return valueEnd() + padding; } // as the header says: may lie past the file
};

// The records of a mapped file, found by their own headers.
class RecordScan {
public:
    RecordScan(const uchar *bytes, qint64 size)
        : bytes_(bytes)
        , size_(size) {}

    qint64 size() const { return size_; }
    QByteArrayView view(qint64 from, qint64 length) const {
        return QByteArrayView(reinterpret_cast<const char *>(bytes_ + from), length);
    }

    // The record whose header lies at the offset: its key lies in the file and matches the hash beside it.
    // Its value and padding sizes are only known not to be negative.
    std::optional<Record> recordAt(qint64 at) const {
        if (at < kHeaderSize || at + kRecordHeaderSize > size_) return std::nullopt;
        Record record;
        record.at = at;
        record.keySize = intAt(at + KeySize * 4);
        if (record.keySize < 1 || record.keySize > kLongestKey || record.valueStart() > size_)
            return std::nullopt;
        record.valueSize = intAt(at + ValueSize * 4);
        record.padding = intAt(at + PaddingSize * 4);
        if (record.valueSize < 0 || record.padding < 0) return std::nullopt;
        if (intAt(at + Hash * 4) != keyHash(bytes_ + at + kRecordHeaderSize, record.keySize))
            return std::nullopt;
        record.flags = intAt(at + Flags * 4);
        return record;
    }

    // The first offset from this one where a record lies, or the end of the file.
    qint64 nextRecord(qint64 from) const {
        for (qint64 at = std::max(from, kHeaderSize); at + kRecordHeaderSize <= size_; ++at) {
            if (recordAt(at)) return at;
        }
        return size_;
    }

    // Whether any byte between the offsets is not zero.
    bool holdsData(qint64 from, qint64 to) const {
        to = std::min(to, size_);
        for (qint64 at = from; at < to; ++at) {
            if (bytes_[at]) return true;
        }
        return false;
    }

    // The ints before the first record that cannot be bucket entries (none, or the offset of a record).
    int nonBucketInts(qint64 to) const {
        int count = 0;
        for (qint64 at = kHeaderSize; at + 4 <= to; at += 4) {
            const qint32 entry = intAt(at);
            if (entry != 0 && !recordAt(entry)) ++count;
        }
        return count;
    }

private:
    qint32 intAt(qint64 offset) const {
        qint32 value = 0;
        std::memcpy(&value, bytes_ + offset, sizeof value);
        return value;
    }

    const uchar *bytes_;
    qint64 size_;
};

// Where the walk goes on after a record whose value was dealt with: where its header says it ends when a
// record (or the end of the file) lies there; else at the next record found from scanFrom. Bytes between
// where the record should have ended and the next record found are a damaged record.
qint64 followOn(const RecordScan &scan, const Record &record, qint64 scanFrom, int &damaged) {
    const qint64 claimed = record.end();
    if (claimed == scan.size() || (claimed < scan.size() && scan.recordAt(claimed))) return claimed;
    const qint64 next = scan.nextRecord(scanFrom);
    // A next record inside the claimed padding means the padding size was the damage; nothing is lost.
    if (claimed < next && scan.holdsData(claimed, next)) ++damaged;
    return next;
}

} // namespace

DepotSalvage::Outcome DepotSalvage::salvage(const QString &from, const QString &to, const Reader &read) {
    Outcome outcome;
    QFile file(from);
    if (!file.open(QIODevice::ReadOnly)) return outcome;
    const qint64 size = file.size();
    const uchar *bytes = size > 0 ? file.map(0, size) : nullptr;
    if (size > 0 && !bytes) return outcome;

    DEPOT *fresh = dpopen(QFile::encodeName(to).constData(), DP_OWRITER | DP_OCREAT | DP_OTRUNC, -1);
    if (!fresh) {
        Log::line(QStringLiteral("db:"), qdbmsupport::qdbmError("failed to create a file to repair into"));
        return outcome;
    }
    FileSystem::makePrivate(dpfdesc(fresh));

    const RecordScan scan(bytes, size);
    qint64 offset = scan.nextRecord(kHeaderSize);
    // Before the first record lies the bucket array. A record whose header is damaged there shows as more
    // ints that are no bucket entries than a record's header has; one damaged entry does not.
    if (scan.nonBucketInts(offset) >= kRecordHeaderInts) ++outcome.damaged;
    while (offset < size) {
        const Record record = *scan.recordAt(offset);
        if (record.flags & kRecordDeleted) {
            offset = followOn(scan, record, record.valueStart(), outcome.damaged);
            continue;
        }
        const QByteArrayView key = scan.view(record.at + kRecordHeaderSize, record.keySize);
        QByteArrayView value;
        std::optional<int> reading;
        if (record.valueEnd() <= size) {
            value = scan.view(record.valueStart(), record.valueSize);
            reading = read(key, value);
        }
        if (reading) {
            offset = followOn(scan, record, record.valueEnd(), outcome.damaged);
        } else {
            // The value's size (or the value) is damaged: the value ends where the next record begins,
            // before or after the padding the header gives.
            offset = scan.nextRecord(record.valueStart());
            for (const qint64 end : {offset - record.padding, offset}) {
                if (end < record.valueStart()) continue;
                value = scan.view(record.valueStart(), end - record.valueStart());
                reading = read(key, value);
                if (reading) break;
            }
            if (!reading) {
                outcome.unreadable.append(key.toByteArray());
                continue;
            }
        }
        if (dpput(fresh, key.data(), int(key.size()), value.data(), int(value.size()), DP_DKEEP))
            outcome.kept.append({key.toByteArray(), *reading});
        else if (dpecode != DP_EKEEP) // a second record of a key already kept is no loss
            outcome.unreadable.append(key.toByteArray());
    }
    const bool synced = dpsync(fresh) != 0;
    const bool closed = dpclose(fresh) != 0;
    outcome.written = synced && closed;
    return outcome;
}
