#pragma once

// How text shows on screen: the lines drawn in an area of a picture, the lines a text view has in sight,
// and how strongly what is drawn stands out from the background.
#include "ui/ReadableColors.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPair>
#include <QRect>
#include <QScrollBar>
#include <QStringList>
#include <QTextBlock>
#include <QTextEdit>
#include <algorithm>
#include <cmath>

namespace textcontrast {

// The commonest colour of the area: the background the text is drawn on.
inline QColor commonest(const QImage &picture, const QRect &area) {
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int most = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (const int count = ++counts[picture.pixel(x, y)]; count > most) {
                most = count;
                best = picture.pixel(x, y);
            }
    return QColor::fromRgb(best);
}

// One colour of text drawn in an area: the colour of its fully inked pixels and how many pixels it and its
// smoothed edges (mixes of it with the background) take.
struct Ink {
    QColor color;
    int pixels = 0;
};

// The colours of text drawn on the background in the area, each found as its strongest pixel together
// with the pixels that lie between it and the background (its smoothed edges); only colours with at
// least leastPixels pixels, strongest first.
inline QList<Ink> inks(const QImage &picture, const QRect &area, const QColor &background,
                       int leastPixels = 8) {
    struct Pixel {
        QColor color;
        double red, green, blue, length; // away from the background
    };
    QList<Pixel> pixels;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // Too faint to tell its direction from the background.
            if (readablecolors::contrastRatio(c, background) < 1.25) continue;
            const double r = c.red() - background.red(), g = c.green() - background.green(),
                         b = c.blue() - background.blue();
            pixels.append({c, r, g, b, std::sqrt(r * r + g * g + b * b)});
        }
    std::sort(pixels.begin(), pixels.end(),
              [](const Pixel &a, const Pixel &b) { return a.length > b.length; });
    const auto alike = [](const Pixel &p, const Pixel &q) {
        return (p.red * q.red + p.green * q.green + p.blue * q.blue) / (p.length * q.length) >= 0.97;
    };
    QList<Ink> found;
    QList<bool> taken(pixels.size(), false);
    for (qsizetype i = 0; i < pixels.size(); ++i) {
        if (taken[i]) continue;
        const Pixel &strongest = pixels[i];
        Ink ink{strongest.color, 0};
        for (qsizetype j = i; j < pixels.size(); ++j) {
            if (taken[j] || !alike(pixels[j], strongest)) continue;
            taken[j] = true;
            ++ink.pixels;
        }
        // A stroke's smoothed edges lie the stroke's way from the background, so the stroke is the
        // strongest pixel that way, even where a near-alike ink found first counted it among its own.
        for (qsizetype j = 0; j < i; ++j)
            if (alike(pixels[j], strongest)) {
                ink.color = pixels[j].color;
                break;
            }
        if (ink.pixels >= leastPixels) found.append(ink);
    }
    return found;
}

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
