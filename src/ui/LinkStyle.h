#pragma once

class QAbstractButton;

namespace linkstyle {
// Sets the button's title in the small system font and link blue (lifted where what is painted behind
// the button is too dark for it).
void setLinkStyle(QAbstractButton *button);
} // namespace linkstyle
