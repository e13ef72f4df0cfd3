#pragma once

#include <QString>

class QPushButton;
class QWidget;

// The push buttons of a compose window: named for lookups and never the default button, so that Return in
// the text breaks the line instead of pressing one.
namespace composebutton {

QPushButton *make(const QString &name, const QString &title, QWidget *parent);

} // namespace composebutton
