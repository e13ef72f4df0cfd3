/*
 * Checks the outline view: rows counted only as shown, the cost of counting the selection, editing
 * with Return and Tab, the delete key routed to the window delegate, context menus and tool tips
 * from the view's delegate, reloads held back while an edit is open or the left button is down,
 * and the highlight colour. Then it checks the image-and-text cell's geometry and drawing. The
 * fixture builds two groups of two children each, installs Hooks as the view's delegate and
 * DeleteResponder as the window's delegate through ActionRouter, and focuses the shown view.
 */
#include "ui/DWKOutlineView.h"
#include "platform/windows/ActionResponder.h"
#include "platform/windows/ActionRouter.h"
#include "ui/DWKOutlineViewDelegate.h"
#include "ui/ImageAndTextCell.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStandardItemModel>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// A window delegate that implements delete: when asked to.
class DeleteResponder : public ActionResponder {
public:
    // Lets a case make the responder deny "delete:", so the key must not be delivered.
    bool implementsDelete = true;
    // The sender of each delete performed, in order; a delivered key records the outline view
    // itself.
    QList<QObject *> deletes;
    bool respondsToAction(const QString &action) const override {
        return implementsDelete && action == QLatin1String("delete:");
    }
    void performAction(const QString &, QObject *sender) override { deletes.append(sender); }
};

// A view delegate that counts ended edit sessions, can refuse row selection, and always returns
// its own menu while noting the item the menu was asked for. Its tip is "<item text> in column
// <n>".
class Hooks : public DWKOutlineViewDelegate {
public:
    int editSessions = 0;
    bool allowSelect = true;
    QMenu menu;
    QModelIndex menuItem;
    void editSessionEnded(DWKOutlineView *) override { ++editSessions; }
    QString toolTipForTableColumn(DWKOutlineView *, int column, const QModelIndex &item) override {
        return QStringLiteral("%1 in column %2").arg(item.data().toString()).arg(column);
    }
    bool shouldSelectRow(DWKOutlineView *, int) override { return allowSelect; }
    QMenu *contextMenuForTableColumn(DWKOutlineView *, int, const QModelIndex &item) override {
        menuItem = item;
        return &menu;
    }
};

// Two groups of two children each, in a shown window with the outline focused.
class OutlineFixture : public testing::Test {
protected:
    void SetUp() override {
        for (const char *name : {"Friends", "Work"}) {
            auto *group = new QStandardItem(QString::fromLatin1(name));
            // Only the groups carry their name under ItemIdentityRole; the children have display
            // text alone.
            group->setData(QString::fromLatin1(name), DWKOutlineView::ItemIdentityRole);
            for (int i = 1; i <= 2; ++i)
                group->appendRow(new QStandardItem(QStringLiteral("%1 %2").arg(name).arg(i)));
            model.appendRow(group);
        }
        view = new DWKOutlineView(&window);
        view->setModel(&model);
        auto *cell = new ImageAndTextCell(view);
        cell->setEditable(true);
        // An editable cell as the item delegate, so editColumn opens a line edit that editor() can
        // find.
        view->setItemDelegate(cell);
        view->setDelegate(&hooks);
        view->expandAll();
        window.resize(300, 300);
        view->resize(300, 300);
        // Registered before the window is shown, so the window delegate is in place for every key
        // the tests send.
        ActionRouter::setWindowDelegate(&window, &responder);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        view->setFocus();
    }

    // Null whenever focus is not on a line edit, as after an edit has ended.
    QLineEdit *editor() const { return qobject_cast<QLineEdit *>(QApplication::focusWidget()); }

    QWidget window;
    QStandardItemModel model;
    DWKOutlineView *view = nullptr;
    Hooks hooks;
    DeleteResponder responder;
};

} // namespace

