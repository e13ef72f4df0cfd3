#include "ui/ReadableColors.h"

#include "platform/TextDocumentColors.h"
#include "ui/ReadableTextKeeper.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QList>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QTextDocument>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <optional>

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

// The colour as a screen of 8 bits a channel draws it, so that what is judged is what shows.
QColor onScreen(const QColor &color) {
    const QColor rgb = color.toRgb();
    return QColor(rgb.red(), rgb.green(), rgb.blue(), rgb.alpha());
}

// As many mixes as a screen shows steps between a channel's darkest and lightest.
constexpr int kMixSteps = 255;
constexpr double kMostContrast = 21.0;

// Greyed text (a disabled field's, a placeholder) need not read as well as text, but must still show.
constexpr double kGreyedContrast = 3.0;

// The most of a widget's area whose background is looked at: enough to find its commonest colour.
constexpr int kMostJudgedWidth = 320;
constexpr int kMostJudgedHeight = 120;

// The background the widget fills itself, if it fills one that hides what lies behind it.
std::optional<QColor> ownBackground(const QWidget &widget) {
    if (qobject_cast<const QLineEdit *>(&widget)) return widget.palette().color(QPalette::Base);
    if (const auto *button = qobject_cast<const QPushButton *>(&widget); button && !button->isFlat())
        return widget.palette().color(QPalette::Button);
    const QWidget *filled = &widget;
    if (const auto *area = qobject_cast<const QAbstractScrollArea *>(&widget)) filled = area->viewport();
    if (!filled->autoFillBackground()) return std::nullopt;
    const QColor own = filled->palette().color(filled->backgroundRole());
    return own.alpha() == 255 ? std::optional<QColor>(own) : std::nullopt;
}

QColor commonest(const QImage &picture) {
    QHash<QRgb, int> counts;
    QRgb best = 0;
    int most = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (const int count = ++counts[pixel]; count > most) {
                most = count;
                best = pixel;
            }
        }
    return QColor::fromRgb(best);
}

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
    return readableOn(color, std::initializer_list<QColor>{background});
}

QColor readableOn(const QColor &color, std::initializer_list<QColor> backgrounds) {
    QList<double> luminances;
    for (const QColor &background : backgrounds)
        if (background.isValid()) luminances << relativeLuminance(background);
    const auto weakest = [&luminances](const QColor &candidate) {
        const double own = relativeLuminance(candidate);
        double least = kMostContrast;
        for (const double behind : std::as_const(luminances))
            least = std::min(least, (std::max(own, behind) + 0.05) / (std::min(own, behind) + 0.05));
        return least;
    };
    if (!color.isValid() || luminances.isEmpty() || weakest(color) >= kMinimumContrast) return color;
    // Mixed with white or black, a colour keeps its hue. Step by step, as finely as a screen shows
    // colours, toward both at once: the first mix that reads wins, the stronger one of two that read at
    // the same step.
    const QColor lighter(Qt::white);
    const QColor darker(Qt::black);
    const auto firstReading = [&](double contrast) -> std::optional<QColor> {
        for (int step = 1; step <= kMixSteps; ++step) {
            const double amount = double(step) / kMixSteps;
            const QColor up = onScreen(mixed(color, lighter, amount));
            const QColor down = onScreen(mixed(color, darker, amount));
            const double upContrast = weakest(up);
            const double downContrast = weakest(down);
            if (std::max(upContrast, downContrast) >= contrast) return upContrast >= downContrast ? up : down;
        }
        return std::nullopt;
    };
    if (const std::optional<QColor> moved = firstReading(kMovedContrast)) return *moved;
    // A mid grey where no mix stands out that far.
    if (const std::optional<QColor> moved = firstReading(kMinimumContrast)) return *moved;
    // Backgrounds too far apart for any mix (black and white rows): the one that reads best on them.
    return weakest(lighter) >= weakest(darker) ? lighter : darker;
}

QColor readableOnBase(const QColor &color) {
    const QPalette palette = QGuiApplication::palette();
    return readableOn(color, {palette.color(QPalette::Base), palette.color(QPalette::AlternateBase)});
}

QColor backgroundBehind(const QWidget &widget) {
    if (const std::optional<QColor> own = ownBackground(widget)) return *own;
    if (!widget.isVisible() || widget.isWindow() || widget.size().isEmpty())
        return widget.palette().color(widget.backgroundRole());
    // The parents are drawn one over the other, from the window in, each without its children, over the
    // middle of the widget's area; what shows there most is the background.
    const QSize size(std::min(widget.width(), kMostJudgedWidth),
                     std::min(widget.height(), kMostJudgedHeight));
    const QRect area(QPoint((widget.width() - size.width()) / 2, (widget.height() - size.height()) / 2),
                     size);
    QList<QWidget *> parents;
    for (QWidget *parent = widget.parentWidget(); parent; parent = parent->parentWidget()) {
        parents.prepend(parent);
        if (parent->isWindow()) break;
    }
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(parents.first()->palette().color(QPalette::Window));
    QPainter painter(&picture);
    for (QWidget *parent : std::as_const(parents)) {
        // A parent that fills no background of its own lets what is behind it show.
        const bool fills = parent->isWindow() || parent->autoFillBackground();
        parent->render(&painter, QPoint(), QRegion(QRect(widget.mapTo(parent, area.topLeft()), size)),
                       fills ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
    }
    painter.end();
    return commonest(picture);
}

void keepReadable(QWidget &widget, QPalette::ColorRole role, const QColor &color) {
    ReadableTextKeeper::of(widget).keep(role, color);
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
    keepReadable(label, QPalette::WindowText, color);
}

void makeReadable(QTextDocument *document, const QColor &background, int from) {
    if (!document || !background.isValid()) return;
    // A transcript holds thousands of runs in a handful of colours: each colour is judged once.
    QHash<quint64, QColor> judged;
    textdocumentcolors::show(
        *document,
        [&](const QColor &given) {
            const quint64 key = given.rgba64();
            if (const auto known = judged.constFind(key); known != judged.cend()) return *known;
            return *judged.insert(key, readableOn(given, background));
        },
        from);
}

} // namespace readablecolors
