/*
 * Writes QVariant values as a tagged little-endian byte form behind a four-byte marker, and reads
 * that form back. archive walks the value recursively through put, which appends one tag byte and
 * then its payload. unarchive checks the marker and lets a Reader walk the rest. Reading fails on
 * any short length, unknown tag, nesting past kMaxDepth or trailing byte. unarchiveRecord reads a
 * top-level map entry by entry and hands dates and texts on unconverted. A caller's KeyCache, when
 * given, carries key strings and their field numbers from one read to the next.
 */
#include "messages/ValueArchive.h"

#include <QDataStream>
#include <QDateTime>
#include <QFont>
#include <QIODevice>
#include <QList>
#include <QPair>
#include <QtEndian>
#include <cstring>
#include <limits>

namespace valuearchive {

namespace {

// Marks our archives so that noise (a value read under the wrong password) is never taken for one.
constexpr char kMagic[4] = {'O', 'R', 'V', 'A'};
// Both put and Reader::value refuse values nested deeper than this, counting the top value as
// depth 0. Recursion stays bounded whatever the bytes claim, so a list nested 33 levels deep fails
// to archive and fails to read.
constexpr int kMaxDepth = 32;

// These byte values are the stored format: renumbering or reusing one makes existing archives fail
// or read as something else. Zero is no tag, so a zero byte where a tag belongs fails the read.
enum Tag : quint8 {
    False = 1,
    True = 2,
    Int32 = 3,
    Int64 = 4,
    Double = 5,
    String = 6,
    Bytes = 7,
    DateTime = 8,
    List = 9,
    Map = 10,
    UInt32 = 11,
    UInt64 = 12,
    Streamed = 13, // a colour, as QDataStream writes a QVariant
    Font = 14,
};

// Qt's stream readers size their containers by the counts they read, so stored bytes go through
// QDataStream only for a type whose reader takes a fixed number of bytes.
constexpr quint32 kStreamedType = QMetaType::QColor;

// Writes the value's bytes lowest first on any host: qint32 1 becomes 01 00 00 00.
template <class T> void putNumber(QByteArray &out, T value) {
    const T le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&le), sizeof le);
}

// A text is a 32-bit count of UTF-16 code units, then the units at two bytes each; "héllo" is the
// count 5, then 10 bytes. On a little-endian host the QString buffer already has that layout and
// is copied in one append.
void putString(QByteArray &out, const QString &text) {
    putNumber<quint32>(out, quint32(text.size()));
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        out.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    } else {
        for (const QChar c : text)
            putNumber<quint16>(out, c.unicode());
    }
}

