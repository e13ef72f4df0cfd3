#pragma once

#include <qwindowdefs.h>

class QWidget;

// Bringing a window of the program forward when the member asks for it.
namespace windowactivation {

// Restores the window when it is minimised (to the maximised or full-screen state it had, if any), shows,
// raises and activates it: what every "bring this window forward" of the program does, from a menu or a
// button, so that a window the member minimised comes back rather than staying an icon. Null: nothing.
void bringForward(QWidget *window);

// For a request from outside the program (a second start): the toolkit's own activation carries the time
// of the last event the program saw, and a window system that weighs it against the member's latest action
// elsewhere then leaves the window where it is. On X11, asks the window manager to activate the top-level
// window as a pager would (the member's own request), or, with no window manager, raises it and gives it
// the input focus. False, doing nothing, off X11.
bool activate(WId window);

} // namespace windowactivation
