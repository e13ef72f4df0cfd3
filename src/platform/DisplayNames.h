#pragma once

#include <QString>

// Display names that arrive from the service, a peer or the local network pass here before the program
// keeps or shows them.
namespace displaynames {

// The name made fit to show (orvoutils::cleanUpDisplayName); a line in the log, under the component's
// prefix, when it was cut.
QString fromOutside(const QString &name, const QString &logPrefix);

} // namespace displaynames
