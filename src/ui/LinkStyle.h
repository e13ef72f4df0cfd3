#pragma once

class QAbstractButton;

namespace linkstyle {
// Sets the button's title in the small system font and link blue (made readable on what is painted
// behind the button).
void setLinkStyle(QAbstractButton *button);
} // namespace linkstyle
