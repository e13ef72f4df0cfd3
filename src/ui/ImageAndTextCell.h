#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

// A text cell with a leading image (a state icon) and an optional badge drawn over that image. The
// image and badge of a row come from the model (Qt::DecorationRole and BadgeRole), else from the cell's
// own; a badge is drawn only over an image. Editing happens in the text part only.
class ImageAndTextCell : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int BadgeRole = Qt::UserRole + 0x4401;
    // The gap between the leading edge and the image.
    static constexpr int kImageInset = 3;

    explicit ImageAndTextCell(QObject *parent = nullptr);

    void setImage(const QPixmap &image);
    const QPixmap &image() const { return image_; }
    void setBadge(const QPixmap &badge);
    const QPixmap &badge() const { return badge_; }
    void setEditable(bool editable) { editable_ = editable; }
    bool isEditable() const { return editable_; }
    // The least height of a row; 0 leaves it to the font and the image.
    void setRowHeight(int height) { rowHeight_ = height; }
    int rowHeight() const { return rowHeight_; }

    // Where an image of this size sits in a cell frame; the zero rectangle for no image.
    static QRect imageFrameForCellFrame(const QRect &cellFrame, const QSize &imageSize);
    QRect imageFrameForCellFrame(const QRect &cellFrame) const {
        return imageFrameForCellFrame(cellFrame,
                                      image_.isNull() ? QSize() : image_.deviceIndependentSize().toSize());
    }
    // The part of the frame right of the image strip, where the text is drawn and edited.
    static QRect textFrameForCellFrame(const QRect &cellFrame, const QSize &imageSize);

    // The image and badge a row shows.
    QPixmap imageForIndex(const QModelIndex &index) const;
    QPixmap badgeForIndex(const QModelIndex &index) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;

private:
    static QPixmap pixmapFrom(const QVariant &value);

    QPixmap image_;
    QPixmap badge_;
    bool editable_ = false;
    int rowHeight_ = 0;
};
