#include "ui/ReadableColors.h"

#include <QApplication>
#include <QList>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace readablecolors {

namespace {
double linear(double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mixed(const QColor &color, const QColor &toward, double amount) {
    const auto mix = [amount](double a, double b) { return a + (b - a) * amount; };
    const QColor from = color.toRgb();
    const QColor to = toward.toRgb();
    return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                            float(mix(from.blueF(), to.blueF())), from.alphaF());
}

// Greyed text (a disabled field's, a placeholder) need not read as well as text, but must still show.
constexpr double kGreyedContrast = 3.0;

// The palette the widget would have with no colours of its own.
QPalette inheritedPalette(const QWidget &widget) {
    return widget.parentWidget() ? widget.parentWidget()->palette() : QApplication::palette(&widget);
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
        const QColor candidate = mixed(color, toward, step / 10.0);
        if (contrastRatio(candidate, background) >= kMinimumContrast) return candidate;
    }
    return toward;
}

QColor readableOnBase(const QColor &color) {
    return readableOn(color, QGuiApplication::palette().color(QPalette::Base));
}

QColor textOn(const QColor &background, const QColor &preferred) {
    if (!background.isValid() ||
        (preferred.isValid() && contrastRatio(preferred, background) >= kMinimumContrast))
        return preferred;
    return isDark(background) ? QColor(Qt::white) : QColor(Qt::black);
}

void setBase(QWidget &view, const QColor &base) {
    const QPalette inherited = inheritedPalette(view);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Base, base);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor text = textOn(
            base, inherited.color(group == QPalette::Disabled ? QPalette::Active : group, QPalette::Text));
        // Greyed roles keep the desktop's grey where it shows on the base, else a grey between the text
        // and the base (a translucent grey is judged as a mix of its own).
        const auto greyed = [&](QPalette::ColorRole role) {
            const QColor own = inherited.color(group, role);
            const bool shows = own.alpha() == 255 && contrastRatio(own, base) >= kGreyedContrast;
            return shows ? own : mixed(text, base, 0.45);
        };
        palette.setColor(group, QPalette::Text, group == QPalette::Disabled ? greyed(QPalette::Text) : text);
        palette.setColor(group, QPalette::PlaceholderText, greyed(QPalette::PlaceholderText));
    }
    view.setPalette(palette);
}

void setWindowText(QWidget &label, const QColor &color) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, readableOn(color, palette.color(QPalette::Window)));
    label.setPalette(palette);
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