// Returns false for a type with no case here, including an invalid QVariant, and for nesting past
// kMaxDepth; out then holds a partial write that archive discards. Long and ULong widen to 64 bits
// and Float widens to double, so they read back as qint64, quint64 and double, and a QStringList
// reads back as a QVariantList.
bool put(QByteArray &out, const QVariant &value, int depth) {
    if (depth > kMaxDepth) return false;
    switch (value.typeId()) {
    case QMetaType::Bool:
        out.append(char(value.toBool() ? True : False));
        return true;
    case QMetaType::Int:
        out.append(char(Int32));
        putNumber<qint32>(out, value.toInt());
        return true;
    case QMetaType::LongLong:
    case QMetaType::Long:
        out.append(char(Int64));
        putNumber<qint64>(out, value.toLongLong());
        return true;
    case QMetaType::UInt:
        out.append(char(UInt32));
        putNumber<quint32>(out, value.toUInt());
        return true;
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        out.append(char(UInt64));
        putNumber<quint64>(out, value.toULongLong());
        return true;
    case QMetaType::Double:
    case QMetaType::Float: {
        out.append(char(Double));
        const double d = value.toDouble();
        quint64 bits = 0;
        // The IEEE bit pattern is copied as it is, so NaN payloads and negative zero round-trip
        // exactly.
        std::memcpy(&bits, &d, sizeof bits);
        putNumber<quint64>(out, bits);
        return true;
    }
    case QMetaType::QString:
        out.append(char(String));
        putString(out, value.toString());
        return true;
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        out.append(char(Bytes));
        putNumber<quint32>(out, quint32(bytes.size()));
        out.append(bytes);
        return true;
    }
    case QMetaType::QDateTime: {
        const QDateTime date = value.toDateTime();
        out.append(char(DateTime));
        // Only milliseconds since the epoch are kept, so the time spec and zone are lost and a
        // read date comes back in local time. An invalid date is written as the kInvalid sentinel.
        putNumber<qint64>(out, date.isValid() ? date.toMSecsSinceEpoch() : ArchivedDate::kInvalid);
        return true;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        const QVariantList list = value.toList();
        out.append(char(List));
        putNumber<quint32>(out, quint32(list.size()));
        for (const QVariant &entry : list)
            if (!put(out, entry, depth + 1)) return false;
        return true;
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        out.append(char(Map));
        putNumber<quint32>(out, quint32(map.size()));
        // QVariantMap iterates in key order, so archived maps list their keys sorted; the Map
        // reader relies on that when it appends each key at the end.
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            putString(out, it.key());
            if (!put(out, it.value(), depth + 1)) return false;
        }
        return true;
    }
    case QMetaType::QFont:
        out.append(char(Font));
        // The font is kept as its QFont::toString description and rebuilt with fromString when
        // read.
        putString(out, value.value<QFont>().toString());
        return true;
    // The stream version is pinned so the bytes do not change with the Qt in use. A QVariant
    // stream begins with its type id in big-endian, and the reader checks that id before streaming
    // anything.
    case kStreamedType: {
        QByteArray streamed;
        QDataStream stream(&streamed, QIODevice::WriteOnly);
        stream.setVersion(QDataStream::Qt_6_0);
        stream << value;
        if (stream.status() != QDataStream::Ok) return false;
        out.append(char(Streamed));
        putNumber<quint32>(out, quint32(streamed.size()));
        out.append(streamed);
        return true;
    }
    default:
        return false;
    }
}

// A cursor over the archive bytes. Each read checks the bytes left before it moves p_, and failed_
// stays set once any value fails.
class Reader {
public:
    Reader(QByteArrayView bytes, KeyCache *cache)
        : p_(bytes.data())
        , end_(bytes.data() + bytes.size())
        , cache_(cache) {}
    bool atEnd() const { return p_ == end_; }

    // Returns an invalid QVariant and sets failed_ on any failure, so callers test failed() rather
    // than the result. False and True carry no payload beyond the tag.
    QVariant value(int depth) {
        quint8 tag = 0;
        if (depth > kMaxDepth || !number(tag)) return fail();
        switch (tag) {
        case False:
            return false;
        case True:
            return true;
        case Int32:
            return typed<qint32>();
        case Int64:
            return typed<qint64>();
        case UInt32:
            return typed<quint32>();
        case UInt64:
            return typed<quint64>();
        case Double: {
            quint64 bits = 0;
            if (!number(bits)) return fail();
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            return d;
        }
        case String: {
            QString text;
            if (!string(text)) return fail();
            return text;
        }
        case Bytes: {
            QByteArrayView bytes;
            if (!block(bytes)) return fail();
            return bytes.toByteArray();
        }
        case DateTime: {
            qint64 ms = 0;
            if (!number(ms)) return fail();
            return ArchivedDate{ms}.toDateTime();
        }
        case List: {
            quint32 count = 0;
            // Each entry takes at least one byte, so a count above the bytes left cannot be real.
            // Rejecting it before reserve stops a count like 0xFFFFFFFF with 10 bytes left from
            // reserving a huge list.
            if (!number(count) || count > remaining()) return fail();
            QVariantList list;
            list.reserve(count);
            for (quint32 i = 0; i < count; ++i) {
                QVariant entry = value(depth + 1);
                // One bad entry drops the whole list; failed_ is already set, so the failure
                // reaches the top.
                if (failed_) return QVariant();
                list.append(std::move(entry));
            }
            return list;
        }
        case Map: {
            quint32 count = 0;
            // The same bound as for lists: each entry needs at least its key's length prefix.
            if (!number(count) || count > remaining()) return fail();
            QVariantMap map;
            for (quint32 i = 0; i < count; ++i) {
                QString key;
                if (!mapKey(key)) return fail();
                QVariant entry = value(depth + 1);
                if (failed_) return QVariant();
                // Archives list a record's keys in order: each goes at the end, found without a search.
                map.insert(map.cend(), key, entry);
            }
            return map;
        }
        case Font: {
            QString description;
            QFont font;
            // A description that QFont cannot parse fails the whole read instead of giving a
            // default font.
            if (!string(description) || !font.fromString(description)) return fail();
            return font;
        }
        case Streamed: {
            QByteArrayView bytes;
            // The block must start with QColor's type id in big-endian. No other type's stream
            // reader, some of which size containers by counts they read, ever runs on stored
            // bytes.
            if (!block(bytes) || bytes.size() < 4 || qFromBigEndian<quint32>(bytes.data()) != kStreamedType)
                return fail();
            QDataStream stream(bytes.toByteArray());
            stream.setVersion(QDataStream::Qt_6_0);
            QVariant streamed;
            stream >> streamed;
            // The stream must use exactly the block: a short read or bytes left over fail the
            // value.
            if (stream.status() != QDataStream::Ok || !stream.atEnd() || !streamed.isValid()) return fail();
            return streamed;
        }
        default:
            return fail();
        }
    }
    bool failed() const { return failed_; }

