#include "ui/HyperlinkButtonCell.h"

#include "ui/HandCursor.h"
#include "ui/LinkColors.h"
#include "ui/ReadableColors.h"
#include "ui/SystemFonts.h"

#include <QAbstractItemView>
#include <QMouseEvent>
#include <QPainter>

HyperlinkButtonCell::HyperlinkButtonCell(QObject *parent)
    : QStyledItemDelegate(parent)
    , textColor_(linkcolors::text())
    , highlightColor_(linkcolors::highlight())
    , fontSize_(systemfonts::smallSystemFontSize()) {
    if (auto *view = qobject_cast<QAbstractItemView *>(parent))
        view->viewport()->setCursor(handcursor::cursor());
}

void HyperlinkButtonCell::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const {
    painter->save();
    painter->setFont(systemfonts::systemFont(fontSize_));
    // On the row's own background: the alternate rows' where the table alternates them.
    const bool alternate = option.features.testFlag(QStyleOptionViewItem::Alternate);
    painter->setPen(readablecolors::readableOn(
        index == pressed_ ? highlightColor_ : textColor_,
        option.palette.color(alternate ? QPalette::AlternateBase : QPalette::Base)));
    const QString title = index.data(Qt::DisplayRole).toString();
    painter->drawText(option.rect.adjusted(2, 0, -2, 0), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(title, Qt::ElideRight, option.rect.width() - 4));
    painter->restore();
}

bool HyperlinkButtonCell::editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) {
    if (event->type() == QEvent::MouseButtonPress) {
        pressed_ = index;
        return false;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const bool inside = option.rect.contains(static_cast<QMouseEvent *>(event)->position().toPoint());
        const bool same = index == pressed_;
        pressed_ = QPersistentModelIndex();
        if (inside && same) emit linkClicked(index);
    }
    return false;
}
