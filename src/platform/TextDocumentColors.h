#pragma once

#include <QColor>
#include <functional>

class QTextDocument;

namespace textdocumentcolors {
// The colour a run shows in for the colour it was given.
using Shown = std::function<QColor(const QColor &given)>;

// Shows every coloured text run of the document from that position on in the colour `shown` gives for
// the colour the run was given; pictures are left as they are. A run that shows in another colour keeps
// the one it was given beside it, so a later call (in another look, on another background) starts from
// what the run was given, not from what it showed. One edit, so a view lays the document out once.
void show(QTextDocument &document, const Shown &shown, int from = 0);
} // namespace textdocumentcolors
