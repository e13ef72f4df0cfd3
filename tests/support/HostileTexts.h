#pragma once

#include <QString>
#include <QStringList>

// What no text from outside may bring to the screen, whatever its kind: a direction override, embedding
// or isolate still open at the end of a line (it reorders what follows it there), a control character but
// a line feed or a tab, or a run of more than 30 combining marks (a stack that grows a line and stalls its
// layout; Unicode's stream-safe format allows no longer one). Each fault is told with where and how much.
namespace hostiletexts {

inline constexpr int kMostCombiningMarks = 30;

// At most one fault of each kind, the first or the worst, in words, with the text around it.
QStringList faultsIn(const QString &text);
// The start of a text with what cannot be read as it is (controls, formatting characters, combining
// marks) written as \u escapes, for failure messages.
QString escaped(const QString &text, qsizetype most = 80);

} // namespace hostiletexts
