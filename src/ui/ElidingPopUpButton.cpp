#include "ui/ElidingPopUpButton.h"

#include <QAbstractItemView>
#include <QStyleOptionComboBox>
#include <QStylePainter>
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

QRect ElidingPopUpButton::titleArea() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    QRect area = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The style draws the icon in the same field, before the title, and keeps a pixel clear either side.
    if (!option.currentIcon.isNull()) area.setLeft(area.left() + option.iconSize.width() + 4);
    return area.adjusted(1, 0, -1, 0);
}

QString ElidingPopUpButton::shownTitle() const {
    return fontMetrics().elidedText(currentText().left(kMostDrawnCharacters), Qt::ElideRight,
                                    titleArea().width());
}

void ElidingPopUpButton::paintEvent(QPaintEvent *) {
    // As the pop-up draws itself, with its title cut to its room: the style would clip it mid-letter.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QString title = shownTitle();
    option.currentText = title;
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    tip_.follow(*this, currentText(), title != currentText());
}
