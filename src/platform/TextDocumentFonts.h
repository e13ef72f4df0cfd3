#pragma once

#include <QtGlobal>

class QTextDocument;

namespace textdocumentfonts {
// Sets every text run of the document to that point size, keeping each run's family, weight and
// style; pictures are left as they are. One undo step.
void resize(QTextDocument *document, qreal pointSize);
} // namespace textdocumentfonts
