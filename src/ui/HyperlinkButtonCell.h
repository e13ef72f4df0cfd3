#pragma once

#include <QColor>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

class QAbstractItemView;

// A link cell for table columns, as a momentary-change button without border or bezel: the item's
// picture, then its title left-aligned in the link colour; while the mouse is pressed on the cell and
// stays over it, the title shows in the highlight colour. A release over the pressed cell clicks it; a
// cell without a title shows nothing and takes no click. The hand cursor shows over the view's cells.
class HyperlinkButtonCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Draws the cells of the view and tracks the mouse on them.
    explicit HyperlinkButtonCell(QAbstractItemView *view);

    void setTextColor(const QColor &color) { textColor_ = color; }
    void setHighlightColor(const QColor &color) { highlightColor_ = color; }
    void setFontSize(qreal size) { fontSize_ = size; }
    const QColor &textColor() const { return textColor_; }
    const QColor &highlightColor() const { return highlightColor_; }
    qreal fontSize() const { return fontSize_; }
    // Whether the cell shows pressed now.
    bool isHighlighted(const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

signals:
    void linkClicked(const QModelIndex &index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The cell with a title under the point of the view's viewport; invalid elsewhere.
    QModelIndex linkAt(const QPoint &point) const;
    void track(const QPoint &point);

    QAbstractItemView *view_;
    // The viewport whose events are watched, kept apart from the view: while the view is being taken
    // down, its viewport still sends events here, and the view is no longer one to ask.
    QWidget *const viewport_;
    QColor textColor_;
    QColor highlightColor_;
    qreal fontSize_;
    QPersistentModelIndex pressed_;
    bool inside_ = false;
};
