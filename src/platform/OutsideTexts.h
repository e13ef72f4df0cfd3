#pragma once

#include "foundation/OrvoUtils.h"

#include <QString>
#include <QStringList>

// Texts that arrive from the service, a server, a peer or a file pass here, where they enter, before the
// program keeps or shows them; each kind keeps its own bounds (orvoutils::OutsideText).
namespace outsidetexts {

// The text made fit to show (orvoutils::cleanUpOutsideText); a line in the log, under the component's
// prefix, when it was cut.
QString fromOutside(const QString &text, orvoutils::OutsideText kind, const QString &logPrefix);
// As above, within `most` characters where that is fewer than the kind keeps: for a text shown in less
// room than its kind has, so that it is cut here, closing what it cuts through, and not after.
QString fromOutside(const QString &text, orvoutils::OutsideText kind, const QString &logPrefix,
                    qsizetype most);
// The first `most` texts of a list, each made fit to show as its kind; a line in the log when the list
// was cut.
QStringList listFromOutside(const QStringList &texts, orvoutils::OutsideText kind, qsizetype most,
                            const QString &logPrefix);
// A text of the member's own that a server brings back, kept as typed (orvoutils::cleanUpOwnText) within
// the length of its kind, a kind of several lines with its line breaks; a line in the log when it was cut.
QString ownFromOutside(const QString &text, orvoutils::OutsideText kind, const QString &logPrefix);
// Every text of a list of the member's own, each kept as ownFromOutside keeps it; one line in the log when
// any was cut.
QStringList ownListFromOutside(QStringList texts, orvoutils::OutsideText kind, const QString &logPrefix);

} // namespace outsidetexts
