/*
 * Draws a table column's cells as borderless link buttons and turns left-button presses on its
 * view's viewport into linkClicked signals. The event filter records the pressed cell in pressed_
 * and, as the mouse moves, keeps inside_ telling whether the pointer is still over that cell.
 * paint reads both through isHighlighted to pick the highlight colour. Each change of inside_, and
 * the end of a press, repaints only the pressed cell's rectangle. The filter lets every event
 * through, so the view still selects and scrolls as usual.
 */
#include "ui/HyperlinkButtonCell.h"

#include "ui/HandCursor.h"
#include "ui/LinkColors.h"
#include "ui/ReadableColors.h"
#include "ui/SystemFonts.h"

#include <QAbstractItemView>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

// The item's picture, as a model gives it.
QIcon iconOf(const QVariant &decoration) {
    // Icons pass as they are, and pixmaps and images are wrapped; any other decoration yields a
    // null icon, which paint skips.
    switch (decoration.typeId()) {
    case QMetaType::QIcon:
        return decoration.value<QIcon>();
    case QMetaType::QPixmap:
        return QIcon(decoration.value<QPixmap>());
    case QMetaType::QImage:
        return QIcon(QPixmap::fromImage(decoration.value<QImage>()));
    default:
        return {};
    }
}

QWidget *viewportOf(QAbstractItemView *view) {
    if (!view) qFatal("HyperlinkButtonCell needs the view whose cells it draws");
    return view->viewport();
}

} // namespace

HyperlinkButtonCell::HyperlinkButtonCell(QAbstractItemView *view)
    : QStyledItemDelegate(view)
    , view_(view)
    , viewport_(viewportOf(view))
    , textColor_(linkcolors::text())
    , highlightColor_(linkcolors::highlight())
    , fontSize_(systemfonts::smallSystemFontSize()) {
    viewport_->setCursor(handcursor::cursor());
    viewport_->installEventFilter(this);
}

bool HyperlinkButtonCell::isHighlighted(const QModelIndex &index) const {
    return inside_ && pressed_.isValid() && index == pressed_;
}

void HyperlinkButtonCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    const QString title = index.data(Qt::DisplayRole).toString();
    // A cell without a title draws nothing, not even its icon, and returns before save, so no
    // restore is owed.
    if (title.isEmpty()) return;
    painter->save();
    // The text gets a 2-pixel margin on each side and, with an icon, starts 3 pixels past it. In a
    // 20-pixel row the icon is 16 pixels square and sits 2 pixels below the top.
    QRect room = option.rect.adjusted(2, 0, -2, 0);
    const QIcon icon = iconOf(index.data(Qt::DecorationRole));
    if (!icon.isNull()) {
        const int side = std::min(room.height(), 16);
        icon.paint(painter, QRect(room.left(), room.top() + (room.height() - side) / 2, side, side));
        room.setLeft(room.left() + side + 3);
    }
    painter->setFont(systemfonts::systemFont(fontSize_));
    // On the row's own background: the alternate rows' where the table alternates them.
    const bool alternate = option.features.testFlag(QStyleOptionViewItem::Alternate);
    painter->setPen(readablecolors::readableOn(
        isHighlighted(index) ? highlightColor_ : textColor_,
        option.palette.color(alternate ? QPalette::AlternateBase : QPalette::Base)));
    painter->drawText(room, Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(title, Qt::ElideRight, room.width()));
    painter->restore();
}

QModelIndex HyperlinkButtonCell::linkAt(const QPoint &point) const {
    const QModelIndex index = view_->indexAt(point);
    return index.data(Qt::DisplayRole).toString().isEmpty() ? QModelIndex() : index;
}

void HyperlinkButtonCell::track(const QPoint &point) {
    // Only a change in inside_ repaints, so moves that stay inside or stay outside the pressed
    // cell cost nothing.
    const bool inside = linkAt(point) == pressed_;
    if (inside == inside_) return;
    inside_ = inside;
    view_->viewport()->update(view_->visualRect(pressed_));
}

bool HyperlinkButtonCell::eventFilter(QObject *watched, QEvent *event) {
    if (watched != viewport_) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto &mouse = *static_cast<QMouseEvent *>(event);
        if (mouse.button() != Qt::LeftButton) return false;
        // A press on a cell without a title leaves pressed_ invalid, so neither the moves nor the
        // release do anything. On a titled cell, track finds the pointer over it and turns the
        // highlight on at once.
        pressed_ = linkAt(mouse.position().toPoint());
        inside_ = false;
        if (pressed_.isValid()) track(mouse.position().toPoint());
        return false;
    }
    case QEvent::MouseMove:
        if (pressed_.isValid()) track(static_cast<QMouseEvent *>(event)->position().toPoint());
        return false;
    case QEvent::MouseButtonRelease: {
        const auto &mouse = *static_cast<QMouseEvent *>(event);
        if (mouse.button() != Qt::LeftButton || !pressed_.isValid()) return false;
        const QModelIndex clicked =
            linkAt(mouse.position().toPoint()) == pressed_ ? QModelIndex(pressed_) : QModelIndex();
        // The rectangle is taken while pressed_ still names the cell; once pressed_ is cleared
        // there would be no cell to repaint the highlight away from.
        const QRect cell = view_->visualRect(pressed_);
        pressed_ = QPersistentModelIndex();
        inside_ = false;
        view_->viewport()->update(cell);
        // The signal goes out after the state is reset, so a slot that asks isHighlighted sees the
        // cell released.
        if (clicked.isValid()) emit linkClicked(clicked);
        return false;
    }
    default:
        return false;
    }
}
