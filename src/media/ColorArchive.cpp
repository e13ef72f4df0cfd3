/*
 * Colours round-trip as the tag followed by four big-endian doubles in red, green, blue, alpha
 * order, and reading rejects anything not of exactly that shape.
 */
#include "media/ColorArchive.h"

#include <QDataStream>
#include <QIODevice>
#include <cmath>

namespace colorarchive {

namespace {
constexpr char kTag[] = "orvo-color-1";
// The tag's terminating zero is not stored.
constexpr qsizetype kTagSize = sizeof kTag - 1;
// Twelve tag bytes plus four eight-byte doubles make 44.
constexpr qsizetype kSize = kTagSize + 4 * 8;
} // namespace

QByteArray archivedData(const Color &color) {
    QByteArray data(kTag, kTagSize);
    QDataStream stream(&data, QIODevice::Append);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    stream << color.red << color.green << color.blue << color.alpha;
    return data;
}

std::optional<Color> unarchiveColor(const QByteArray &data) {
    if (data.size() != kSize || !data.startsWith(QByteArrayView(kTag, kTagSize))) return std::nullopt;
    QDataStream stream(data.sliced(kTagSize));
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    Color color;
    stream >> color.red >> color.green >> color.blue >> color.alpha;
    // A single component that is NaN, infinite or outside 0 to 1 rejects the whole colour.
    for (const double component : {color.red, color.green, color.blue, color.alpha})
        if (!std::isfinite(component) || component < 0 || component > 1) return std::nullopt;
    return color;
}

} // namespace colorarchive
