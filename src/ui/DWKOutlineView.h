#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QTreeView>

class DWKOutlineViewDelegate;
#include <QMenu>

// A hierarchical list the member edits in place: Return ends an edit and stays on the row, the Delete
// key becomes the window delegate's "delete:" action, a right-click selects the row and asks the delegate
// for a menu, each cell can have a tool tip from the data source, and the selected-row colour can be
// replaced. Rows are counted as the outline shows them: visible items from the top, children under their
// expanded parent.
class DWKOutlineView : public QTreeView {
    Q_OBJECT
public:
    // A role a model may answer with a value that identifies an item across reloads (comparable with ==),
    // so that expanded items stay expanded. It is read when an item expands or collapses.
    static constexpr int ItemIdentityRole = Qt::UserRole + 0x4400;

    explicit DWKOutlineView(QWidget *parent = nullptr);

    void setSurpressEditOnReturn(bool surpress) { surpressEditOnReturn_ = surpress; }
    bool surpressEditOnReturn() const { return surpressEditOnReturn_; }
    void setHighlightColor(const QColor &color);
    const QColor &highlightColor() const { return highlightColor_; }
    void setModel(QAbstractItemModel *model) override;
    void setDelegate(DWKOutlineViewDelegate *delegate) { delegate_ = delegate; }
    DWKOutlineViewDelegate *delegate() const { return delegate_; }
    // The view's own menu, shown on a right-click below the last row.
    void setMenu(QMenu *menu) { menu_ = menu; }
    QMenu *menu() const { return menu_; }

    // Re-reads the model, keeping expanded items expanded. While an in-place edit is open, or the member
    // holds the left button on the rows or drags from them, the reload is held back until that ends: a
    // reset under the pointer would lose the pressed row and with it the drag. didReloadData follows every
    // reload done. A model that moves its rows with row signals instead of a reset keeps selection and
    // expansion as they are; after a reset the selected row numbers are selected again.
    void reloadData();
    bool isReloadHeldBack() const { return reloadHeldBack_; }
    bool isEditing() const { return state() == EditingState; }
    bool isTrackingMouse() const;

    // Rows as shown.
    int numberOfRows() const;
    QModelIndex itemAtRow(int row) const;
    int rowForItem(const QModelIndex &item) const; // -1 when the item is not shown
    QList<int> selectedRows() const;
    // The selected items whose rows are shown, in no particular order. Read from the selection model
    // without numbering the rows, so it costs the same in an outline of thousands of rows as in one of
    // ten.
    QModelIndexList selectedItems() const;
    int numberOfSelectedRows() const { return int(selectedItems().size()); }
    // The last selected row, or -1.
    int selectedRow() const;
    void selectRow(int row, bool extend = false);
    // Selects the one item given, as a click on its row does.
    void selectItem(const QModelIndex &item);
    void deselectAll() { clearSelection(); }
    // True when the item's row is shown: every item above it is expanded and none, nor it, is hidden.
    bool isItemShown(const QModelIndex &item) const;
    // Starts an in-place edit of a cell with its text selected.
    void editColumn(int column, int row);
    using QTreeView::edit;
    // The identity (ItemIdentityRole) of the item whose edit is open, invalid when none is: while the
    // reload is held back the model may have moved another item into the edited row.
    const QVariant &editedItemIdentity() const { return editedIdentity_; }

    // What a right-click at a point of the viewport does: the menu to show (nullptr for none).
    QMenu *menuForEvent(const QPoint &viewportPoint);
    // The tool tip for a point of the viewport; empty for none.
    QString toolTipAt(const QPoint &viewportPoint);

signals:
    void didReloadData();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool edit(const QModelIndex &index, EditTrigger trigger, QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    void collectExpanded(const QModelIndex &parent, QList<QVariant> &identities) const;
    void restoreExpanded(const QModelIndex &parent, const QList<QVariant> &identities);
    void reloadIfHeldBack();

    bool surpressEditOnReturn_ = true;
    QColor highlightColor_;
    DWKOutlineViewDelegate *delegate_ = nullptr;
    QPointer<QMenu> menu_;
    bool reloadHeldBack_ = false;
    bool leftButtonHeld_ = false;
    bool dragging_ = false;
    // Identities of the expanded items, taken while the model was in step with the view.
    QList<QVariant> expandedIdentities_;
    QVariant editedIdentity_;
    QMetaObject::Connection resetConnection_;
    bool modelWasReset_ = false;
    QList<int> selectedBeforeReset_;
};
