#pragma once

#include "foundation/Color.h"

#include <QString>
#include <QtGlobal>

// Colours as 24-bit integers (wire and files), hexadecimal text and 16-bit channel records.
namespace colorconversions {

// Three unsigned 16-bit channels, red first.
struct RGBColor16 {
    quint16 red = 0;
    quint16 green = 0;
    quint16 blue = 0;
    friend bool operator==(const RGBColor16 &, const RGBColor16 &) = default;
};

// 0xRRGGBB / 0xBBGGRR; the top byte is ignored.
Color colorFrom32bitIntegerRGB(quint32 value);
Color colorFrom32bitIntegerBGR(quint32 value);
// Optional blanks, optional "0x", hexadecimal digits; no digits gives black.
Color colorFromHexRGB(const QString &text);
Color colorFromHexBGR(const QString &text);
// Components times 255, truncated; the top byte is 0.
quint32 rgb32bitIntValue(const Color &color);
quint32 bgr32bitIntValue(const Color &color);
Color colorFromRGBColor(const RGBColor16 &record);
RGBColor16 convertToRGBColor(const Color &color);

} // namespace colorconversions
