#pragma once

#include <QColor>

// A calibrated RGB colour with double components from 0 to 1. Kept apart from QColor, whose 16-bit
// channels would make stored colour texts drift; QColor is only for drawing.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    static constexpr Color rgb(double r, double g, double b, double a = 1) { return Color{r, g, b, a}; }
    // A calibrated white: the same value in all three components.
    static constexpr Color white(double w, double a = 1) { return Color{w, w, w, a}; }

    // Whiteness of the colour as a calibrated grey (luminance weights for non-grey colours).
    double whiteness() const;
    QColor toQColor() const;
    static Color fromQColor(const QColor &color);

    friend bool operator==(const Color &, const Color &) = default;
};
