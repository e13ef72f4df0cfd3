#pragma once

#include <functional>

// The one way the program sounds the system beep (a refused keystroke, a field left empty), so that a
// test can hear it: the observer, when one is set, is told of every beep. Main thread only.
namespace systembeep {

using Observer = std::function<void()>;

void beep();
// Replaces the observer (none: nobody is told); answers the one it replaces.
Observer setObserver(Observer observer);

} // namespace systembeep
