/*
 * Paints a text cell with a leading image and an optional badge over it, sizes such cells and
 * places their editor. Each row's image and badge come from the model, falling back to the cell's
 * own. The static frame helpers split a cell into an inset image strip and a text part. paint,
 * sizeHint and updateEditorGeometry all use them with the image size from imageForIndex, so
 * drawing, sizing and editing agree. The style draws the text and the row background, with the
 * model's decoration stripped from its option so that it does not draw the image a second time.
 */
#include "ui/ImageAndTextCell.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QStyle>
#include <cmath>

ImageAndTextCell::ImageAndTextCell(QObject *parent)
    : QStyledItemDelegate(parent) {}

void ImageAndTextCell::setImage(const QPixmap &image) {
    // Equal cache keys mean the same pixmap data, so setting it again changes nothing.
    if (image.cacheKey() == image_.cacheKey()) return;
    image_ = image;
}

void ImageAndTextCell::setBadge(const QPixmap &badge) {
    if (badge.cacheKey() == badge_.cacheKey()) return;
    badge_ = badge;
}

QRect ImageAndTextCell::imageFrameForCellFrame(const QRect &cellFrame, const QSize &imageSize) {
    if (!imageSize.isValid() || imageSize.isEmpty()) return {};
    // The image is centred with the odd pixel going below: a 21-pixel frame at y 10 with a
    // 16-pixel image gives ceil(2.5) = 3, so y 13, and x sits 3 right of the frame's edge.
    const int y = cellFrame.y() + int(std::ceil((cellFrame.height() - imageSize.height()) / 2.0));
    return {QPoint(cellFrame.x() + kImageInset, y), imageSize};
}

QRect ImageAndTextCell::textFrameForCellFrame(const QRect &cellFrame, const QSize &imageSize) {
    const int strip = kImageInset + (imageSize.isValid() ? imageSize.width() : 0);
    // The cut is clamped so the left edge never passes the right. A 100-wide frame with a 16-wide
    // image keeps its last 81 pixels; with no image only the 3-pixel inset is cut.
    return cellFrame.adjusted(std::min(strip, cellFrame.width()), 0, 0, 0);
}

QPixmap ImageAndTextCell::pixmapFrom(const QVariant &value) {
    if (value.canConvert<QPixmap>() && value.metaType().id() == QMetaType::QPixmap)
        return value.value<QPixmap>();
    if (value.metaType().id() == QMetaType::QImage) return QPixmap::fromImage(value.value<QImage>());
    if (value.metaType().id() == QMetaType::QIcon) {
        const QIcon icon = value.value<QIcon>();
        const QList<QSize> sizes = icon.availableSizes();
        // An icon gives its first listed size, or 16 by 16 when it lists none.
        return icon.pixmap(sizes.isEmpty() ? QSize(16, 16) : sizes.first());
    }
    return {};
}

QPixmap ImageAndTextCell::imageForIndex(const QModelIndex &index) const {
    const QPixmap fromModel = pixmapFrom(index.data(Qt::DecorationRole));
    return fromModel.isNull() ? image_ : fromModel;
}

QPixmap ImageAndTextCell::badgeForIndex(const QModelIndex &index) const {
    const QPixmap fromModel = pixmapFrom(index.data(BadgeRole));
    return fromModel.isNull() ? badge_ : fromModel;
}

void ImageAndTextCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const {
    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    text.icon = QIcon();
    text.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();

    const QPixmap image = imageForIndex(index);
    // With no image the style draws the whole cell and no badge is drawn.
    if (image.isNull()) {
        style->drawControl(QStyle::CE_ItemViewItem, &text, painter, widget);
        return;
    }
    const QSize imageSize = image.deviceIndependentSize().toSize();
    // The strip under the image takes the row's background and selection too.
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &text, painter, widget);
    const QRect imageFrame = imageFrameForCellFrame(option.rect, imageSize);
    painter->save();
    painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter->drawPixmap(imageFrame.topLeft(), image);
    const QPixmap badge = badgeForIndex(index);
    if (!badge.isNull()) painter->drawPixmap(imageFrame.topLeft(), badge);
    painter->restore();
    text.rect = textFrameForCellFrame(option.rect, imageSize);
    style->drawControl(QStyle::CE_ItemViewItem, &text, painter, widget);
}

QSize ImageAndTextCell::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    QStyleOptionViewItem text = option;
    initStyleOption(&text, index);
    text.icon = QIcon();
    text.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    QSize size = style->sizeFromContents(QStyle::CT_ItemViewItem, &text, QSize(), widget);
    const QPixmap image = imageForIndex(index);
    const QSize imageSize = image.isNull() ? QSize(0, 0) : image.deviceIndependentSize().toSize();
    // The inset is added even without an image. An 80 by 18 text with a 16 by 16 image and a row
    // height of 20 gives 99 by 20.
    size.rwidth() += kImageInset + imageSize.width();
    size.setHeight(std::max({size.height(), imageSize.height(), rowHeight_}));
    return size;
}

QWidget *ImageAndTextCell::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const {
    // Returning a null editor keeps the view from editing at all.
    if (!editable_) return nullptr;
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    if (editor) editor->setObjectName(QStringLiteral("fieldEditor"));
    return editor;
}

void ImageAndTextCell::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                            const QModelIndex &index) const {
    const QPixmap image = imageForIndex(index);
    editor->setGeometry(textFrameForCellFrame(
        option.rect, image.isNull() ? QSize() : image.deviceIndependentSize().toSize()));
}
