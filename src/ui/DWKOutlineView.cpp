#include "ui/DWKOutlineView.h"

#include "ui/DWKOutlineViewDelegate.h"
#include "ui/DWKReloadable.h"
#include "ui/DWKViewSupport.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSet>
#include <utility>

DWKOutlineView::DWKOutlineView(QWidget *parent)
    : QTreeView(parent) {
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        const QVariant identity = index.data(ItemIdentityRole);
        if (identity.isValid() && !expandedIdentities_.contains(identity))
            expandedIdentities_.append(identity);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex &index) {
        const QVariant identity = index.data(ItemIdentityRole);
        if (identity.isValid()) expandedIdentities_.removeAll(identity);
    });
}

void DWKOutlineView::setHighlightColor(const QColor &color) {
    highlightColor_ = color;
    dwkviewsupport::setHighlightColor(this, color);
}

void DWKOutlineView::setModel(QAbstractItemModel *model) {
    disconnect(resetConnection_);
    QTreeView::setModel(model);
    // The rows selected as a reset begins, numbered as they are shown, are selected again after it.
    if (model)
        resetConnection_ = connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            selectedBeforeReset_ = selectedRows();
            modelWasReset_ = true;
        });
}

bool DWKOutlineView::isTrackingMouse() const {
    // A release the view never saw (a popup took the pointer) does not hold reloads back for good.
    return dragging_ || (leftButtonHeld_ && QGuiApplication::mouseButtons().testFlag(Qt::LeftButton));
}

void DWKOutlineView::reloadData() {
    if (isEditing() || isTrackingMouse()) {
        // A reset would destroy the open editor, and with it the member's typing, or forget the row
        // being pressed or dragged.
        reloadHeldBack_ = true;
        return;
    }
    reloadHeldBack_ = false;
    // The model may already hold other items at the rows the view knows, so expansion goes by the
    // identities noted when items expanded.
    modelWasReset_ = false;
    if (auto *reloadable = dynamic_cast<DWKReloadable *>(model())) {
        reloadable->reloadModel();
    } else {
        selectedBeforeReset_ = selectedRows();
        reset();
        modelWasReset_ = true;
    }
    // Rows moved by row signals took their selection and expansion with them.
    if (modelWasReset_) {
        const QList<QVariant> expanded = std::exchange(expandedIdentities_, {});
        restoreExpanded(rootIndex(), expanded);
        expandedIdentities_.clear();
        collectExpanded(rootIndex(), expandedIdentities_);
        // The platform list keeps its selected row numbers across a reload.
        for (int row : std::exchange(selectedBeforeReset_, {}))
            if (row < numberOfRows()) selectRow(row, true);
    }
    emit didReloadData();
}

void DWKOutlineView::collectExpanded(const QModelIndex &parent, QList<QVariant> &identities) const {
    if (!model()) return;
    for (int row = 0, rows = model()->rowCount(parent); row < rows; ++row) {
        const QModelIndex child = model()->index(row, 0, parent);
        if (!isExpanded(child)) continue;
        const QVariant identity = child.data(ItemIdentityRole);
        if (identity.isValid()) identities.append(identity);
        collectExpanded(child, identities);
    }
}

void DWKOutlineView::restoreExpanded(const QModelIndex &parent, const QList<QVariant> &identities) {
    if (!model() || identities.isEmpty()) return;
    for (int row = 0, rows = model()->rowCount(parent); row < rows; ++row) {
        const QModelIndex child = model()->index(row, 0, parent);
        if (!identities.contains(child.data(ItemIdentityRole))) continue;
        expand(child);
        restoreExpanded(child, identities);
    }
}

int DWKOutlineView::numberOfRows() const {
    int rows = 0;
    if (!model()) return 0;
    for (QModelIndex index = model()->index(0, 0, rootIndex()); index.isValid(); index = indexBelow(index))
        ++rows;
    return rows;
}

QModelIndex DWKOutlineView::itemAtRow(int row) const {
    if (row < 0 || !model()) return {};
    QModelIndex index = model()->index(0, 0, rootIndex());
    for (int i = 0; i < row && index.isValid(); ++i)
        index = indexBelow(index);
    return index;
}

int DWKOutlineView::rowForItem(const QModelIndex &item) const {
    if (!item.isValid() || !model()) return -1;
    const QModelIndex target = item.siblingAtColumn(0);
    int row = 0;
    for (QModelIndex index = model()->index(0, 0, rootIndex()); index.isValid();
         index = indexBelow(index), ++row)
        if (index == target) return row;
    return -1;
}

QList<int> DWKOutlineView::selectedRows() const {
    QList<int> rows;
    // Row numbers come from a walk over every row; with nothing selected there is nothing to number.
    if (!selectionModel() || !model() || !selectionModel()->hasSelection()) return rows;
    int row = 0;
    for (QModelIndex index = model()->index(0, 0, rootIndex()); index.isValid();
         index = indexBelow(index), ++row)
        if (selectionModel()->isSelected(index)) rows.append(row);
    return rows;
}

