/*
 * Converts between form-encoded text and raw bytes: urlDecode turns "+" into a blank and "%hh"
 * into one byte, either on bytes or on a string's UTF-8 bytes. urlEncode escapes every UTF-8 byte
 * except ASCII letters and digits.
 */
#include "foundation/URLEncoding.h"

#include "foundation/CodePages.h"

#include <algorithm>

namespace urlencoding {
namespace {

// A byte that is no hexadecimal digit counts as 0.
int hexValue(char c) {
    // So a malformed escape such as "%zz" still takes three characters and yields a NUL byte.
    return std::max(0, hexDigitValue(c));
}

} // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

QByteArray urlDecode(const QByteArray &data) {
    QByteArray out;
    out.reserve(data.size());
    const qsizetype size = data.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '+') {
            out.append(' ');
        } else if (c == '%' && i + 2 < size) {
            // Both digits must lie inside the buffer, so "%41" decodes even as the last three
            // bytes; "%4A" gives 4 * 16 + 10 = 74, the byte 'J'.
            out.append(char(hexValue(data[i + 1]) * 16 + hexValue(data[i + 2])));
            i += 2;
        } else {
            // Also a "%" too near the end to hold two digits: kept as it stands.
            out.append(c);
        }
    }
    return out;
}

std::optional<QString> urlDecode(const QString &text) {
    QByteArray bytes = urlDecode(text.toUtf8());
    const qsizetype nul = bytes.indexOf('\0');
    // Bytes after a decoded NUL are dropped before the UTF-8 reading.
    if (nul >= 0) bytes.truncate(nul);
    return codepages::decodeUtf8(bytes);
}

QString urlEncode(const QString &text) {
    static constexpr char digits[] = "0123456789abcdef";
    const QByteArray bytes = text.toUtf8();
    QString out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        // As uchar the byte is 0..255, so c >> 4 and c & 15 both index the 16 digits; "é", UTF-8
        // bytes C3 A9, becomes "%c3%a9".
        const auto c = uchar(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.append(QChar(c));
        } else if (c == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(digits[c >> 4]));
            out.append(QLatin1Char(digits[c & 15]));
        }
    }
    return out;
}

} // namespace urlencoding