    // A record read entry by entry (see unarchiveRecord); dates are handed on as archived.
    bool record(const std::function<int(const QString &)> &fieldOf,
                const std::function<void(RecordEntry &&)> &entry) {
        // The top value must carry the Map tag. Date and String entries are recognised by peeking
        // at their tag byte and are passed on unconverted, the text pointing into the bytes, which
        // must outlive any use of those entries. Other entries go through value at depth 1, so
        // nesting limits count from the record.
        quint8 tag = 0;
        quint32 count = 0;
        if (!number(tag) || tag != Map || !number(count) || count > remaining()) return false;
        for (quint32 i = 0; i < count; ++i) {
            QString key;
            int field = -1;
            // Every entry value needs at least its tag byte after the key.
            if (!mapKey(key, &field, &fieldOf) || remaining() < 1) return false;
            if (quint8(*p_) == DateTime) {
                ++p_;
                ArchivedDate date;
                if (!number(date.msecs)) return false;
                entry({field, key, RecordEntry::Form::Date, QVariant(), date, {}});
                continue;
            }
            if (quint8(*p_) == String) {
                ++p_;
                quint32 units = 0;
                // The product is taken in 64 bits: a count of 0x80000000 units gives 2^32 bytes,
                // which a 32-bit product would wrap to 0 and pass.
                if (!number(units) || quint64(units) * 2 > remaining()) return false;
                const ArchivedText text{QByteArrayView(p_, qsizetype(units) * 2)};
                p_ += size_t(units) * 2;
                entry({field, key, RecordEntry::Form::Text, QVariant(), ArchivedDate(), text});
                continue;
            }
            QVariant value = this->value(1);
            if (failed_) return false;
            entry({field, key, RecordEntry::Form::Value, std::move(value), ArchivedDate(), {}});
        }
        return true;
    }

private:
    // Widened to 64 bits so that length checks such as units * 2 compare without overflow.
    quint64 remaining() const { return quint64(end_ - p_); }
    QVariant fail() {
        failed_ = true;
        return QVariant();
    }
    // On short input returns false without moving p_ or setting failed_; the caller decides
    // whether that fails the read.
    template <class T> bool number(T &out) {
        if (remaining() < sizeof(T)) return false;
        out = qFromLittleEndian<T>(p_);
        p_ += sizeof(T);
        return true;
    }
    template <class T> QVariant typed() {
        T n{};
        if (!number(n)) return fail();
        return QVariant::fromValue(n);
    }
    // The view points into the archive bytes; Bytes values copy it, Streamed values stream from a
    // copy.
    bool block(QByteArrayView &out) {
        quint32 size = 0;
        if (!number(size) || size > remaining()) return false;
        out = QByteArrayView(p_, size);
        p_ += size;
        return true;
    }
    bool string(QString &out) {
        quint32 units = 0;
        if (!number(units) || quint64(units) * 2 > remaining()) return false;
        out = ArchivedText{QByteArrayView(p_, qsizetype(units) * 2)}.toString();
        p_ += size_t(units) * 2;
        return true;
    }

