#pragma once

#include <QString>

class QFont;

// Places where a line may break inside a run too long for a line (a message of one long word from
// outside), for the labels and tool tips that wrap only between words.
namespace breakabletext {

// Whether a line may break at the blank: every blank but the no-break spaces, which join the words beside
// them into one run (as invalid UTF-8 read as Windows-1252 makes of the byte A0).
bool breaksLine(QChar blank);
// The text with a zero-width space wherever a run without a blank where a line may break grows wider than
// widest pixels in that font, so that no part between such blanks and breaks is wider. A break never falls
// inside a letter (a base character with its marks, or the two halves of a pair). A text without such runs
// is answered as it is.
QString breakableAnywhere(const QString &text, const QFont &font, int widest);

} // namespace breakabletext
