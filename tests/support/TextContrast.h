#pragma once

// How text shows on screen: the lines drawn in an area of a picture, the lines a text view has in sight,
// and how strongly what is drawn stands out from the background.
#include "ui/ReadableColors.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRect>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextEdit>
#include <algorithm>

namespace textcontrast {

// The contrast of the pixel in the area that differs most from the background: 1 for a blank area.
inline double strongest(const QImage &picture, const QRect &area, const QColor &background) {
    double best = 1.0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            best = std::max(best, readablecolors::contrastRatio(picture.pixelColor(x, y), background));
    return best;
}

// The lines of text drawn in an area of a picture: bands of rows with dark pixels (dark text on a light
// background), parted by blank rows.
inline int linesDrawn(const QImage &picture, const QRect &area) {
    int lines = 0;
    bool inLine = false;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        bool ink = false;
        for (int x = inside.left(); x <= inside.right() && !ink; ++x)
            ink = qGray(picture.pixel(x, y)) < 128;
        lines += ink && !inLine;
        inLine = ink;
    }
    return lines;
}

// The view's lines with text, each with its rectangle in the viewport, whose whole height is in sight.
inline QList<QPair<QString, QRect>> linesInSight(const QTextEdit &view) {
    QList<QPair<QString, QRect>> lines;
    const QTextDocument *document = view.document();
    const int height = view.viewport()->height();
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (block.text().trimmed().isEmpty()) continue;
        const QRect line = document->documentLayout()->blockBoundingRect(block).toRect().translated(
            -view.horizontalScrollBar()->value(), -view.verticalScrollBar()->value());
        if (line.top() >= 0 && line.bottom() < height) lines.append({block.text(), line});
    }
    return lines;
}

// The runs of the view's text whose colour (the view's text colour where a run has none of its own)
// does not stand out enough from the view's background.
inline QStringList runsHardToRead(const QTextEdit &view) {
    QStringList runs;
    const QColor base = view.palette().color(QPalette::Base);
    const QColor text = view.palette().color(QPalette::Text);
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat() || it.fragment().text().trimmed().isEmpty()) continue;
            const QColor color =
                format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : text;
            if (readablecolors::contrastRatio(color, base) < readablecolors::kMinimumContrast)
                runs << it.fragment().text();
        }
    return runs;
}

} // namespace textcontrast
