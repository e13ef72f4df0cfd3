#pragma once

#include <QColor>

class QTextDocument;

// Fixed text colours kept readable on the background they are drawn on. The fixed colours were chosen
// for a light background and stay as they are there; on a dark one, a colour that stands out too little
// (the dark blue of a status line) is lifted toward white, keeping its hue, until it stands out as text
// should. Contrast as WCAG measures it (1 to 21).
namespace readablecolors {

inline constexpr double kMinimumContrast = 4.5;

double relativeLuminance(const QColor &color);
double contrastRatio(const QColor &a, const QColor &b);
// Whether white text reads better on it than black.
bool isDark(const QColor &background);
// The colour itself on a light background or when it reads on the dark one, else the nearest mix of it
// with white that reads.
QColor readableOn(const QColor &color, const QColor &background);
// The same against the application palette's base colour (the background of lists and text views).
QColor readableOnBase(const QColor &color);
// Makes every coloured run of the document from that position on readable on the background.
void makeReadable(QTextDocument *document, const QColor &background, int from = 0);

} // namespace readablecolors
