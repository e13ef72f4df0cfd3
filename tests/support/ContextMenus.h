#pragma once

#include <QString>

class QWidget;

// A widget's context menu opened in-process as a right click opens it, for the tests of widgets that
// have no window system of their own (the end-to-end tests click with the display's own pointer).
namespace contextmenus {

// Opens the widget's context menu at a point near its top left corner and chooses the item that reads
// the text (without its mnemonic and shortcut). A menu that pops up and returns and one that runs until it
// closes are chosen from alike. False when no menu opened or it had no such enabled item.
bool choose(QWidget &widget, const QString &item);

} // namespace contextmenus
