/*
 * Paints a push button whose face is a colour swatch. A click opens a window-modal colour dialog
 * with an alpha channel, and a picked colour is stored, repainted and announced through
 * colorChanged. With no colour set, or while disabled, the swatch is the flat disabled button
 * colour.
 */
#include "ui/ColorWell.h"

#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

ColorWell::ColorWell(QWidget *parent)
    : QPushButton(parent) {
    // Not auto-default, so focusing the well in a dialog does not make it the button Return
    // presses.
    setAutoDefault(false);
    setMinimumSize(44, 24);
    connect(this, &QPushButton::clicked, this, &ColorWell::showColorPanel);
}

void ColorWell::setColor(const std::optional<Color> &color) {
    color_ = color;
    update();
}

void ColorWell::showColorPanel() {
    // With no colour set, the dialog opens on white.
    auto *panel = new QColorDialog(color_ ? color_->toQColor() : QColor(Qt::white), window());
    panel->setObjectName(QStringLiteral("colorPanel"));
    panel->setOption(QColorDialog::ShowAlphaChannel);
    // The dialog deletes itself when closed, so each click makes a fresh one.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setWindowModality(Qt::WindowModal);
    // Only an accepted choice arrives here; cancelling leaves the colour as it was.
    connect(panel, &QColorDialog::colorSelected, this, [this](const QColor &picked) {
        setColor(Color::fromQColor(picked));
        emit colorChanged();
    });
    panel->open();
}

void ColorWell::paintEvent(QPaintEvent *) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The text is cleared so that the button frame draws without a title under the swatch.
    option.text.clear();
    painter.drawControl(QStyle::CE_PushButton, option);
    const QRect swatch = rect().adjusted(6, 5, -6, -5);
    if (!color_ || !isEnabled()) {
        painter.fillRect(swatch, palette().color(QPalette::Disabled, QPalette::Button));
        return;
    }
    // A translucent colour over a checkerboard, so its opacity shows.
    const int cell = 4;
    for (int y = swatch.top(); y <= swatch.bottom(); y += cell)
        for (int x = swatch.left(); x <= swatch.right(); x += cell)
            painter.fillRect(QRect(x, y, cell, cell).intersected(swatch),
                             ((x - swatch.left()) / cell + (y - swatch.top()) / cell) % 2 ? Qt::lightGray
                                                                                          : Qt::white);
    painter.fillRect(swatch, color_->toQColor());
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(swatch.adjusted(0, 0, -1, -1));
}
