/*
 * Converts the double-precision colour to and from QColor for drawing, and grades it as a grey.
 */
#include "foundation/Color.h"

double Color::whiteness() const {
    // A grey returns its own component exactly, untouched by the weights.
    if (red == green && green == blue) return red;
    return 0.299 * red + 0.587 * green + 0.114 * blue;
}

QColor Color::toQColor() const {
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

Color Color::fromQColor(const QColor &color) {
    const QColor rgb = color.toRgb();
    return Color{rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
}
