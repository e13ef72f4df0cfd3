#pragma once

#include <QColor>
#include <QStyledItemDelegate>

// A link cell for table columns: the item's text in the link colour, in the highlight colour
// while the mouse is pressed on it, with the hand cursor over the table's cells.
class HyperlinkButtonCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit HyperlinkButtonCell(QObject *parent = nullptr);

    void setTextColor(const QColor &color) { textColor_ = color; }
    void setHighlightColor(const QColor &color) { highlightColor_ = color; }
    void setFontSize(qreal size) { fontSize_ = size; }
    const QColor &textColor() const { return textColor_; }
    const QColor &highlightColor() const { return highlightColor_; }
    qreal fontSize() const { return fontSize_; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

signals:
    void linkClicked(const QModelIndex &index);

private:
    QColor textColor_;
    QColor highlightColor_;
    qreal fontSize_;
    QPersistentModelIndex pressed_;
};
