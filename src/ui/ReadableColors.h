#pragma once

#include <QColor>
#include <QPalette>
#include <initializer_list>

class QTextDocument;
class QWidget;

// Fixed text colours kept readable on the background they are drawn on, in every look: a colour that
// stands out enough stays exactly as it is; one that stands out too little (a dark blue on a dark window,
// a red or a link's blue on a mid-grey one, a light grey on white) keeps its hue and is made lighter or
// darker, whichever reads first, until it stands out as text should. Contrast as WCAG measures it (1 to
// 21).
namespace readablecolors {

inline constexpr double kMinimumContrast = 4.5;
// How far a colour that had to be moved is moved where it can be: a little past the minimum, so that the
// smoothed edges of thin strokes, which never show the whole colour, read as well.
inline constexpr double kMovedContrast = 5.0;

double relativeLuminance(const QColor &color);
double contrastRatio(const QColor &a, const QColor &b);
// Whether white text reads better on it than black.
bool isDark(const QColor &background);
// The colour itself where it reads on the background, else the least mix of it with white or with black
// that stands out kMovedContrast there (of the two, the one that needs less; where neither can, the least
// that reads), as a screen draws it. An invalid colour or background leaves the colour as it is.
QColor readableOn(const QColor &color, const QColor &background);
// The same on all of the backgrounds at once, such as a list's rows and alternate rows.
QColor readableOn(const QColor &color, std::initializer_list<QColor> backgrounds);
// The same on the application palette's base and alternate base colours (the rows of lists, text views).
QColor readableOnBase(const QColor &color);
// Makes every coloured run of the document from that position on readable on the background, judged from
// the colour the run was given, so that a document judged again on another background starts afresh.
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
// Gives the widget's colour role a fixed colour (an invalid one: the colour the palette gives it), made
// readable on what is painted behind the widget, and judged again whenever the widget is shown, moved to
// other parents or given another look.
void keepReadable(QWidget &widget, QPalette::ColorRole role, const QColor &color = QColor());
// Gives a label a fixed text colour (a rating's green), kept readable as above.
void setWindowText(QWidget &label, const QColor &color);

} // namespace readablecolors