QModelIndexList DWKOutlineView::selectedItems() const {
    QModelIndexList items;
    const QItemSelectionModel *selection = selectionModel();
    if (!selection || !model() || !selection->hasSelection()) return items;
    const QItemSelection ranges = selection->selection();
    // The selection model keeps its ranges apart; a caller may still have selected overlapping ones.
    const bool mayOverlap = ranges.size() > 1;
    QSet<QModelIndex> seen;
    for (const QItemSelectionRange &range : ranges) {
        // A row is selected by its first column, and the rows of a range share their parent, so one
        // look tells whether they show.
        if (range.left() > 0 || !isItemShown(range.topLeft())) continue;
        const QModelIndex parent = range.parent();
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const QModelIndex item = model()->index(row, 0, parent);
            // As the selection model answers for a row: a disabled or unselectable item is not selected.
            if (!selection->isSelected(item)) continue;
            if (mayOverlap) {
                const qsizetype before = seen.size();
                seen.insert(item);
                if (seen.size() == before) continue;
            }
            items.append(item);
        }
    }
    return items;
}

int DWKOutlineView::selectedRow() const {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return -1;
    const int current = rowForItem(currentIndex());
    return rows.contains(current) ? current : rows.last();
}

void DWKOutlineView::selectItem(const QModelIndex &item) {
    if (!item.isValid() || !selectionModel()) return;
    selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void DWKOutlineView::selectRow(int row, bool extend) {
    const QModelIndex index = itemAtRow(row);
    if (!index.isValid() || !selectionModel()) return;
    const auto flags = (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                       QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(index, flags);
}

bool DWKOutlineView::isItemShown(const QModelIndex &item) const {
    if (!item.isValid() || item.model() != model()) return false;
    if (isRowHidden(item.row(), item.parent())) return false;
    for (QModelIndex above = item.parent(); above.isValid() && above != rootIndex(); above = above.parent())
        if (!isExpanded(above) || isRowHidden(above.row(), above.parent())) return false;
    return true;
}

void DWKOutlineView::editColumn(int column, int row) {
    const QModelIndex index = itemAtRow(row);
    if (!index.isValid()) return;
    const QModelIndex cell = index.siblingAtColumn(column);
    setCurrentIndex(cell);
    edit(cell);
    if (auto *field = qobject_cast<QLineEdit *>(indexWidget(cell) ? indexWidget(cell) : focusWidget()))
        field->selectAll();
}

QMenu *DWKOutlineView::menuForEvent(const QPoint &viewportPoint) {
    const QModelIndex index = indexAt(viewportPoint);
    const int row = rowForItem(index);
    const int column = index.isValid() ? index.column() : -1;
    if (row < 0 || column < 0) {
        deselectAll();
        return menu_;
    }
    if (isEditing()) {
        if (QWidget *editor = indexWidget(currentIndex()); editor)
            QTreeView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
    if (!delegate_ || delegate_->shouldSelectRow(this, row)) {
        setFocus(Qt::MouseFocusReason);
        selectRow(row);
    }
    return delegate_ ? delegate_->contextMenuForTableColumn(this, column, index.siblingAtColumn(0)) : nullptr;
}

QString DWKOutlineView::toolTipAt(const QPoint &viewportPoint) {
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid() || !delegate_) return {};
    return delegate_->toolTipForTableColumn(this, index.column(), index.siblingAtColumn(0));
}

void DWKOutlineView::keyPressEvent(QKeyEvent *event) {
    // The outline takes the key only with no modifier at all.
    if (dwkviewsupport::sendDeleteToWindowDelegate(this, event, event->modifiers() == Qt::NoModifier)) return;
    QTreeView::keyPressEvent(event);
}

void DWKOutlineView::contextMenuEvent(QContextMenuEvent *event) {
    const QPoint point = viewport()->mapFrom(this, event->pos());
    if (QMenu *menu = menuForEvent(point)) menu->popup(event->globalPos());
}

bool DWKOutlineView::viewportEvent(QEvent *event) {
    // A right-click on the rows reaches the view through its viewport, in the viewport's coordinates;
    // the menu key reaches the view itself (contextMenuEvent), in the view's.
    if (event->type() == QEvent::ContextMenu) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        if (QMenu *menu = menuForEvent(menuEvent->pos())) menu->popup(menuEvent->globalPos());
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        dwkviewsupport::showToolTip(this, help, toolTipAt(help->pos()));
        return true;
    }
    return QTreeView::viewportEvent(event);
}

bool DWKOutlineView::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) {
    const bool editing = QTreeView::edit(index, trigger, event);
    if (editing) editedIdentity_ = index.data(ItemIdentityRole);
    return editing;
}

void DWKOutlineView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
    // The item delegate reports Return as SubmitModelCache, Tab as EditNextItem.
    const bool byReturn = hint == QAbstractItemDelegate::SubmitModelCache;
    if (byReturn && !surpressEditOnReturn_) hint = QAbstractItemDelegate::EditNextItem;
    QTreeView::closeEditor(editor, hint);
    if (!isEditing()) editedIdentity_.clear();
    if (delegate_) delegate_->editSessionEnded(this);
    if (byReturn && surpressEditOnReturn_) setFocus(Qt::OtherFocusReason);
    reloadIfHeldBack();
}

void DWKOutlineView::reloadIfHeldBack() {
    if (reloadHeldBack_ && !isEditing() && !isTrackingMouse()) reloadData();
}

void DWKOutlineView::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) leftButtonHeld_ = true;
    QTreeView::mousePressEvent(event);
}

void DWKOutlineView::mouseReleaseEvent(QMouseEvent *event) {
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) leftButtonHeld_ = false;
    reloadIfHeldBack();
}

void DWKOutlineView::startDrag(Qt::DropActions supportedActions) {
    // The drag runs its own event loop and the release ends it; a drop here may ask for a reload,
    // which waits until the view is done with the dragged rows.
    dragging_ = true;
    QTreeView::startDrag(supportedActions);
    dragging_ = false;
    leftButtonHeld_ = false;
    reloadIfHeldBack();
}
