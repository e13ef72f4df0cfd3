/*
 * Sounds the platform beep, then calls the observer, which is held in one function-local static.
 */
#include "platform/windows/SystemBeep.h"

#include <QApplication>

namespace {
systembeep::Observer &observer() {
    static systembeep::Observer current;
    return current;
}
} // namespace

void systembeep::beep() {
    QApplication::beep();
    // An empty observer tests false, so without one the beep only sounds.
    if (observer()) observer()();
}

systembeep::Observer systembeep::setObserver(Observer replacement) {
    Observer previous = std::move(observer());
    observer() = std::move(replacement);
    return previous;
}
