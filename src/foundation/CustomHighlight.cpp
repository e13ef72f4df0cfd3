#include "foundation/CustomHighlight.h"

#include <QGuiApplication>
#include <QPalette>
#include <optional>

namespace customhighlight {
namespace {

// The pair the application delegate sets at launch, before any list draws.
std::optional<Color> &highlight() {
    static std::optional<Color> color;
    return color;
}

std::optional<Color> &highlightText() {
    static std::optional<Color> color;
    return color;
}

// Every view that draws selected rows with the palette picks the colour up.
void applyToPalette(QPalette::ColorRole role, const Color &color) {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance())) return;
    QPalette palette = QGuiApplication::palette();
    palette.setColor(QPalette::All, role, color.toQColor());
    QGuiApplication::setPalette(palette);
}

} // namespace

void setCustomHighlightColor(const Color &color) {
    highlight() = color;
    applyToPalette(QPalette::Highlight, color);
}

void setCustomHighlightTextColor(const Color &color) {
    highlightText() = color;
    applyToPalette(QPalette::HighlightedText, color);
}

Color alternateSelectedControlColor() {
    return highlight().value_or(Color::rgb(0, 0, 0));
}

Color alternateSelectedControlTextColor() {
    return highlightText().value_or(Color::white(1));
}

} // namespace customhighlight