    // Records repeat the same few keys: share one string per key instead of allocating each time.
    // With fieldOf, field is the number it gives the key, asked once per cached key.
    bool mapKey(QString &out, int *field = nullptr,
                const std::function<int(const QString &)> *fieldOf = nullptr) {
        // The length is peeked without moving p_, so a cache miss can still read the key through
        // string.
        quint32 units = 0;
        if (remaining() < sizeof units) return false;
        units = qFromLittleEndian<quint32>(p_);
        const quint64 size = sizeof units + quint64(units) * 2;
        if (size > remaining()) return false;
        const QByteArrayView raw(p_, qsizetype(size));
        // Keys are compared on their raw bytes, length prefix included, in a linear search over at
        // most kMaxKeys entries. On a hit fieldOf runs only if this key has no number yet, which
        // covers keys first cached by unarchive without a fieldOf.
        if (cache_) {
            for (KeyCache::Key &key : cache_->keys) {
                if (key.bytes == raw) {
                    out = key.text;
                    p_ += size;
                    if (field && fieldOf) {
                        if (key.field < 0) key.field = (*fieldOf)(key.text);
                        *field = key.field;
                    }
                    return true;
                }
            }
        }
        if (!string(out)) return false;
        const int number = field && fieldOf ? (*fieldOf)(out) : -1;
        if (field) *field = number;
        // Once kMaxKeys keys are cached, later new keys are read fresh each time. The raw bytes
        // are copied because the view points into the caller's buffer.
        if (cache_ && cache_->keys.size() < KeyCache::kMaxKeys)
            cache_->keys.append({raw.toByteArray(), out, number});
        return true;
    }

    const char *p_;
    const char *end_;
    bool failed_ = false;
    KeyCache *cache_;
};

} // namespace

// out must hold size() characters; an empty view returns before its data pointer is used. On a
// big-endian host each unit is swapped as it is copied.
void ArchivedText::copyTo(QChar *out) const {
    if (units.isEmpty()) return;
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        std::memcpy(out, units.data(), size_t(size()) * 2);
    } else {
        for (qsizetype i = 0; i < size(); ++i)
            out[i] = QChar(qFromLittleEndian<quint16>(units.data() + 2 * i));
    }
}

// The string is allocated without filling and then written once by copyTo.
QString ArchivedText::toString() const {
    QString text(size(), Qt::Uninitialized);
    copyTo(text.data());
    return text;
}

// Dates and texts are converted only here, so a reader that never asks for the value pays neither
// the time-zone lookup nor the copy.
QVariant RecordEntry::toValue() const {
    switch (form) {
    case Form::Date:
        return date.toDateTime();
    case Form::Text:
        return text.toString();
    case Form::Value:
        break;
    }
    return value;
}

// An empty result always means the value could not be archived: any archive holds at least the
// marker and one tag byte.
QByteArray archive(const QVariant &value) {
    QByteArray out(kMagic, sizeof kMagic);
    if (!put(out, value, 0)) return QByteArray();
    return out;
}

// A result is given only when the marker matches and exactly one value uses every byte after it.
// Since put archives no invalid QVariant, an invalid result always means the bytes were no
// archive.
QVariant unarchive(QByteArrayView bytes, KeyCache *cache) {
    if (bytes.size() < qsizetype(sizeof kMagic) || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return QVariant();
    Reader reader(bytes.sliced(sizeof kMagic), cache);
    QVariant value = reader.value(0);
    if (reader.failed() || !reader.atEnd()) return QVariant();
    return value;
}

// On false, entry may already have been called for earlier entries; the caller must drop them.
bool unarchiveRecord(QByteArrayView bytes, KeyCache *cache,
                     const std::function<int(const QString &)> &fieldOf,
                     const std::function<void(RecordEntry &&)> &entry) {
    if (bytes.size() < qsizetype(sizeof kMagic) || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    Reader reader(bytes.sliced(sizeof kMagic), cache);
    return reader.record(fieldOf, entry) && !reader.failed() && reader.atEnd();
}

} // namespace valuearchive
