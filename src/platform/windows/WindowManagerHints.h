#pragma once

#include <QSize>

class QWidget;

// Size rules that only the window manager can keep while the member drags a window's edge. On X11 they
// go into the window's size hints (WM_NORMAL_HINTS); elsewhere the calls answer false and the window
// corrects its size itself after the resize.
namespace windowmanagerhints {

// Whether size rules reach a window manager here (X11).
bool canSetAspectRatio();
// Keeps (size − base) at the ratio aspect (width to height). The toolkit rewrites the hints whenever it
// sets the window's geometry itself, so owners set the rule again after such a change.
bool setAspectRatio(QWidget *window, QSize base, QSize aspect);

} // namespace windowmanagerhints
