#include "ui/ReadableColors.h"

#include <QGuiApplication>
#include <QList>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace readablecolors {

namespace {
double linear(double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mixed(const QColor &color, const QColor &toward, double amount) {
    const auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
    return QColor::fromRgbF(float(mix(color.redF(), toward.redF())),
                            float(mix(color.greenF(), toward.greenF())),
                            float(mix(color.blueF(), toward.blueF())), color.alphaF());
}
} // namespace

double relativeLuminance(const QColor &color) {
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

bool isDark(const QColor &background) {
    // Darker than mid-grey: white text reads better on it than black.
    return contrastRatio(background, Qt::white) > contrastRatio(background, Qt::black);
}

double contrastRatio(const QColor &a, const QColor &b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor &color, const QColor &background) {
    if (!color.isValid() || !background.isValid() || !isDark(background) ||
        contrastRatio(color, background) >= kMinimumContrast)
        return color;
    const QColor toward(Qt::white);
    // The least mix that reads; ten steps are fine enough for text.
    for (int step = 1; step <= 10; ++step) {
        const QColor candidate = mixed(color.toRgb(), toward, step / 10.0);
        if (contrastRatio(candidate, background) >= kMinimumContrast) return candidate;
    }
    return toward;
}

QColor readableOnBase(const QColor &color) {
    return readableOn(color, QGuiApplication::palette().color(QPalette::Base));
}

void makeReadable(QTextDocument *document, const QColor &background, int from) {
    if (!document || !isDark(background)) return;
    // The runs are found first and changed afterwards: a change of format splits the fragments a walk
    // over them would be reading.
    struct Run {
        int start;
        int end;
        QColor color;
    };
    QList<Run> runs;
    for (QTextBlock block = document->findBlock(from); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::ForegroundBrush) || format.isImageFormat()) continue;
            const QColor readable = readableOn(format.foreground().color(), background);
            if (readable != format.foreground().color())
                runs.append(
                    {std::max(from, fragment.position()), fragment.position() + fragment.length(), readable});
        }
    QTextCursor cursor(document);
    for (const Run &run : std::as_const(runs)) {
        cursor.setPosition(run.start);
        cursor.setPosition(run.end, QTextCursor::KeepAnchor);
        QTextCharFormat change;
        change.setForeground(run.color);
        cursor.mergeCharFormat(change);
    }
}

} // namespace readablecolors
