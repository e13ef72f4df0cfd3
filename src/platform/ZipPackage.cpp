/*
 * Reads and writes ZIP archives held entirely in memory. read finds the end record near the tail,
 * walks the central directory, follows each entry to its local header, and inflates or copies the
 * data, checking sizes and CRC-32; any inconsistency rejects the whole archive. write lays out
 * each entry's local header and data in order while building the central directory alongside, then
 * appends the directory and the end record. Only stored and deflated entries on a single disk are
 * handled.
 */
#include "platform/ZipPackage.h"

#include <QDateTime>
#include <QtEndian>
#include <algorithm>
#include <zlib.h>

namespace {

constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kEndSignature = 0x06054b50;
constexpr qsizetype kLocalHeaderSize = 30;
constexpr qsizetype kCentralHeaderSize = 46;
constexpr qsizetype kEndSize = 22;
constexpr quint16 kVersion = 20; // 2.0: deflate
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
// General-purpose flag bit 11 marks names as UTF-8.
constexpr quint16 kUTF8Names = 1 << 11;

// Little-endian fields at an offset, answered only when they lie inside the bytes.
struct Reader {
    const QByteArray &bytes;
    bool fits(qsizetype offset, qsizetype size) const {
        // Written as size <= bytes.size() - offset so the check cannot overflow when a field read
        // from the archive is huge.
        return offset >= 0 && size >= 0 && offset <= bytes.size() && size <= bytes.size() - offset;
    }
    // u16 and u32 read without bounds checks, so each call site must already know the field lies
    // inside the bytes.
    quint16 u16(qsizetype offset) const { return qFromLittleEndian<quint16>(bytes.constData() + offset); }
    quint32 u32(qsizetype offset) const { return qFromLittleEndian<quint32>(bytes.constData() + offset); }
};

quint32 crcOf(const QByteArray &data) {
    // crc32 with a null buffer gives the initial value, and then the whole array is folded in with
    // one call.
    return quint32(
        crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
}

std::optional<QByteArray> inflateRaw(const char *data, qsizetype size, qsizetype expected) {
    // The expected size comes from the directory and is capped by kMaxBytes, so a small entry
    // cannot claim a huge output buffer.
    if (expected > ZipPackage::kMaxBytes) return std::nullopt;
    QByteArray out(expected, Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits select raw deflate with no zlib header, which is how ZIP stores
    // compressed data.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    stream.avail_in = uInt(size);
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(expected);
    const int status = inflate(&stream, Z_FINISH);
    // The entry is accepted only when the stream ends and fills exactly the declared size; more
    // output stops at the full buffer without Z_STREAM_END, and less fails the count.
    const bool whole = status == Z_STREAM_END && stream.total_out == uLong(expected);
    inflateEnd(&stream);
    if (!whole) return std::nullopt;
    return out;
}

QByteArray deflateRaw(const QByteArray &data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    // deflateBound gives room for the whole output, so the single Z_FINISH call below can
    // complete.
    QByteArray out(qsizetype(deflateBound(&stream, uLong(data.size()))), Qt::Uninitialized);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    stream.avail_in = uInt(data.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = uInt(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.truncate(qsizetype(stream.total_out));
    deflateEnd(&stream);
    // An empty result means failure, and write then stores the entry uncompressed.
    return status == Z_STREAM_END ? out : QByteArray();
}

void put16(QByteArray &out, quint16 value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

void put32(QByteArray &out, quint32 value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

// The MS-DOS time and date of a moment.
std::pair<quint16, quint16> dosTime(const QDateTime &when) {
    const QDate d = when.date();
    const QTime t = when.time();
    // The year field counts from 1980, so earlier years are raised to it; the hour sits in bits 11
    // and up, the minute in bits 5 to 10, and seconds are halved into bits 0 to 4, so 45 seconds
    // stores as 22.
    const int year = std::max(d.year(), 1980);
    return {quint16((t.hour() << 11) | (t.minute() << 5) | (t.second() / 2)),
            quint16(((year - 1980) << 9) | (d.month() << 5) | d.day())};
}

std::optional<qsizetype> endRecord(const Reader &in) {
    // The record is last, after a comment of at most 65535 bytes.
    const qsizetype last = in.bytes.size() - kEndSize;
    // Scans back from the last possible start over at most 65535 more bytes, accepting a signature
    // only where its comment length reaches exactly to the end, so a signature inside a comment is
    // not taken for the record.
    for (qsizetype at = last; at >= 0 && at >= last - 0xFFFF; --at)
        if (in.u32(at) == kEndSignature && at + kEndSize + in.u16(at + 20) == in.bytes.size()) return at;
    return std::nullopt;
}

} // namespace

std::optional<QList<ZipPackage::Entry>> ZipPackage::read(const QByteArray &package) {
    const Reader in{package};
    if (package.size() < kEndSize || package.size() > kMaxBytes) return std::nullopt;
    const std::optional<qsizetype> end = endRecord(in);
    if (!end || in.u16(*end + 4) != 0 || in.u16(*end + 6) != 0) return std::nullopt; // one disk only
    const qsizetype directorySize = in.u32(*end + 12);
    qsizetype at = in.u32(*end + 16);
    // The directory must lie wholly inside the bytes and end before the end record.
    if (!in.fits(at, directorySize) || at + directorySize > *end) return std::nullopt;
    const qsizetype directoryEnd = at + directorySize;
    QList<Entry> entries;
    while (at < directoryEnd) {
        if (!in.fits(at, kCentralHeaderSize) || in.u32(at) != kCentralSignature) return std::nullopt;
        const quint16 flags = in.u16(at + 8);
        const quint16 method = in.u16(at + 10);
        const quint32 crc = in.u32(at + 16);
        const qsizetype packed = in.u32(at + 20);
        const qsizetype size = in.u32(at + 24);
        const qsizetype nameLength = in.u16(at + 28);
        // skip covers the name, extra field and comment that follow the fixed header.
        const qsizetype skip = nameLength + in.u16(at + 30) + in.u16(at + 32);
        const qsizetype local = in.u32(at + 42);
        // Bit 0 of the flags marks encryption, and such entries are refused, as are methods other
        // than stored and deflated.
        if ((flags & 1) || (method != kStored && method != kDeflated) ||
            !in.fits(at + kCentralHeaderSize, skip))
            return std::nullopt;
        Entry entry;
        entry.name = QString::fromUtf8(package.constData() + at + kCentralHeaderSize, nameLength);
        entry.compressed = method == kDeflated;
        at += kCentralHeaderSize + skip;

        if (!in.fits(local, kLocalHeaderSize) || in.u32(local) != kLocalSignature) return std::nullopt;
        // The data is located through the local header's own name and extra lengths, which may
        // differ from those in the directory.
        const qsizetype dataStart = local + kLocalHeaderSize + in.u16(local + 26) + in.u16(local + 28);
        if (!in.fits(dataStart, packed)) return std::nullopt;
        if (entry.compressed) {
            std::optional<QByteArray> data = inflateRaw(package.constData() + dataStart, packed, size);
            if (!data) return std::nullopt;
            entry.data = std::move(*data);
        } else {
            // A stored entry must have equal packed and unpacked sizes.
            if (packed != size) return std::nullopt;
            entry.data = package.mid(dataStart, packed);
        }
        // The checksum covers the unpacked data, so a mismatch in either path rejects the archive.
        if (crcOf(entry.data) != crc) return std::nullopt;
        entries << std::move(entry);
    }
    // An empty directory yields an empty list, not nullopt.
    return entries;
}

QByteArray ZipPackage::write(const QList<Entry> &entries) {
    // Named values, not a structured binding: the entry's header lambda captures them.
    const std::pair<quint16, quint16> stamp = dosTime(QDateTime::currentDateTime());
    const quint16 time = stamp.first;
    const quint16 date = stamp.second;
    QByteArray out;
    QByteArray directory;
    for (const Entry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        const quint32 crc = crcOf(entry.data);
        QByteArray packed = entry.compressed ? deflateRaw(entry.data) : entry.data;
        const bool deflated = entry.compressed && !packed.isEmpty();
        // A failed deflate returns empty bytes, and the entry is then stored as it is with method
        // 0; compressed is therefore a request, not a guarantee.
        if (!deflated) packed = entry.data;
        // The fields from the flags through the extra length are shared by the local and central
        // headers, so one lambda writes them into both.
        const auto header = [&](QByteArray &to) {
            put16(to, kUTF8Names);
            put16(to, deflated ? kDeflated : kStored);
            put16(to, time);
            put16(to, date);
            put32(to, crc);
            put32(to, quint32(packed.size()));
            put32(to, quint32(entry.data.size()));
            put16(to, quint16(name.size()));
            put16(to, 0); // no extra field
        };
        // The local header's position is kept for the directory record that points back to it.
        const quint32 offset = quint32(out.size());
        put32(out, kLocalSignature);
        put16(out, kVersion);
        header(out);
        out += name;
        out += packed;

        put32(directory, kCentralSignature);
        put16(directory, kVersion);
        // Version made by and version needed to extract are both 20.
        put16(directory, kVersion);
        header(directory);
        put16(directory, 0); // comment
        put16(directory, 0); // disk
        put16(directory, 0); // internal attributes
        put32(directory, 0); // external attributes
        put32(directory, offset);
        directory += name;
    }
    const quint32 directoryOffset = quint32(out.size());
    out += directory;
    put32(out, kEndSignature);
    put16(out, 0);
    put16(out, 0);
    // Entry counts on this disk and in total, which are equal because there is one disk.
    put16(out, quint16(entries.size()));
    put16(out, quint16(entries.size()));
    put32(out, quint32(directory.size()));
    put32(out, directoryOffset);
    // No archive comment, so the end record occupies the last 22 bytes and endRecord finds it on
    // its first try.
    put16(out, 0);
    return out;
}
