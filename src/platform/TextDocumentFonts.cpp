/*
 * Sets one point size on every non-picture fragment of a document within a single edit block: each
 * fragment's format is read, only its font size is changed, and the format is written back over
 * exactly that fragment's span.
 */
#include "platform/TextDocumentFonts.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace textdocumentfonts {
void resize(QTextDocument *document, qreal pointSize) {
    if (!document) return;
    QTextCursor cursor(document);
    cursor.beginEditBlock();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) continue;
            QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) continue;
            QFont font = format.font();
            font.setPointSizeF(pointSize);
            format.setFont(font);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            // The whole format read from the fragment is written back, so the run's colour and
            // other properties stay as they were.
            cursor.setCharFormat(format);
        }
    }
    cursor.endEditBlock();
}
} // namespace textdocumentfonts
