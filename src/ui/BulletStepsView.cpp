/*
 * Paints an assistant's step titles one per row and marks the selected one with a bullet. Title
 * colours are chosen to read on the background the keeper reports. next and previous move the
 * selection within the list and repaint. setSelectedIndex accepts any index and repaints, so an
 * index past the end leaves no row selected.
 */
#include "ui/BulletStepsView.h"

#include "ui/ReadableColors.h"
#include "ui/ReadableTextKeeper.h"
#include "ui/SystemFonts.h"

#include <QPainter>

BulletStepsView::BulletStepsView(QWidget *parent)
    : QWidget(parent)
    , selectedColor_(Qt::white)
    , normalColor_(QColor::fromRgbF(0.22f, 0.32f, 0.45f, 1))
    , font_(systemfonts::systemFont())
    , keeper_(ReadableTextKeeper::of(*this)) {}

void BulletStepsView::setSelectedIndex(quint32 index) {
    selectedIndex_ = index;
    update();
}

void BulletStepsView::next() {
    if (items_.isEmpty() || selectedIndex_ + 1 >= quint32(items_.size())) return;
    ++selectedIndex_;
    update();
}

void BulletStepsView::previous() {
    if (items_.isEmpty() || selectedIndex_ == 0) return;
    --selectedIndex_;
    update();
}

QRect BulletStepsView::rowRect(int row) const {
    return QRect(0, kRowHeight * row, width(), kRowHeight);
}

QColor BulletStepsView::titleColor(int row) const {
    // Rows are compared as unsigned, so a negative row never matches.
    return quint32(row) == selectedIndex_ ? selectedColor_ : normalColor_;
}

QColor BulletStepsView::shownTitleColor(int row) const {
    // The colour actually painted: titleColor adjusted for the current background.
    return readablecolors::readableOn(titleColor(row), keeper_.background());
}

void BulletStepsView::paintEvent(QPaintEvent *) {
    if (items_.isEmpty()) return;
    QPainter painter(this);
    for (int i = 0; i < items_.size(); ++i) {
        const bool selected = quint32(i) == selectedIndex_;
        drawBulletAtRect(painter, rowRect(i), selected);
        drawTextString(painter, items_.at(i), rowRect(i), selected);
    }
}

void BulletStepsView::drawBulletAtRect(QPainter &painter, const QRect &row, bool isSelected) const {
    if (!isSelected) return; // the other steps' bullets are drawn fully transparent
    // Loaded once, on first use, and shared by every instance.
    static const QImage bullet(QStringLiteral(":/images/Bullet.png"));
    // A 16-point square at the row's left edge, one point below its top.
    const QRect square(row.x(), row.y() + 1, 16, 16);
    if (!bullet.isNull()) {
        painter.drawImage(square, bullet);
        return;
    }
    // Without the picture, a plain dot in the title's colour marks the current step.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(readablecolors::readableOn(selectedColor_, keeper_.background()));
    painter.drawEllipse(square.adjusted(4, 4, -4, -4));
    painter.restore();
}

void BulletStepsView::drawTextString(QPainter &painter, const QString &text, const QRect &row,
                                     bool isSelected) const {
    painter.setFont(font_);
    painter.setPen(
        readablecolors::readableOn(isSelected ? selectedColor_ : normalColor_, keeper_.background()));
    // The title starts 20 points in, past the 16-point bullet square.
    painter.drawText(row.translated(20, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
}
