#pragma once

#include <QModelIndex>
#include <QString>

class DWKOutlineView;
class QMenu;

// The optional hooks of an outline view's data source and delegate; the defaults are what the view does
// when nobody answers them.
class DWKOutlineViewDelegate {
public:
    virtual ~DWKOutlineViewDelegate() = default;

    // Data source: after every end of an in-place edit.
    virtual void editSessionEnded(DWKOutlineView *view) { (void)view; }
    // Data source: the tool tip of a cell; empty for none.
    virtual QString toolTipForTableColumn(DWKOutlineView *view, int column, const QModelIndex &item) {
        (void)view, (void)column, (void)item;
        return {};
    }
    // Delegate: whether a right-click may select the row.
    virtual bool shouldSelectRow(DWKOutlineView *view, int row) {
        (void)view, (void)row;
        return true;
    }
    // Delegate: the menu of a right-clicked cell; nullptr for none.
    virtual QMenu *contextMenuForTableColumn(DWKOutlineView *view, int column, const QModelIndex &item) {
        (void)view, (void)column, (void)item;
        return nullptr;
    }
};
