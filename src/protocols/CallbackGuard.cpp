/*
 * Marks the guard released, then deletes the owner at once, or through deleteLater while a Scope
 * is alive.
 */
#include "protocols/CallbackGuard.h"

#include <QObject>

void CallbackGuard::release(QObject &owner) {
    released_ = true;
    if (isInCallback())
        owner.deleteLater();
    else
        delete &owner;
}
