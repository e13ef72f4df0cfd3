#include "ui/CutTextTip.h"

#include "ui/BreakableText.h"

#include <QFontMetrics>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

namespace {

// The part of the text that fits in the tip's lines: each line of the text takes as many of them as its
// length fills.
QString boundedForTip(const QString &text) {
    int lines = 0;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) end = text.size();
        const qsizetype length = end - start;
        const int room = CutTextTip::kMostTipLines - lines;
        const int needed = int(std::max<qsizetype>(1, (length + CutTextTip::kTipLineCharacters - 1) /
                                                          CutTextTip::kTipLineCharacters));
        if (needed > room) {
            const qsizetype kept = qsizetype(room) * CutTextTip::kTipLineCharacters;
            return text.left(start + std::min(kept, length)).trimmed() + QChar(0x2026);
        }
        lines += needed;
        start = end + 1;
    }
    return text;
}

} // namespace

QString CutTextTip::tipTextFor(const QString &text) {
    const QFont font = QToolTip::font();
    return breakabletext::breakableAnywhere(boundedForTip(text), font,
                                            QFontMetrics(font).averageCharWidth() * kTipLineCharacters);
}

void CutTextTip::follow(QWidget &widget, const QString &text, bool cut) {
    if (widget.toolTip() != shownTip_) return;
    if (cut == cut_ && text == text_) return;
    cut_ = cut;
    text_ = text;
    // Blanks stay blanks, where the tip may wrap; line feeds are kept.
    if (cut)
        widget.setToolTip(Qt::convertFromPlainText(tipTextFor(text), Qt::WhiteSpaceNormal));
    else
        widget.setToolTip(QString());
    shownTip_ = widget.toolTip();
}
