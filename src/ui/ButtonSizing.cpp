/*
 * Computes a push button's least width from its title text, the style's frame width and its icon,
 * and sets that as the button's minimum width.
 */
#include "ui/ButtonSizing.h"

#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace buttonsizing {

int titleWidth(const QPushButton &button) {
    constexpr int kPadding = 8;
    QStyleOptionButton option;
    option.initFrom(&button);
    const int frame = button.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &button);
    // A 50-pixel title with a 2-pixel frame gives 50 + 2 × (2 + 8) = 70.
    int width = button.fontMetrics().horizontalAdvance(button.text()) + 2 * (frame + kPadding);
    if (!button.icon().isNull()) width += button.iconSize().width() + 4;
    return width;
}

void allowShrinkingToTitle(QPushButton &button) {
    button.setMinimumWidth(titleWidth(button));
}

} // namespace buttonsizing
