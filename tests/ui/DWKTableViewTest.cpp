/*
 * Drives a DWKTableView in a shown window, over a four-row, two-column model, to check its delete
 * key, its right-click menus and tooltips, and that reloading keeps the selection. The fixture
 * fills the model and gives the view a delegate that records which cell a menu was asked for. It
 * also registers a counting responder as the window's action delegate, so a delete key that
 * reaches the window can be counted. Every test relies on SetUp having shown the window and
 * focused the view before any key or point is sent.
 */
#include "ui/DWKTableView.h"
#include "platform/windows/ActionResponder.h"
#include "platform/windows/ActionRouter.h"
#include "ui/DWKTableViewDelegate.h"

#include <QMenu>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Answers only the "delete:" action and counts each time it is performed, so a test can see
// whether a key press reached the window's action delegate.
class DeleteResponder : public ActionResponder {
public:
    int deletes = 0;
    bool respondsToAction(const QString &action) const override { return action == QLatin1String("delete:"); }
    void performAction(const QString &, QObject *) override { ++deletes; }
};

// Gives a "row,column" tooltip and hands back its own menu while recording the cell the menu was
// asked for; the starting values of -1 show that no menu has been asked for yet.
class Hooks : public DWKTableViewDelegate {
public:
    QMenu menu;
    int menuColumn = -1;
    int menuRow = -1;
    QString toolTipForTableColumn(DWKTableView *, int column, int row) override {
        return QStringLiteral("%1,%2").arg(row).arg(column);
    }
    QMenu *contextMenuForTableColumn(DWKTableView *, int column, int row) override {
        menuColumn = column;
        menuRow = row;
        return &menu;
    }
};

class TableFixture : public testing::Test {
protected:
    void SetUp() override {
        model.setColumnCount(2);
        for (int row = 0; row < 4; ++row)
            model.appendRow(
                {new QStandardItem(QStringLiteral("name %1").arg(row)), new QStandardItem(QString())});
        // The two columns of 80 pixels each leave room to the right of the last column inside the
        // 300-wide view, and the menu test clicks into that room.
        view = new DWKTableView(&window);
        view->setModel(&model);
        view->setDelegate(&hooks);
        view->setColumnWidth(0, 80);
        view->setColumnWidth(1, 80);
        view->resize(300, 200);
        // The responder is registered on the window, not the view, so the delete test passes only
        // if the view's action reaches its window's delegate.
        ActionRouter::setWindowDelegate(&window, &responder);
        window.resize(300, 200);
        window.show();
        // Key clicks and visual rects only mean something once the window is exposed; the ASSERT
        // stops the test here if it never is.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->setFocus();
    }

    QWidget window;
    QStandardItemModel model;
    DWKTableView *view = nullptr;
    Hooks hooks;
    DeleteResponder responder;
};

} // namespace

// Backspace performs the delete action with no modifier or with only the keypad flag, and not with
// Shift, Alt or Meta. Each case resets the count, so a miss in one case does not carry into the
// next.
TEST_F(TableFixture, DeleteKeyIgnoresOnlyTheKeypadFlag) {
    const struct {
        Qt::KeyboardModifiers modifiers;
        int deletes;
    } cases[] = {
        {Qt::NoModifier, 1},  {Qt::KeypadModifier, 1}, {Qt::ShiftModifier, 0},
        {Qt::AltModifier, 0}, {Qt::MetaModifier, 0},
    };
    // One row is selected before any key and stays selected across all the cases.
    view->selectRow(1);
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.modifiers));
        responder.deletes = 0;
        QTest::keyClick(view, Qt::Key_Backspace, c.modifiers);
        EXPECT_EQ(responder.deletes, c.deletes);
    }
}

TEST_F(TableFixture, RightClickBesideTheCellsClearsTheSelectionAndShowsTheViewsMenu) {
    QMenu own;
    view->setMenu(&own);
    view->selectRow(0);
    // A point beside the last column yields the view's own menu and drops the selection made just
    // before.
    EXPECT_EQ(view->menuForEvent(QPoint(250, 5)), &own); // beside the last column
    EXPECT_TRUE(view->selectedRows().isEmpty());

    // The centre of cell (2,1) lies inside the cells, so the delegate's menu is used instead. Row
    // 2 becomes the only selection, the delegate is told row 2, column 1, and the tooltip there
    // reads "2,1", while beside the cells there is none.
    const QPoint cell = view->visualRect(model.index(2, 1)).center();
    EXPECT_EQ(view->menuForEvent(cell), &hooks.menu);
    EXPECT_EQ(view->selectedRows(), QList<int>{2});
    EXPECT_EQ(hooks.menuRow, 2);
    EXPECT_EQ(hooks.menuColumn, 1);
    EXPECT_EQ(view->toolTipAt(cell), QStringLiteral("2,1"));
    EXPECT_TRUE(view->toolTipAt(QPoint(250, 5)).isEmpty());
}

TEST_F(TableFixture, ReloadKeepsTheSelectedRowNumbers) {
    view->selectRow(3);
    // The second argument adds row 1 to the selection, giving rows 1 and 3. After reloading, both
    // survive and selectedRow() still answers 3, the row selected first.
    view->selectRow(1, true);
    view->reloadData();
    EXPECT_EQ(view->selectedRows(), (QList<int>{1, 3}));
    EXPECT_EQ(view->selectedRow(), 3);
}
