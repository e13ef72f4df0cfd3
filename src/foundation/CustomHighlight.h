#pragma once

#include "foundation/Color.h"

// The application's selection colours, set once at launch before any list draws.
namespace customhighlight {

// Keeps the colour and makes it the application palette's selection background.
void setCustomHighlightColor(const Color &color);
// Keeps the colour and makes it the application palette's selected-text colour.
void setCustomHighlightTextColor(const Color &color);
// The kept background colour, or black when none was set.
Color alternateSelectedControlColor();
// The kept text colour, or white when none was set.
Color alternateSelectedControlTextColor();

} // namespace customhighlight
