#include "session/ProfileCacheFile.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QStringList>
#include <QTemporaryFile>
#include <QtEndian>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

namespace {

// "OrvoPC", a 0 byte and the format's version.
constexpr char kTag[] = {'O', 'r', 'v', 'o', 'P', 'C', '\0', '\1'};
constexpr qsizetype kTagBytes = sizeof kTag;
constexpr qsizetype kTagNameBytes = kTagBytes - 1;
constexpr char kMarker[] = {'\xa7', 'P', 'R', 'c'};
constexpr qsizetype kMarkerBytes = sizeof kMarker;
constexpr qsizetype kFrameHeadBytes = kMarkerBytes + 4 + 4; // marker, length, CRC-32C

enum Kind : quint8 { Flag = 1, Integer = 2, Text = 3, Date = 4, Bytes = 5, TextList = 6 };

// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78), on the processor's own instruction where it
// has one; the table serves everywhere else and gives the same values.
quint32 crc32cByTable(const uchar *p, qsizetype n) {
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 crc = 0xFFFFFFFFu;
    while (n-- > 0)
        crc = table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

#if defined(__x86_64__)
__attribute__((target("sse4.2"))) quint32 crc32cByInstruction(const uchar *p, qsizetype n) {
    quint64 crc = 0xFFFFFFFFu;
    for (; n >= 8; p += 8, n -= 8) {
        quint64 word;
        std::memcpy(&word, p, 8);
        crc = __builtin_ia32_crc32di(crc, word);
    }
    quint32 rest = quint32(crc);
    while (n-- > 0)
        rest = __builtin_ia32_crc32qi(rest, *p++);
    return ~rest;
}
#endif

// ---------------------------------------------------------------------------------------------
// Writing

void putU32(QByteArray &out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

void putI64(QByteArray &out, qint64 value) {
    char bytes[8];
    qToBigEndian(value, bytes);
    out.append(bytes, 8);
}

void putBlob(QByteArray &out, QByteArrayView bytes) {
    putU32(out, quint32(bytes.size()));
    out.append(bytes.data(), bytes.size());
}

std::optional<qint32> asInteger(const QVariant &value) {
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::UShort:
        return value.toInt();
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong: {
        bool ok = false;
        const qlonglong wide = value.toLongLong(&ok);
        if (!ok || wide < std::numeric_limits<qint32>::min() || wide > std::numeric_limits<qint32>::max())
            return std::nullopt;
        return qint32(wide);
    }
    default:
        return std::nullopt;
    }
}

std::optional<QStringList> asTextList(const QVariant &value) {
    if (value.typeId() == QMetaType::QStringList) return value.toStringList();
    if (value.typeId() != QMetaType::QVariantList) return std::nullopt;
    QStringList texts;
    for (const QVariant &item : value.toList()) {
        if (item.typeId() != QMetaType::QString) return std::nullopt;
        texts << item.toString();
    }
    return texts;
}

// Appends the field, or nothing when its value is of no kind the file keeps.
void putField(QByteArray &out, const QString &key, const QVariant &value) {
    const QByteArray name = key.toUtf8();
    if (name.size() > 255) return;
    const auto head = [&](Kind kind) {
        out.append(char(kind));
        out.append(char(name.size()));
        out.append(name);
    };
    if (value.typeId() == QMetaType::Bool) {
        head(Flag);
        out.append(char(value.toBool() ? 1 : 0));
    } else if (const auto integer = asInteger(value)) {
        head(Integer);
        putU32(out, quint32(*integer));
    } else if (value.typeId() == QMetaType::QString) {
        head(Text);
        putBlob(out, value.toString().toUtf8());
    } else if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime date = value.toDateTime();
        if (!date.isValid()) return;
        head(Date);
        putI64(out, date.toMSecsSinceEpoch());
    } else if (value.typeId() == QMetaType::QByteArray) {
        head(Bytes);
        putBlob(out, value.toByteArray());
    } else if (const auto texts = asTextList(value)) {
        head(TextList);
        putU32(out, quint32(texts->size()));
        for (const QString &text : *texts)
            putBlob(out, text.toUtf8());
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

// Reads from a stretch of bytes; any read past its end fails and leaves the reader failed.
class Reader {
public:
    explicit Reader(QByteArrayView bytes)
        : bytes_(bytes) {}
    bool ok() const { return ok_; }
    bool atEnd() const { return pos_ >= bytes_.size(); }
    qsizetype left() const { return bytes_.size() - pos_; }

    QByteArrayView take(qsizetype n) {
        if (!ok_ || n < 0 || n > left()) {
            ok_ = false;
            return {};
        }
        const QByteArrayView piece = bytes_.sliced(pos_, n);
        pos_ += n;
        return piece;
    }
    quint8 u8() {
        const QByteArrayView b = take(1);
        return ok_ ? quint8(b[0]) : 0;
    }
    quint32 u32() {
        const QByteArrayView b = take(4);
        return ok_ ? qFromBigEndian<quint32>(b.data()) : 0;
    }
    qint64 i64() {
        const QByteArrayView b = take(8);
        return ok_ ? qFromBigEndian<qint64>(b.data()) : 0;
    }
    QByteArrayView blob() { return take(qsizetype(u32())); }

private:
    QByteArrayView bytes_;
    qsizetype pos_ = 0;
    bool ok_ = true;
};

std::optional<QVariant> readValue(Reader &in, quint8 kind) {
    switch (kind) {
    case Flag: {
        const quint8 flag = in.u8();
        if (flag > 1) return std::nullopt;
        return QVariant(flag == 1);
    }
    case Integer:
        return QVariant(qint32(in.u32()));
    case Text:
        return QVariant(QString::fromUtf8(in.blob()));
    case Date:
        return QVariant(QDateTime::fromMSecsSinceEpoch(in.i64(), Qt::UTC));
    case Bytes:
        return QVariant(in.blob().toByteArray());
    case TextList: {
        const quint32 count = in.u32();
        // Each entry needs its own length field; a count the bytes cannot hold is damage.
        if (count > quint32(in.left() / 4)) return std::nullopt;
        QStringList texts;
        for (quint32 i = 0; i < count && in.ok(); ++i)
            texts << QString::fromUtf8(in.blob());
        return QVariant(texts);
    }
    default:
        return std::nullopt;
    }
}

std::optional<QVariantMap> readRecord(QByteArrayView payload) {
    Reader in(payload);
    QVariantMap record;
    while (!in.atEnd()) {
        const quint8 kind = in.u8();
        const QByteArrayView name = in.take(in.u8());
        std::optional<QVariant> value = readValue(in, kind);
        if (!in.ok() || !value) return std::nullopt;
        record.insert(QString::fromUtf8(name), *value);
    }
    return record;
}

// The record framed at pos, with the frame's end; nothing when no whole, intact frame starts there.
std::optional<QVariantMap> readFrame(QByteArrayView bytes, qsizetype pos, qsizetype *end) {
    if (bytes.size() - pos < kFrameHeadBytes) return std::nullopt;
    if (bytes.sliced(pos, kMarkerBytes) != QByteArrayView(kMarker, kMarkerBytes)) return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(bytes.data() + pos + kMarkerBytes);
    const quint32 crc = qFromBigEndian<quint32>(bytes.data() + pos + kMarkerBytes + 4);
    const qsizetype start = pos + kFrameHeadBytes;
    if (qint64(length) > bytes.size() - start) return std::nullopt;
    const QByteArrayView payload = bytes.sliced(start, length);
    if (ProfileCacheFile::checksum(payload) != crc) return std::nullopt;
    *end = start + length;
    return readRecord(payload);
}

// The fields of a record, into payload (emptied first; it keeps its capacity for the next record).
void putRecord(QByteArray &payload, const QVariantMap &record) {
    payload.resize(0);
    for (auto it = record.constBegin(); it != record.constEnd(); ++it)
        putField(payload, it.key(), it.value());
}

// Frames go to the device one by one, so no copy of the whole list is made.
bool writeRecords(QIODevice &out, const QList<QVariantMap> &records) {
    if (out.write(kTag, kTagBytes) != kTagBytes) return false;
    QByteArray head;
    QByteArray payload;
    for (const QVariantMap &record : records) {
        putRecord(payload, record);
        head.resize(0);
        head.append(kMarker, kMarkerBytes);
        putU32(head, quint32(payload.size()));
        putU32(head, ProfileCacheFile::checksum(payload));
        if (out.write(head) != head.size() || out.write(payload) != payload.size()) return false;
    }
    return true;
}

} // namespace

quint32 ProfileCacheFile::checksum(QByteArrayView bytes) {
    const auto *p = reinterpret_cast<const uchar *>(bytes.data());
#if defined(__x86_64__)
    static const bool hasInstruction = __builtin_cpu_supports("sse4.2");
    if (hasInstruction) return crc32cByInstruction(p, bytes.size());
#endif
    return crc32cByTable(p, bytes.size());
}

QByteArray ProfileCacheFile::encode(const QList<QVariantMap> &records) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    writeRecords(buffer, records);
    return bytes;
}

qint64 ProfileCacheFile::frameBytes(const QVariantMap &record) {
    QByteArray payload;
    putRecord(payload, record);
    return kFrameHeadBytes + payload.size();
}

ProfileCacheFile::Contents ProfileCacheFile::decode(QByteArrayView bytes) {
    Contents contents;
    if (bytes.isEmpty()) return contents;
    qsizetype pos = 0;
    bool inDamage = false; // a damaged stretch counts once, however long it is
    const QByteArrayView tagName(kTag, kTagNameBytes);
    if (bytes.startsWith(tagName) && bytes.size() >= kTagBytes) {
        if (bytes[kTagNameBytes] != kTag[kTagNameBytes]) {
            contents.error = QStringLiteral("written in format %1, not %2")
                                 .arg(int(quint8(bytes[kTagNameBytes])))
                                 .arg(int(quint8(kTag[kTagNameBytes])));
            return contents;
        }
        pos = kTagBytes;
    } else {
        // A damaged tag: the records behind it may still be whole.
        ++contents.dropped;
        inDamage = true;
    }
    while (pos < bytes.size()) {
        qsizetype end = 0;
        if (std::optional<QVariantMap> record = readFrame(bytes, pos, &end)) {
            contents.records.append(std::move(*record));
            pos = end;
            inDamage = false;
            continue;
        }
        if (!inDamage) ++contents.dropped;
        inDamage = true;
        const qsizetype next = bytes.indexOf(QByteArrayView(kMarker, kMarkerBytes), pos + 1);
        if (next < 0) break;
        pos = next;
    }
    if (contents.records.isEmpty() && contents.dropped > 0)
        contents.error = QStringLiteral("holds no readable records");
    return contents;
}

ProfileCacheFile::Contents ProfileCacheFile::read(const QString &path) {
    QFile file(path);
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) return {{}, 0, file.errorString()};
    if (file.size() > kMaxFileBytes)
        return {{}, 0, QStringLiteral("larger than %1 bytes").arg(kMaxFileBytes)};
    // As much as the file holds: asking for the cap would set aside that much before reading a byte.
    const qint64 size = file.size();
    const QByteArray bytes = file.read(size);
    if (bytes.size() != size)
        return {{}, 0, QStringLiteral("read %1 of its %2 bytes").arg(bytes.size()).arg(size)};
    return decode(bytes);
}

bool ProfileCacheFile::write(const QString &path, const QList<QVariantMap> &records, QString *error) {
    // Made readable by its owner only, beside the file it replaces.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open() || !writeRecords(file, records) || !file.flush()) {
        if (error) *error = file.errorString();
        return false;
    }
    // Moved into place in one step, so a reader, or the next run after a crash, finds the old list or the
    // new one, never a part. It is not forced to the disk: a cache may lose its last write to a power cut,
    // and the reader drops whatever that tore.
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        if (error) *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    file.setAutoRemove(false);
    return true;
}
