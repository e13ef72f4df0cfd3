/*
 * Lays out and paints one gallery cell: a box the size of a large member picture, centred across
 * the cell a margin below its top, and one name line a margin below the box. cellSize, pictureBox
 * and nameLine share that geometry, so the size sizeHint reports and the places paint draws at
 * agree. paint draws the style's item panel first, then the decoration pixmap and then the elided
 * display text.
 */
#include "community/windows/GalleryDirectoryCell.h"

#include "community/windows/MemberPicture.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>

GalleryDirectoryCell::GalleryDirectoryCell(QObject *parent)
    : QStyledItemDelegate(parent) {}

QSize GalleryDirectoryCell::cellSize(const QFontMetrics &metrics) {
    const QSize box = MemberPicture::kLargeSize;
    // The width is the box plus a margin on each side. The height stacks margin, box, margin, one
    // text line and margin: at 160x120 with a 13-pixel font, the cell is 168 by 145.
    return {box.width() + 2 * kMargin, kMargin + box.height() + kMargin + metrics.height() + kMargin};
}

QRect GalleryDirectoryCell::pictureBox(const QRect &cell) {
    const QSize box = MemberPicture::kLargeSize;
    return {cell.x() + (cell.width() - box.width()) / 2, cell.y() + kMargin, box.width(), box.height()};
}

QRect GalleryDirectoryCell::nameLine(const QRect &cell, const QFontMetrics &metrics) {
    const QRect box = pictureBox(cell);
    // QRect::bottom() is one less than y plus height, so the +1 is needed for the name to start a
    // full margin below the box.
    return {cell.x() + kMargin, box.bottom() + 1 + kMargin, cell.width() - 2 * kMargin, metrics.height()};
}

QSize GalleryDirectoryCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    return cellSize(option.fontMetrics);
}

void GalleryDirectoryCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
    QStyleOptionViewItem cell(option);
    initStyleOption(&cell, index);
    const QWidget *view = option.widget;
    const QStyle *style = view ? view->style() : QApplication::style();
    // Drawn with the option that initStyleOption filled, so selection and hover backgrounds lie
    // beneath the picture and the name.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &cell, painter, view);

    painter->save();
    const QRect box = pictureBox(option.rect);
    const QPixmap picture = index.data(Qt::DecorationRole).value<QPixmap>();
    if (!picture.isNull()) {
        // Member pictures come no larger than the box; anything else is fitted into it, never cut.
        const QSize size = picture.size().boundedTo(box.size()) == picture.size()
                               ? picture.size()
                               : picture.size().scaled(box.size(), Qt::KeepAspectRatio);
        // Centres the picture's size in the box: a 100x80 picture in a 160x120 box sits 30 pixels
        // in and 20 pixels down.
        const QRect at(box.x() + (box.width() - size.width()) / 2,
                       box.y() + (box.height() - size.height()) / 2, size.width(), size.height());
        painter->drawPixmap(at, picture);
    }
    const bool selected = option.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        option.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(option.font);
    const QRect line = nameLine(option.rect, option.fontMetrics);
    const QString name = index.data(Qt::DisplayRole).toString();
    // Elided to the line's width, so a long name ends in an ellipsis instead of running into the
    // next cell.
    painter->drawText(line, int(Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine),
                      option.fontMetrics.elidedText(name, Qt::ElideRight, line.width()));
    // Undoes the pen and font set above, leaving the painter as the view passed it.
    painter->restore();
}
