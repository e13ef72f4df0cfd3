#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPointer>
#include <QTableView>

class DWKTableViewDelegate;
#include <QMenu>

// A flat list the member edits in place: Return ends an edit and stays on the row, the Delete key becomes
// the window delegate's "delete:" action, a right-click selects the row and asks the delegate for a menu,
// each cell can have a tool tip from the data source, and the selected-row colour can be replaced.
class DWKTableView : public QTableView {
    Q_OBJECT
public:
    explicit DWKTableView(QWidget *parent = nullptr);

    void setSurpressEditOnReturn(bool surpress) { surpressEditOnReturn_ = surpress; }
    bool surpressEditOnReturn() const { return surpressEditOnReturn_; }
    void setHighlightColor(const QColor &color);
    const QColor &highlightColor() const { return highlightColor_; }
    void setDelegate(DWKTableViewDelegate *delegate) { delegate_ = delegate; }
    DWKTableViewDelegate *delegate() const { return delegate_; }
    // The view's own menu, shown on a right-click below the last row or beside the last column.
    void setMenu(QMenu *menu) { menu_ = menu; }
    QMenu *menu() const { return menu_; }

    // Re-reads the model, keeping the selected row numbers that still exist.
    void reloadData();

    int numberOfRows() const;
    // The selected row numbers in ascending order.
    QList<int> selectedRows() const;
    int selectedRow() const; // the current row when selected, else the last selected one, or -1
    void selectRow(int row, bool extend = false);
    void deselectAll() { clearSelection(); }

    // The header's sort indicators from the desktop's icon theme; null icons when it has none.
    static QIcon ascendingSortIndicator();
    static QIcon descendingSortIndicator();

    // What a right-click at a point of the viewport does: the menu to show (nullptr for none).
    QMenu *menuForEvent(const QPoint &viewportPoint);
    // The tool tip for a point of the viewport; empty for none.
    QString toolTipAt(const QPoint &viewportPoint);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    bool surpressEditOnReturn_ = true;
    QColor highlightColor_;
    DWKTableViewDelegate *delegate_ = nullptr;
    QPointer<QMenu> menu_;
};
