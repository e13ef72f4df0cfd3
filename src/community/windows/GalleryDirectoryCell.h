#pragma once

#include <QFontMetrics>
#include <QSize>
#include <QStyledItemDelegate>

// Draws one member of the gallery: the picture whole, at its own size and centred in a box as large as a
// member's large picture, with the member's name as plain text on a line of its own beneath it, in the
// view's palette. Main thread only.
class GalleryDirectoryCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kMargin = 4;

    explicit GalleryDirectoryCell(QObject *parent = nullptr);

    // The size of a cell whose name is set in a font of these metrics.
    static QSize cellSize(const QFontMetrics &metrics);
    // Where the picture box and the name line lie in a cell.
    static QRect pictureBox(const QRect &cell);
    static QRect nameLine(const QRect &cell, const QFontMetrics &metrics);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
