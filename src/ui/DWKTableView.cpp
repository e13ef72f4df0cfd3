/*
 * Extends the Qt table view for lists edited in place by restoring the selection across reloads,
 * keeping the selection rules in one place and turning right-clicks, tool tips and the Delete key
 * into calls on a delegate or the window. Every row operation goes through numberOfRows(),
 * selectedRows() and selectRow(), which check the model and selection model, so a view without a
 * model just does nothing. The right-click and the menu key both end in menuForEvent(), given a
 * viewport point. Closing an editor by Return either moves on to the next cell or keeps the focus
 * on the row, depending on surpressEditOnReturn_.
 */
#include "ui/DWKTableView.h"

#include "ui/DWKReloadable.h"
#include "ui/DWKTableViewDelegate.h"
#include "ui/DWKViewSupport.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <algorithm>

DWKTableView::DWKTableView(QWidget *parent)
    : QTableView(parent) {
    // Whole rows are selected, several at once, and nothing starts an edit by itself.
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    setShowGrid(false);
}

void DWKTableView::setHighlightColor(const QColor &color) {
    highlightColor_ = color;
    // The colour is also stored so highlightColor() can return exactly what was set, including an
    // invalid colour.
    dwkviewsupport::setHighlightColor(this, color);
}

void DWKTableView::reloadData() {
    // Taken before the reset, which clears the selection.
    const QList<int> selected = selectedRows();
    if (auto *reloadable = dynamic_cast<DWKReloadable *>(model()))
        reloadable->reloadModel();
    else
        reset();
    // Each saved row is added back with extend, and rows the reload removed are dropped: {2, 5}
    // with four rows left reselects only 2. Because the list is ascending, the highest row kept
    // ends up current.
    for (int row : selected)
        if (row < numberOfRows()) selectRow(row, true);
}

int DWKTableView::numberOfRows() const {
    // Counts only the children of the root index, so a view showing a subtree counts that
    // subtree's rows.
    return model() ? model()->rowCount(rootIndex()) : 0;
}

QList<int> DWKTableView::selectedRows() const {
    QList<int> rows;
    if (!selectionModel()) return rows;
    // Gives one index per row whose columns are all selected, which whole-row selection ensures.
    for (const QModelIndex &index : selectionModel()->selectedRows())
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int DWKTableView::selectedRow() const {
    const QList<int> rows = selectedRows();
    if (rows.isEmpty()) return -1;
    const int current = currentIndex().isValid() ? currentIndex().row() : -1;
    // With rows {1, 3, 7}, a current row 3 gives 3, while a current row 5 (not selected) gives 7.
    return rows.contains(current) ? current : rows.last();
}

void DWKTableView::selectRow(int row, bool extend) {
    // Out-of-range rows and a missing model are ignored without error.
    if (!model() || row < 0 || row >= numberOfRows() || !selectionModel()) return;
    // Select adds to the selection, while ClearAndSelect replaces it; Rows widens the column-0
    // index to the whole row, and setCurrentIndex also moves the current index there.
    const auto flags = (extend ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                       QItemSelectionModel::Rows;
    selectionModel()->setCurrentIndex(model()->index(row, 0, rootIndex()), flags);
}

QIcon DWKTableView::ascendingSortIndicator() {
    return QIcon::fromTheme(QStringLiteral("view-sort-ascending"));
}

QIcon DWKTableView::descendingSortIndicator() {
    return QIcon::fromTheme(QStringLiteral("view-sort-descending"));
}

QMenu *DWKTableView::menuForEvent(const QPoint &viewportPoint) {
    const int row = rowAt(viewportPoint.y());
    const int column = columnAt(viewportPoint.x());
    // A click past the last row or column deselects everything and offers the view's own menu,
    // which may be null.
    if (row < 0 || column < 0) {
        deselectAll();
        return menu_;
    }
    // An open editor is closed with its edit discarded before the row is selected.
    if (state() == EditingState) {
        if (QWidget *editor = indexWidget(currentIndex()); editor)
            QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
    }
    // With no delegate the row is always selected, yet no menu is offered for it.
    if (!delegate_ || delegate_->shouldSelectRow(this, row)) {
        setFocus(Qt::MouseFocusReason);
        selectRow(row);
    }
    return delegate_ ? delegate_->contextMenuForTableColumn(this, column, row) : nullptr;
}

QString DWKTableView::toolTipAt(const QPoint &viewportPoint) {
    const int row = rowAt(viewportPoint.y());
    const int column = columnAt(viewportPoint.x());
    if (row < 0 || column < 0 || !delegate_) return {};
    return delegate_->toolTipForTableColumn(this, column, row);
}

void DWKTableView::keyPressEvent(QKeyEvent *event) {
    // The keypad flag is no modifier the member holds down.
    const bool noModifier = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // A key the window delegate handles stops here, and any other goes on to normal table
    // handling.
    if (dwkviewsupport::sendDeleteToWindowDelegate(this, event, noModifier)) return;
    QTableView::keyPressEvent(event);
}

void DWKTableView::contextMenuEvent(QContextMenuEvent *event) {
    // The menu key's event is in the view's coordinates, while menuForEvent() needs viewport ones.
    const QPoint point = viewport()->mapFrom(this, event->pos());
    if (QMenu *menu = menuForEvent(point)) menu->popup(event->globalPos());
}

bool DWKTableView::viewportEvent(QEvent *event) {
    // A right-click on the rows reaches the view through its viewport, in the viewport's coordinates;
    // the menu key reaches the view itself (contextMenuEvent), in the view's.
    if (event->type() == QEvent::ContextMenu) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        if (QMenu *menu = menuForEvent(menuEvent->pos())) menu->popup(menuEvent->globalPos());
        // Both events are consumed here even when no menu or tip is shown, so the base class never
        // handles them.
        return true;
    }
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        dwkviewsupport::showToolTip(this, help, toolTipAt(help->pos()));
        return true;
    }
    return QTableView::viewportEvent(event);
}

void DWKTableView::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) {
    // With suppression off, Return becomes EditNextItem and opens the next cell for editing; with
    // it on, the edit is submitted and the view takes the focus back from the closed editor, so
    // the row stays selected.
    const bool byReturn = hint == QAbstractItemDelegate::SubmitModelCache;
    if (byReturn && !surpressEditOnReturn_) hint = QAbstractItemDelegate::EditNextItem;
    QTableView::closeEditor(editor, hint);
    if (byReturn && surpressEditOnReturn_) setFocus(Qt::OtherFocusReason);
}
