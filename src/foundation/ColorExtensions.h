#pragma once

#include "foundation/Color.h"

// Fixed text colours: red for private-message rows and warnings, green for ratings.
namespace colorextensions {

constexpr Color aquaRedTextColor() {
    return Color::rgb(1, 0, 0);
}
constexpr Color aquaGreenTextColor() {
    return Color::rgb(0, 0.5, 0);
}
constexpr Color aquaGrayTextColor() {
    return Color::white(0.5);
}

} // namespace colorextensions
