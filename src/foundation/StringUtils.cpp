/*
 * Reads and searches raw protocol bytes held in QByteArray: splitting on a C-string separator, a
 * length-aware byte comparison, C-style integer and boolean parsing, and substring search within a
 * byte range. The integer and boolean readers see only the bytes before the first NUL, through
 * untilNul, as a C reader would. Splitting, comparing and searching use the whole buffer, NULs
 * included. Character classes and case folding are plain ASCII, so no result depends on the
 * locale.
 */
#include "foundation/StringUtils.h"

#include <QByteArrayView>
#include <algorithm>
#include <cstring>
#include <limits>

namespace stringutils {
namespace {

// The bytes up to the first NUL, as C-string readers see them.
QByteArrayView untilNul(const QByteArray &data) {
    // Without a NUL, indexOf answers -1 and the view covers the whole buffer.
    const qsizetype nul = data.indexOf('\0');
    return QByteArrayView(data.constData(), nul < 0 ? data.size() : nul);
}

bool isCSpace(char c) {
    // The range '\t'..'\r' takes tab, line feed, vertical tab, form feed and carriage return, the
    // set isspace gives in the C locale.
    return c == ' ' || (c >= '\t' && c <= '\r');
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 lies above every base intValue uses, so any non-digit ends its digit loop; letters give
    // 10..35, so in base 10 or 8 a letter stops it too.
    return 99;
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool equalsIgnoringCase(QByteArrayView text, const char *word) {
    const auto n = qsizetype(std::strlen(word));
    // A length mismatch answers false before any byte is compared.
    if (text.size() != n) return false;
    for (qsizetype i = 0; i < n; ++i)
        if (asciiLower(text[i]) != asciiLower(word[i])) return false;
    return true;
}

} // namespace

QList<QByteArray> componentsSeparatedByCString(const QByteArray &data, const char *separator) {
    QList<QByteArray> pieces;
    // Empty data gives an empty list, not a list with one empty piece.
    if (data.isEmpty()) return pieces;
    const QByteArrayView sep(separator, separator ? qsizetype(std::strlen(separator)) : 0);
    // A null separator counts as empty here as well.
    if (sep.isEmpty()) return {data}; // outside the contract; never loop forever
    qsizetype start = 0;
    // Each match ends a piece, and the next search starts past the separator: "a,,b" on "," gives
    // "a", "", "b", and ",a" gives "", "a".
    for (qsizetype at = data.indexOf(sep, 0); at >= 0; at = data.indexOf(sep, start)) {
        pieces.append(data.mid(start, at - start));
        start = at + sep.size();
    }
    // Only a non-empty remainder is kept, so "a,b," gives just "a" and "b".
    if (start < data.size()) pieces.append(data.mid(start));
    return pieces;
}

int compareByCString(const QByteArray &data, const char *cstr) {
    // A null string compares as an empty one.
    const size_t n = cstr ? std::strlen(cstr) : 0;
    const size_t size = size_t(data.size());
    // memcmp orders by unsigned byte values; when the common prefix is equal the shorter side
    // sorts first, so "ab" against "abc" gives -1.
    const int c = std::memcmp(data.constData(), cstr ? cstr : "", std::min(size, n));
    if (c != 0) return c < 0 ? -1 : 1;
    if (size == n) return 0;
    return size < n ? -1 : 1;
}

int intValue(const QByteArray &data) {
    const QByteArrayView text = untilNul(data);
    qsizetype i = 0;
    while (i < text.size() && isCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    // A leading "0" chooses octal unless "0x" or "0X" is followed by a hex digit: "0x1F" reads 31,
    // "0x" alone reads 0 (the '0' in octal, then 'x' stops), and "09" reads 0.
    if (i < text.size() && text[i] == '0') {
        if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
            digitValue(text[i + 2]) < 16) {
            base = 16;
            i += 2;
        } else {
            base = 8;
        }
    }
    // Accumulate with saturation: beyond the 32-bit range the value stays at the bound.
    constexpr qint64 limit = qint64(std::numeric_limits<int>::max()) + 1;
    // The limit is 2^31, one past INT_MAX, so the negative side can reach INT_MIN exactly; value *
    // 16 + 15 stays far inside qint64 before the clamp.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const int d = digitValue(text[i]);
        if (d >= base) break;
        value = std::min(value * base + d, limit);
    }
    // With value capped at 2^31, "-2147483649" gives INT_MIN, while "2147483648" is clamped below
    // to INT_MAX.
    if (negative) return int(-value);
    return int(std::min<qint64>(value, std::numeric_limits<int>::max()));
}

bool boolValue(const QByteArray &data) {
    const QByteArrayView text = untilNul(data);
    // Only the single byte "0" is false among numbers: "00" and "0.0" read true.
    if (text == QByteArrayView("0")) return false;
    // The whole text up to the NUL must match, so "no " or "NOPE" read true.
    return !(equalsIgnoringCase(text, "NO") || equalsIgnoringCase(text, "OFF") ||
             equalsIgnoringCase(text, "FALSE"));
}

QVariant numberFromIntData(const QByteArray &data) {
    return QVariant(intValue(data));
}

QVariant numberFromBoolData(const QByteArray &data) {
    return QVariant(boolValue(data));
}

ByteRange rangeOfCString(const QByteArray &data, const char *cstr, quint32 options) {
    // The default range spans the whole buffer, its length clamped to fit quint32.
    return rangeOfCString(data, cstr, options,
                          ByteRange{0, quint32(std::min<qsizetype>(data.size(), UINT32_MAX))});
}

ByteRange rangeOfCString(const QByteArray &data, const char *cstr, quint32 options, ByteRange range) {
    // A null string is never found.
    if (!cstr) return kNotFoundRange;
    const qint64 n = qint64(std::strlen(cstr));
    // The end is worked out in 64 bits so location plus length cannot wrap, then clipped to the
    // buffer size.
    const qint64 end = std::min<qint64>(qint64(range.location) + range.length, data.size());
    // Any options value other than exactly kCaseInsensitiveSearch, combined bits included,
    // searches case-sensitively.
    const bool ignoreCase = options == kCaseInsensitiveSearch;
    // An empty cstr matches at range.location at once with length 0, unless that location lies
    // past the end, which gives kNotFoundRange.
    for (qint64 p = range.location; p + n <= end; ++p) {
        qint64 k = 0;
        if (ignoreCase) {
            while (k < n && asciiLower(data[p + k]) == asciiLower(cstr[k]))
                ++k;
        } else {
            while (k < n && data[p + k] == cstr[k])
                ++k;
        }
        if (k == n) return ByteRange{quint32(p), quint32(n)};
    }
    return kNotFoundRange;
}

} // namespace stringutils