TEST_F(OutlineFixture, RowsCountAsShown) {
    // Two groups plus four children give 6 rows: Friends, Friends 1, Friends 2, Work, Work 1, Work
    // 2, so row 3 is Work. With Friends collapsed there are 4 rows, Work is row 1, and Friends'
    // children have no row.
    EXPECT_EQ(view->numberOfRows(), 6);
    EXPECT_EQ(view->itemAtRow(3).data().toString(), QStringLiteral("Work"));
    view->collapse(model.index(0, 0));
    EXPECT_EQ(view->numberOfRows(), 4);
    EXPECT_EQ(view->rowForItem(model.index(1, 0)), 1);
    EXPECT_EQ(view->rowForItem(model.index(0, 0, model.index(0, 0))), -1); // hidden under a collapsed group
    view->selectRow(1);
    // The second call extends the selection instead of replacing it. selectedRow() gives the row
    // selected last.
    view->selectRow(3, true);
    EXPECT_EQ(view->selectedRows(), (QList<int>{1, 3}));
    EXPECT_EQ(view->selectedRow(), 3);
    EXPECT_EQ(view->numberOfSelectedRows(), 2);
    // A selected row under a group collapsed since counts no more, and again once it shows.
    view->expand(model.index(0, 0));
    // Expanded again, Work and Work 2 are rows 3 and 5; this adds Friends 2 at row 2. Collapsing
    // Friends hides it from the count, and expanding brings it back.
    view->selectRow(2, true);
    view->collapse(model.index(0, 0));
    EXPECT_EQ(view->numberOfSelectedRows(), 2);
    view->expand(model.index(0, 0));
    EXPECT_EQ(view->numberOfSelectedRows(), 3);
    // Nor do a hidden row or a disabled item, as the rows walked over find them.
    view->setRowHidden(1, model.index(0, 0), true);
    EXPECT_EQ(view->numberOfSelectedRows(), 2);
    EXPECT_EQ(view->selectedRows().size(), 2);
    model.item(1)->child(1)->setEnabled(false);
    EXPECT_EQ(view->numberOfSelectedRows(), 1);
    EXPECT_EQ(view->selectedRows().size(), 1);
}

