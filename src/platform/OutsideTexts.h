#pragma once

#include "foundation/OrvoUtils.h"

#include <QString>

// Texts that arrive from the service, a server, a peer or a file pass here, where they enter, before the
// program keeps or shows them; each kind keeps its own bound (orvoutils::OutsideText).
namespace outsidetexts {

// The text made fit to show (orvoutils::cleanUpOutsideText); a line in the log, under the component's
// prefix, when it was cut.
QString fromOutside(const QString &text, orvoutils::OutsideText kind, const QString &logPrefix);

} // namespace outsidetexts
