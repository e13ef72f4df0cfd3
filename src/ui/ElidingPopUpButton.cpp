#include "ui/ElidingPopUpButton.h"

#include <QAbstractItemView>
#include <algorithm>

ElidingPopUpButton::ElidingPopUpButton(QWidget *parent)
    : QComboBox(parent) {
    // Measured by a number of characters rather than by its items, however long they are.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(kShownCharacters);
    view()->setTextElideMode(Qt::ElideRight);
}

void ElidingPopUpButton::showPopup() {
    QComboBox::showPopup();
    // Some styles widen the list to its longest item.
    QWidget *list = view()->window();
    const int most = std::max(width(), fontMetrics().averageCharWidth() * kWidestListCharacters);
    if (list != window() && list->width() > most) list->resize(most, list->height());
}
