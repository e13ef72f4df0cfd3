#pragma once

#include <QString>

// Display names that arrive from the service, a peer or the local network pass here before the program
// keeps or shows them.
namespace displaynames {

// outsidetexts::fromOutside for a display name: the name made fit to show, and a line in the log, under
// the component's prefix, when it was cut.
QString fromOutside(const QString &name, const QString &logPrefix);

} // namespace displaynames
