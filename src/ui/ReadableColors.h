#pragma once

#include <QColor>
#include <QPalette>
#include <initializer_list>

class QTextDocument;
class QWidget;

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
// The same on each of the backgrounds (the dark ones among them), such as a list's rows and alternate rows.
QColor readableOn(const QColor &color, std::initializer_list<QColor> backgrounds);
// The same on the application palette's base and alternate base colours (the rows of lists, text views).
QColor readableOnBase(const QColor &color);
// Makes every coloured run of the document from that position on readable on the background.
void makeReadable(QTextDocument *document, const QColor &background, int from = 0);

// The text colour for a background the program chose: the preferred colour (the palette's own text) where
// it reads there, else black or white, whichever reads better.
QColor textOn(const QColor &background, const QColor &preferred);
// Gives a text field or view a background of the program's choosing (white, a tint) together with a text
// colour that reads on it; greyed and placeholder text are kept apart from it. The text colour is picked
// against what the view would inherit, so a later background is judged afresh.
void setBase(QWidget &view, const QColor &base);
// What is painted behind the widget's text: its own background where it fills one (a text view's base, a
// field's), else what its parents paint there, as the style draws them (a tab's pane, a box, the window).
// Judged from the parents' pictures, so only while the widget shows; until then its background role's.
QColor backgroundBehind(const QWidget &widget);
// Gives the widget's colour role a fixed colour (an invalid one: the colour the palette gives it), lifted
// where what is painted behind the widget is too dark for it, and judged again whenever the widget is
// shown, moved to other parents or given another look.
void keepReadable(QWidget &widget, QPalette::ColorRole role, const QColor &color = QColor());
// Gives a label a fixed text colour (a rating's green), kept readable as above.
void setWindowText(QWidget &label, const QColor &color);

} // namespace readablecolors
