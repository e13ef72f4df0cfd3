#pragma once

class QAbstractButton;

namespace linkstyle {
// Sets the button's title in the small system font and link blue.
void setLinkStyle(QAbstractButton *button);
} // namespace linkstyle
