#pragma once

#include <QString>

class QFont;

// Places where a line may break inside a run too long for a line (a message of one long word from
// outside), for the labels and tool tips that wrap only between words.
namespace breakabletext {

// The text with a zero-width space wherever a run without a blank grows wider than widest pixels in that
// font, so that no part between blanks and breaks is wider. A break never falls inside a letter (a base
// character with its marks, or the two halves of a pair). A text without such runs is answered as it is.
QString breakableAnywhere(const QString &text, const QFont &font, int widest);

} // namespace breakabletext
