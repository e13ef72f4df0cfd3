#pragma once

#include <QByteArray>
#include <QList>
#include <QVariant>
#include <QtGlobal>

// Byte-level helpers every line-protocol reader uses before it makes text of what it received.
namespace stringutils {

// A span of bytes; a failed search answers kNotFound as its location.
struct ByteRange {
    quint32 location = 0;
    quint32 length = 0;
    bool found() const;
    friend bool operator==(const ByteRange &, const ByteRange &) = default;
};
inline constexpr quint32 kNotFound = 2147483647;
inline constexpr ByteRange kNotFoundRange{kNotFound, 0};
inline bool ByteRange::found() const {
    return location != kNotFound;
}

// The only search option: compare ignoring ASCII case.
inline constexpr quint32 kCaseInsensitiveSearch = 1;

// Pieces between separators; a separator at the very end gives no empty last piece.
QList<QByteArray> componentsSeparatedByCString(const QByteArray &data, const char *separator);
// 0 exactly when the bytes equal the string's bytes (same length); otherwise -1 or 1.
int compareByCString(const QByteArray &data, const char *cstr);
// A C number with automatic base (0x.. hex, 0.. octal), clamped to the signed 32-bit range.
int intValue(const QByteArray &data);
// "NO", "OFF", "FALSE" in any case and exactly "0" are false; everything else is true.
bool boolValue(const QByteArray &data);
QVariant numberFromIntData(const QByteArray &data);
QVariant numberFromBoolData(const QByteArray &data);
// First occurrence of cstr inside range (the whole buffer by default), or kNotFoundRange.
ByteRange rangeOfCString(const QByteArray &data, const char *cstr, quint32 options = 0);
ByteRange rangeOfCString(const QByteArray &data, const char *cstr, quint32 options, ByteRange range);

} // namespace stringutils
