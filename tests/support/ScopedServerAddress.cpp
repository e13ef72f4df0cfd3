/*
 * Sets PULSE_SERVER while the object lives; had_ tells the destructor whether to restore the old
 * value or remove the variable.
 */
#include "support/ScopedServerAddress.h"

#include <QtGlobal>

ScopedServerAddress::ScopedServerAddress(const QString &address)
    : saved_(qgetenv("PULSE_SERVER"))
    , had_(qEnvironmentVariableIsSet("PULSE_SERVER")) {
    qputenv("PULSE_SERVER", address.toUtf8());
}

ScopedServerAddress::~ScopedServerAddress() {
    if (had_)
        qputenv("PULSE_SERVER", saved_);
    else
        qunsetenv("PULSE_SERVER");
}
