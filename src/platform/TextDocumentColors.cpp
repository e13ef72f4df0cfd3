#include "platform/TextDocumentColors.h"

#include <QList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace textdocumentcolors {

namespace {
// The colour a run was given, kept where it shows in another.
constexpr int kGivenColorProperty = QTextFormat::UserProperty + 1;
} // namespace

void show(QTextDocument &document, const Shown &shown, int from) {
    // The runs are found first and changed afterwards: a change of format splits the fragments a walk
    // over them would be reading.
    struct Run {
        int start;
        int end;
        QColor given;
        QColor shown;
    };
    QList<Run> runs;
    for (QTextBlock block = document.findBlock(from); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::ForegroundBrush) || format.isImageFormat()) continue;
            const QColor showing = format.foreground().color();
            const QColor given =
                format.hasProperty(kGivenColorProperty) ? format.colorProperty(kGivenColorProperty) : showing;
            const QColor wanted = shown(given);
            if (wanted != showing)
                runs.append({std::max(from, fragment.position()), fragment.position() + fragment.length(),
                             given, wanted});
        }
    if (runs.isEmpty()) return;
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    for (const Run &run : std::as_const(runs)) {
        cursor.setPosition(run.start);
        cursor.setPosition(run.end, QTextCursor::KeepAnchor);
        QTextCharFormat change;
        change.setForeground(run.shown);
        change.setProperty(kGivenColorProperty, run.given);
        cursor.mergeCharFormat(change);
    }
    cursor.endEditBlock();
}

} // namespace textdocumentcolors
