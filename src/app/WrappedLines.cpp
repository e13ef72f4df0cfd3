/*
 * Finds the wrapping labels of a window whose text does not show whole, by laying each label's
 * text out again with QTextLayout in the label's own font and usable width. clippedIn walks the
 * window's visible labels, clipped skips labels that don't wrap plain text and turns a label's
 * measures into a report, and laidOut measures the text line by line.
 */
#include "app/WrappedLines.h"

#include <QJsonObject>
#include <QLabel>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Measures of one layout: its line count, how many lines overflow the width and the text of the
// first, the widest line and the total height, rounded up.
struct Layout {
    int lines = 0;
    int tooWide = 0;
    QString firstTooWide;
    int neededWidth = 0;
    int neededHeight = 0;
};

// The text laid out as a label draws plain text that wraps: at word boundaries only, a line break where
// the text has one.
Layout laidOut(const QString &text, const QFont &font, int width) {
    QString lines = text;
    // QTextLayout breaks a line at QChar::LineSeparator, so each newline becomes one to keep the
    // text's own breaks.
    lines.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(lines, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    Layout result;
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        const int needed = int(std::ceil(line.naturalTextWidth()));
        ++result.lines;
        height += line.height();
        result.neededWidth = std::max(result.neededWidth, needed);
        if (needed <= width) continue;
        // Only the first overflowing line's text is kept; later ones are only counted.
        if (result.tooWide++ == 0) result.firstTooWide = lines.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    result.neededHeight = int(std::ceil(height));
    return result;
}

std::optional<QJsonObject> clipped(const QLabel *label) {
    if (label->text().isEmpty() || !label->wordWrap() ||
        (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(label->text())))
        return std::nullopt;
    const QRect room =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    // A negative indent counts as none: a contents width of 200, margin 4 and indent 10 leave 192
    // wide and 182 for text.
    const int width = room.width() - std::max(0, label->indent());
    const Layout layout = laidOut(label->text(), label->font(), width);
    // Half a line of slack: the label rounds its line heights its own way.
    const bool cutBelow = layout.neededHeight - room.height() > label->fontMetrics().height() / 2;
    if (layout.tooWide == 0 && !cutBelow) return std::nullopt;
    return QJsonObject{{QStringLiteral("name"), label->objectName()},
                       {QStringLiteral("length"), label->text().size()},
                       {QStringLiteral("lines"), layout.lines},
                       {QStringLiteral("width"), width},
                       {QStringLiteral("neededWidth"), layout.neededWidth},
                       {QStringLiteral("height"), room.height()},
                       {QStringLiteral("neededHeight"), layout.neededHeight},
                       {QStringLiteral("tooWide"), layout.tooWide},
                       {QStringLiteral("firstTooWide"), layout.firstTooWide.left(200)}};
}

} // namespace

QJsonArray WrappedLines::clippedIn(const QWidget *window) {
    QJsonArray found;
    for (const QLabel *label : window->findChildren<QLabel *>())
        if (label->isVisible() && label->window() == window)
            if (const std::optional<QJsonObject> entry = clipped(label)) found.append(*entry);
    return found;
}
