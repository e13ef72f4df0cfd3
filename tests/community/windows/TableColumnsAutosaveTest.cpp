// A table's columns as the member leaves them come back under the table's autosave name, the community
// pane's member list under "DirectoryTable2_" and the login name.
#include "community/windows/TableColumnsAutosave.h"

#include "community/windows/CommunityController.h"
#include "platform/UserDefaults.h"
#include "session/LoginSession.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// True when user defaults hold a value under the key the autosave derives from this table name.
bool isStored(const QString &name) {
    return UserDefaults::standardUserDefaults().hasStoredValue(TableColumnsAutosave::defaultsKey(name));
}
} // namespace

TEST(TableColumnsAutosave, ColumnsComeBackUnderTheirNameOnly) {
    QStandardItemModel model(3, 4);
    const QString name = QStringLiteral("ColumnsTest_one");
    // Clears what an earlier run stored, so the wait below can only succeed on this run's save.
    UserDefaults::standardUserDefaults().removeObject(TableColumnsAutosave::defaultsKey(name));
    QTableView first;
    first.setModel(&model);
    auto *autosave = new TableColumnsAutosave(&first);
    first.setColumnWidth(1, 150);
    // Saving before any autosave name is set must store nothing under the name used later.
    autosave->save();
    EXPECT_FALSE(isStored(name)) << "nothing is kept before the table has a name";

    autosave->setAutosaveName(name);
    first.setColumnWidth(2, 222);
    first.horizontalHeader()->moveSection(3, 1);
    // There is no explicit save here, so the width change and section move must trigger a store on
    // their own; that store may arrive later, hence the wait of up to thirty seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return isStored(name); }, 30000));

    // Builds a fresh table on the same model, whose autosave restores whatever is stored under the
    // given name.
    const auto restored = [&](const QString &under) {
        auto table = std::make_unique<QTableView>();
        table->setModel(&model);
        (new TableColumnsAutosave(table.get()))->setAutosaveName(under);
        return table;
    };
    const auto again = restored(name);
    EXPECT_EQ(again->columnWidth(2), 222);
    EXPECT_EQ(again->horizontalHeader()->visualIndex(3), 1);
    // A name that was never saved must leave default widths and the original column order, with
    // logical column 3 still at visual index 3.
    const auto other = restored(QStringLiteral("ColumnsTest_other"));
    EXPECT_NE(other->columnWidth(2), 222);
    EXPECT_EQ(other->horizontalHeader()->visualIndex(3), 3);
}

TEST(TableColumnsAutosave, TheMemberListKeepsItsColumnsPerMember) {
    UserDefaults::standardUserDefaults().removeObject(
        TableColumnsAutosave::defaultsKey("DirectoryTable2_carol"));
    LoginSession session;
    session.setUserName(QStringLiteral("carol"));
    const auto pane = [] {
        auto community = std::make_unique<CommunityController>(
            CommunityController::Host{[](qint32, const QString &, QWidget *) {}, [] {}, [] {}});
        community->reset();
        return community;
    };
    auto community = pane();
    auto *list = community->view()->findChild<QTableView *>(QStringLiteral("directoryTableView"));
    list->setColumnWidth(2, 201);
    ASSERT_TRUE(QTest::qWaitFor([] { return isStored(QStringLiteral("DirectoryTable2_carol")); }, 30000));
    // Destroying the first pane before building the second shows that the width comes from stored
    // defaults, not from a live table.
    community.reset();

    community = pane();
    list = community->view()->findChild<QTableView *>(QStringLiteral("directoryTableView"));
    EXPECT_EQ(list->columnWidth(2), 201);
}
