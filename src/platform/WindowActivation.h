#pragma once

#include <qwindowdefs.h>

// Bringing a window of the program forward when the member asks for it from outside the program (by
// starting it a second time). The toolkit's own activation carries the time of the last event the program
// saw; a window system that weighs it against the member's latest action elsewhere then leaves the window
// where it is.
namespace windowactivation {
// On X11, asks the window manager to activate the top-level window as a pager would (the member's own
// request), or, with no window manager, raises it and gives it the input focus. False, doing nothing, off
// X11.
bool activate(WId window);
} // namespace windowactivation