namespace {
// Counts what a view asks its model.
class CountingModel : public QStandardItemModel {
public:
    using QStandardItemModel::parent;
    // Counts every index, parent, rowCount, hasChildren, flags and data call. The
    // using-declaration keeps the base class's other parent overload visible beside the override.
    mutable int asked = 0;
    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override {
        ++asked;
        return QStandardItemModel::index(row, column, parent);
    }
    QModelIndex parent(const QModelIndex &child) const override {
        ++asked;
        return QStandardItemModel::parent(child);
    }
    int rowCount(const QModelIndex &parent = {}) const override {
        ++asked;
        return QStandardItemModel::rowCount(parent);
    }
    bool hasChildren(const QModelIndex &parent = {}) const override {
        ++asked;
        return QStandardItemModel::hasChildren(parent);
    }
    Qt::ItemFlags flags(const QModelIndex &index) const override {
        ++asked;
        return QStandardItemModel::flags(index);
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override {
        ++asked;
        return QStandardItemModel::data(index, role);
    }
};
} // namespace

// The main window counts the pals outline's selection on every change of it: the count asks the model
// about the selected rows alone, however many rows the outline shows, also while they wait to be laid
// out again after a change.
TEST(DWKOutlineViewSelection, IsCountedWithoutVisitingEveryRow) {
    // Selects two pals, then appends a newcomer so the view is due a relayout, and counts only the
    // questions asked by numberOfSelectedRows.
    const auto askedToCount = [](int rows) {
        CountingModel model;
        auto *group = new QStandardItem(QStringLiteral("Pals"));
        for (int row = 0; row < rows; ++row)
            group->appendRow(new QStandardItem(QStringLiteral("Pal %1").arg(row)));
        model.appendRow(group);
        DWKOutlineView view;
        view.setModel(&model);
        view.expandAll();
        view.selectRow(2);
        view.selectRow(4, true);
        group->appendRow(new QStandardItem(QStringLiteral("Newcomer")));
        model.asked = 0;
        EXPECT_EQ(view.numberOfSelectedRows(), 2);
        return model.asked;
    };
    // Fewer questions than there are rows, and no more for ten times the rows.
    const int few = askedToCount(200);
    // Fewer questions than rows, and the same number for ten times the rows, means the cost
    // depends on the selection, not on the row count.
    EXPECT_LT(few, 200);
    EXPECT_EQ(askedToCount(2000), few);
}

TEST_F(OutlineFixture, ReturnCommitsAndStaysOnTheRowWithTheListFocused) {
    view->selectRow(1);
    // Editing opens with the item's whole text selected, so the typing replaces it.
    view->editColumn(0, 1);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(editor()->selectedText(), QStringLiteral("Friends 1"));
    QTest::keyClicks(editor(), QStringLiteral("Ann"));
    QTest::keyClick(editor(), Qt::Key_Return);
    QApplication::processEvents(); // the item delegate ends the edit on the next turn
    EXPECT_EQ(model.index(0, 0, model.index(0, 0)).data().toString(), QStringLiteral("Ann"));
    EXPECT_FALSE(view->isEditing());
    // After Return the selection stays on row 1, focus returns to the list, and exactly one edit
    // session has ended.
    EXPECT_EQ(view->selectedRows(), QList<int>{1});
    EXPECT_TRUE(view->hasFocus());
    EXPECT_EQ(hooks.editSessions, 1);
}

TEST_F(OutlineFixture, TabMovesOnAndStillEndsTheEditSession) {
    view->editColumn(0, 1);
    ASSERT_NE(editor(), nullptr);
    // Tab carries the edit on to the next row, Friends 2, yet still counts as an ended session.
    QTest::keyClick(editor(), Qt::Key_Tab);
    EXPECT_TRUE(view->isEditing());
    EXPECT_EQ(view->currentIndex().data().toString(), QStringLiteral("Friends 2"));
    EXPECT_EQ(hooks.editSessions, 1);
}

TEST_F(OutlineFixture, ReturnMovesToTheNextRowWhenNotSurpressed) {
    // With Return no longer held back, it moves the edit to the next row just as Tab does.
    view->setSurpressEditOnReturn(false);
    view->editColumn(0, 1);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClick(editor(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_TRUE(view->isEditing());
    EXPECT_EQ(view->currentIndex().data().toString(), QStringLiteral("Friends 2"));
}

TEST_F(OutlineFixture, DeleteKeyGoesToTheWindowDelegateOnlyWhenEverythingFits) {
    // Delivered only with a row selected, with neither Shift nor Control held, with a window
    // delegate that answers "delete:", and for Backspace or Delete alone.
    const struct {
        const char *name;
        bool selected;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool implementsDelete;
        bool delivered;
    } cases[] = {
        {"backspace", true, Qt::Key_Backspace, Qt::NoModifier, true, true},
        {"delete key", true, Qt::Key_Delete, Qt::NoModifier, true, true},
        {"nothing selected", false, Qt::Key_Backspace, Qt::NoModifier, true, false},
        {"shift held", true, Qt::Key_Backspace, Qt::ShiftModifier, true, false},
        {"control held", true, Qt::Key_Backspace, Qt::ControlModifier, true, false},
        {"delegate without delete:", true, Qt::Key_Backspace, Qt::NoModifier, false, false},
        {"another key", true, Qt::Key_A, Qt::NoModifier, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        responder.deletes.clear();
        responder.implementsDelete = c.implementsDelete;
        // Cleared on every case, so no selection carries over from the case before.
        view->deselectAll();
        if (c.selected) view->selectRow(2);
        QTest::keyClick(view, c.key, c.modifiers);
        EXPECT_EQ(responder.deletes.size(), c.delivered ? 1 : 0);
        if (c.delivered) {
            EXPECT_EQ(responder.deletes.first(), view);
        }
    }
}

TEST_F(OutlineFixture, DeleteKeyInAnEmptyListDeletesNothing) {
    // With no rows at all, Backspace finds nothing selected and delivers nothing.
    model.clear();
    QTest::keyClick(view, Qt::Key_Backspace);
    EXPECT_TRUE(responder.deletes.isEmpty());
}

TEST_F(OutlineFixture, RightClickSelectsTheRowAndAsksTheDelegateForItsMenu) {
    QMenu own;
    // The view's own menu, which it offers only away from the rows.
    view->setMenu(&own);
    view->selectRow(0);
    view->selectRow(4, true);
    const QPoint onRow = view->visualRect(view->itemAtRow(2)).center();
    // A right click on row 2 replaces the selection {0, 4} with row 2, and the delegate's menu is
    // asked for Friends 2.
    EXPECT_EQ(view->menuForEvent(onRow), &hooks.menu);
    EXPECT_EQ(view->selectedRows(), QList<int>{2});
    EXPECT_EQ(hooks.menuItem.data().toString(), QStringLiteral("Friends 2"));

    // When the delegate refuses the selection, its menu still comes, but the selection stays as it
    // was.
    hooks.allowSelect = false;
    EXPECT_EQ(view->menuForEvent(view->visualRect(view->itemAtRow(4)).center()), &hooks.menu);
    EXPECT_EQ(view->selectedRows(), QList<int>{2}); // the delegate kept the selection

    // Below the rows, the view's own menu comes and the selection is cleared.
    const QPoint belowRows(10, view->viewport()->height() - 2);
    EXPECT_EQ(view->menuForEvent(belowRows), &own);
    EXPECT_TRUE(view->selectedRows().isEmpty());

    // Without a delegate, a row gives no menu; the view's own menu is not used there.
    view->setDelegate(nullptr);
    EXPECT_EQ(view->menuForEvent(onRow), nullptr);
}

TEST_F(OutlineFixture, ToolTipsComeFromTheDataSourceAndOnlyOverCells) {
    // The tip over a cell comes from the delegate. Below the rows, or with no delegate, there is
    // none.
    const QPoint onRow = view->visualRect(view->itemAtRow(1)).center();
    EXPECT_EQ(view->toolTipAt(onRow), QStringLiteral("Friends 1 in column 0"));
    EXPECT_TRUE(view->toolTipAt(QPoint(10, view->viewport()->height() - 2)).isEmpty());
    view->setDelegate(nullptr);
    EXPECT_TRUE(view->toolTipAt(onRow).isEmpty());
}

TEST_F(OutlineFixture, ReloadKeepsExpandedItemsAndWaitsForAnOpenEdit) {
    // With Work collapsed, a reload emits didReloadData once and keeps each group's expanded
    // state.
    view->collapse(model.index(1, 0));
    int reloads = 0;
    QObject::connect(view, &DWKOutlineView::didReloadData, [&] { ++reloads; });
    view->reloadData();
    EXPECT_EQ(reloads, 1);
    EXPECT_TRUE(view->isExpanded(model.index(0, 0)));
    EXPECT_FALSE(view->isExpanded(model.index(1, 0)));

    view->editColumn(0, 1);
    ASSERT_NE(editor(), nullptr);
    QTest::keyClicks(editor(), QStringLiteral("Bo"));
    // A reload during an edit is held back and the editor stays open. Return commits the text, and
    // the held reload then runs, so the reload count is 2 and "Bo" is kept.
    view->reloadData();
    EXPECT_TRUE(view->isReloadHeldBack());
    EXPECT_EQ(reloads, 1);
    ASSERT_NE(editor(), nullptr); // the member's typing survives
    QTest::keyClick(editor(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(reloads, 2);
    EXPECT_FALSE(view->isReloadHeldBack());
    EXPECT_EQ(model.index(0, 0, model.index(0, 0)).data().toString(), QStringLiteral("Bo"));
}

TEST_F(OutlineFixture, ReloadWaitsWhileTheLeftButtonIsHeldOnTheRows) {
    // A reset under the pointer would forget the pressed row, and a drag from it would never start.
    int reloads = 0;
    QObject::connect(view, &DWKOutlineView::didReloadData, [&] { ++reloads; });
    // The centre of Friends 1.
    const QPoint row = view->visualRect(model.index(0, 0, model.index(0, 0))).center();
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, row);
    view->reloadData();
    EXPECT_TRUE(view->isReloadHeldBack());
    EXPECT_EQ(reloads, 0);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, row);
    // The release alone runs the held reload, with no event processing needed.
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(view->isReloadHeldBack());

    // Another button holds nothing back: its release may go to the menu it opened.
    QTest::mousePress(view->viewport(), Qt::MiddleButton, {}, row);
    // A reload with the middle button down runs at once.
    view->reloadData();
    EXPECT_EQ(reloads, 2);
    QTest::mouseRelease(view->viewport(), Qt::MiddleButton, {}, row);
}

TEST_F(OutlineFixture, HighlightColourReplacesTheSelectionColourAndComesBack) {
    // The standard colour is saved first; an invalid QColor brings it back.
    const QColor standard = view->palette().color(QPalette::Active, QPalette::Highlight);
    view->setHighlightColor(Qt::white);
    EXPECT_EQ(view->palette().color(QPalette::Active, QPalette::Highlight), QColor(Qt::white));
    view->setHighlightColor(QColor());
    EXPECT_EQ(view->palette().color(QPalette::Active, QPalette::Highlight), standard);
}

// ---------------------------------------------------------------------------------------------
// The image-and-text cell

TEST(ImageAndTextCell, ImageSitsThreePointsInAndCentredVertically) {
    // A cell of height 21 and an image of height 16 leave 5 spare. The text frame starts after the
    // image, at 13 + 16 = 29, and runs to the right edge at 110, giving a width of 81. With no
    // image the image frame is empty and the text starts 3 in, at 13, with a width of 97.
    EXPECT_EQ(ImageAndTextCell::imageFrameForCellFrame(QRect(10, 20, 100, 21), QSize(16, 16)),
              QRect(13, 23, 16, 16)); // ceil(5 / 2) = 3
    EXPECT_EQ(ImageAndTextCell::imageFrameForCellFrame(QRect(10, 20, 100, 21), QSize()), QRect());
    EXPECT_EQ(ImageAndTextCell::textFrameForCellFrame(QRect(10, 20, 100, 21), QSize(16, 16)),
              QRect(29, 20, 81, 21));
    EXPECT_EQ(ImageAndTextCell::textFrameForCellFrame(QRect(10, 20, 100, 21), QSize()),
              QRect(13, 20, 97, 21));
}

TEST(ImageAndTextCell, DrawsTheBadgeOverTheImageOnlyWhenThereIsAnImage) {
    QPixmap image(8, 8);
    image.fill(Qt::red);
    QPixmap badge(3, 3);
    badge.fill(Qt::blue);
    QStandardItemModel model;
    model.appendRow(new QStandardItem(QString()));
    const QModelIndex index = model.index(0, 0);
    const QRect frame(0, 0, 40, 12);
    // Paints the cell into a 40 by 12 white canvas. An 8 pixel image has 4 spare, so it sits at x
    // 3 to 10 and y 2 to 9.
    auto render = [&](ImageAndTextCell &cell) {
        QImage canvas(frame.size(), QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter painter(&canvas);
        QStyleOptionViewItem option;
        option.rect = frame;
        cell.paint(&painter, option, index);
        return canvas;
    };

    ImageAndTextCell cell;
    cell.setImage(image);
    cell.setBadge(badge);
    const QImage drawn = render(cell);
    // The 3 by 3 badge covers (3, 2) to (5, 4), so (9, 8) shows the image.
    EXPECT_EQ(drawn.pixelColor(3, 2), QColor(Qt::blue)); // the badge at the image's origin
    EXPECT_EQ(drawn.pixelColor(9, 8), QColor(Qt::red));  // the image beyond the badge

    // With no image, no blue may appear in any pixel: the badge is not drawn.
    cell.setImage(QPixmap());
    const QImage textOnly = render(cell);
    for (int x = 0; x < frame.width(); ++x)
        for (int y = 0; y < frame.height(); ++y)
            ASSERT_NE(textOnly.pixelColor(x, y), QColor(Qt::blue));

    // The model's row image and badge win over the cell's own.
    model.setData(index, image, Qt::DecorationRole);
    // The cell has no image of its own now, so the blue at (3, 2) can only come from the model's
    // image and badge.
    model.setData(index, badge, ImageAndTextCell::BadgeRole);
    EXPECT_EQ(render(cell).pixelColor(3, 2), QColor(Qt::blue));
}
