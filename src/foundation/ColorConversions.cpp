/*
 * Converts between Color and packed 24-bit integers, hexadecimal text and 16-bit channel records.
 * Hex text is first scanned to an integer and then split into bytes. Going the other way, each
 * component is scaled and truncated through one clamping helper.
 */
#include "foundation/ColorConversions.h"

#include <algorithm>

namespace colorconversions {
namespace {

// Component times scale, truncated. The small nudge keeps a component read from an integer
// (k / 255) from truncating to k - 1 through rounding; it is far below one step.
quint32 scaled(double component, double scale) {
    const double v = component * scale + 1e-7;
    // Negative and NaN components give 0, and the min caps components above 1 at the scale.
    if (!(v > 0)) return 0;
    return quint32(std::min(v, scale));
}

quint32 byteOf(double component) {
    return scaled(component, 255);
}

Color fromBytes(quint32 r, quint32 g, quint32 b) {
    // Masking keeps one byte per channel, so callers can pass shifted values with the higher bytes
    // still set.
    return Color::rgb((r & 0xFF) / 255.0, (g & 0xFF) / 255.0, (b & 0xFF) / 255.0);
}

int hexDigit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

// Blanks, an optional "0x", then hex digits; too many digits saturate.
quint32 scanHex(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    // The prefix is only looked for when a second character exists, so a lone "0" is read as a
    // digit.
    if (i + 1 < text.size() && text.at(i) == QLatin1Char('0') &&
        (text.at(i + 1) == QLatin1Char('x') || text.at(i + 1) == QLatin1Char('X')))
        i += 2;
    quint64 value = 0;
    for (int d; i < text.size() && (d = hexDigit(text.at(i))) >= 0; ++i)
        value = std::min<quint64>(value * 16 + quint64(d), 0xFFFFFFFFu);
    return quint32(value);
}

} // namespace

Color colorFrom32bitIntegerRGB(quint32 value) {
    return fromBytes(value >> 16, value >> 8, value);
}

Color colorFrom32bitIntegerBGR(quint32 value) {
    return fromBytes(value, value >> 8, value >> 16);
}

Color colorFromHexRGB(const QString &text) {
    return colorFrom32bitIntegerRGB(scanHex(text));
}

Color colorFromHexBGR(const QString &text) {
    return colorFrom32bitIntegerBGR(scanHex(text));
}

quint32 rgb32bitIntValue(const Color &color) {
    // Example: red 1, green 0.5 and blue 0 give 255, 127 and 0, that is 0xFF7F00.
    return byteOf(color.red) << 16 | byteOf(color.green) << 8 | byteOf(color.blue);
}

quint32 bgr32bitIntValue(const Color &color) {
    return byteOf(color.blue) << 16 | byteOf(color.green) << 8 | byteOf(color.red);
}

Color colorFromRGBColor(const RGBColor16 &record) {
    // Example: a channel of 65535 maps to 1.0, and 32768 maps to about 0.50001.
    return Color::rgb(record.red / 65535.0, record.green / 65535.0, record.blue / 65535.0);
}

RGBColor16 convertToRGBColor(const Color &color) {
    return RGBColor16{quint16(scaled(color.red, 65535)), quint16(scaled(color.green, 65535)),
                      quint16(scaled(color.blue, 65535))};
}

} // namespace colorconversions
