#pragma once

#include <QString>

class DWKTableView;
class QMenu;

// The optional hooks of a table view's data source and delegate; the defaults are what the view does
// when nobody answers them.
class DWKTableViewDelegate {
public:
    virtual ~DWKTableViewDelegate() = default;

    // Data source: the tool tip of a cell; empty for none.
    virtual QString toolTipForTableColumn(DWKTableView *view, int column, int row) {
        (void)view, (void)column, (void)row;
        return {};
    }
    // Delegate: whether a right-click may select the row.
    virtual bool shouldSelectRow(DWKTableView *view, int row) {
        (void)view, (void)row;
        return true;
    }
    // Delegate: the menu of a right-clicked cell; nullptr for none.
    virtual QMenu *contextMenuForTableColumn(DWKTableView *view, int column, int row) {
        (void)view, (void)column, (void)row;
        return nullptr;
    }
};
