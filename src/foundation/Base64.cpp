/*
 * Decodes base64 by packing each six-bit value into a group and emitting three bytes for every
 * four alphabet characters. A padded tail is flushed once the loop ends.
 */
#include "foundation/Base64.h"

namespace base64 {
namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    // A result of -1 marks a byte outside the alphabet, which the decoder skips.
    return -1;
}

} // namespace

QByteArray base64Decode(const QByteArray &data) {
    QByteArray out;
    out.reserve(data.size() / 4 * 3 + 3);
    quint32 group = 0;
    int count = 0;
    bool padded = false;
    for (const char c : data) {
        if (c == '=') {
            padded = true;
            break;
        }
        const int v = sextet(c);
        if (v < 0) continue;
        group = (group << 6) | quint32(v);
        if (++count == 4) {
            // Example: "TWFu" gives sextets 19, 22, 5 and 46, group 0x4D616E, and the bytes 'M',
            // 'a', 'n'.
            out.append(char(group >> 16)).append(char(group >> 8)).append(char(group));
            group = 0;
            count = 0;
        }
    }
    // A padded final group gives its whole bytes; an unpadded one is dropped.
    if (padded && count >= 2) {
        // Shifting as if the missing sextets were zero puts the kept bits at the top. Two
        // characters then give one byte, and three give two.
        group <<= 6 * (4 - count);
        out.append(char(group >> 16));
        if (count == 3) out.append(char(group >> 8));
    }
    return out;
}

QByteArray base64Encode(const QByteArray &) {
    return QByteArray();
}

} // namespace base64
