/*
 * Tests a table data source that sorts shared record maps by a chosen column: the record
 * comparison on fixed and random cases, header clicks that reuse each column's last direction,
 * selections that follow their records through a sort, and a sort stored under the view's autosave
 * name and read back by another data source. RecordTable hands the delegate its own list, so each
 * test reads the order the delegate left in records.
 */
#include "ui/SortingTableDelegate.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QRandomGenerator>
#include <QTableView>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace {

using Record = SortingTableDelegate::Record;

// A minimal data source with the columns name, date and size, whose records list is the one the
// delegate sorts and the tests read back.
class RecordTable : public SortingTableDelegate {
public:
    RecordTable()
        : SortingTableDelegate({QStringLiteral("name"), QStringLiteral("date"), QStringLiteral("size")}) {}
    Records records;
    Records *dataArray() override { return &records; }
};

// Each call makes a new shared map, so two records built from equal values are still different
// records; the selection test depends on that.
Record record(const QVariantMap &values) {
    return std::make_shared<QVariantMap>(values);
}

// Lists each record's uuid in current order; a record without one gives an empty string.
QStringList uuids(const SortingTableDelegate::Records &records) {
    QStringList list;
    for (const Record &r : records)
        list << r->value(QStringLiteral("uuid")).toString();
    return list;
}

class SortingTable : public testing::Test {
protected:
    // The autosave name is numbered by serial, so each test stores its sort state under a key of
    // its own; multiple selection lets selectRows add rows without clearing earlier ones.
    void SetUp() override {
        view.setModel(&table);
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        view.setSelectionMode(QAbstractItemView::MultiSelection);
        view.setProperty(SortingTableDelegate::kAutosaveNameProperty,
                         QStringLiteral("Test Table %1").arg(++serial));
        table.attachToTable(&view);
    }
    void selectRows(std::initializer_list<int> rows) {
        for (int row : rows)
            view.selectionModel()->select(table.index(row, 0),
                                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Sorted, since the selection model's list of rows need not follow row order.
    QList<int> selectedRows() const {
        QList<int> rows;
        for (const QModelIndex &index : view.selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    static inline int serial = 0;
    RecordTable table;
    QTableView view;
};

} // namespace

// Each case is checked in both argument orders, expecting the negated result. For example 9
// against 10 gives -1 because numbers compare by value, where as text "9" would follow "10"; names
// x and X tie, so uuids B and a decide, and the expected 1 shows the uuid comparison also ignores
// case.
TEST(SortingTableOrder, ComparesByTheSortRulesInBothDirections) {
    RecordTable table;
    const QString name = QStringLiteral("name");
    const QString size = QStringLiteral("size");
    struct Case {
        const char *what;
        QVariantMap a, b;
        bool descending;
        std::optional<QString> secondary;
        int expected;
    };
    const QList<Case> cases{
        {"text without regard to case", {{name, "abc"}}, {{name, "ABC"}}, false, {}, 0},
        {"text ascending", {{name, "apple"}}, {{name, "Banana"}}, false, {}, -1},
        {"numbers by value, not as text", {{name, 9}}, {{name, 10}}, false, {}, -1},
        {"descending reverses", {{name, 9}}, {{name, 10}}, true, {}, 1},
        {"a missing value sorts last ascending", {}, {{name, "zz"}}, false, {}, 1},
        {"and first descending", {}, {{name, "zz"}}, true, {}, -1},
        {"both missing are alike whatever the uuid", {{"uuid", "a"}}, {{"uuid", "b"}}, false, {}, 0},
        {"ties go to uuid ascending",
         {{name, "x"}, {"uuid", "B"}},
         {{name, "X"}, {"uuid", "a"}},
         false,
         {},
         1},
        {"uuid ascending also descending",
         {{name, "x"}, {"uuid", "a"}},
         {{name, "x"}, {"uuid", "b"}},
         true,
         {},
         -1},
        {"secondary column breaks ties", {{name, "x"}, {size, 2}}, {{name, "x"}, {size, 1}}, false, size, 1},
        {"a missing secondary value sorts last",
         {{name, "x"}, {"uuid", "a"}},
         {{name, "x"}, {size, 1}, {"uuid", "b"}},
         false,
         size,
         1},
        {"a record without uuid after one with", {{name, "x"}}, {{name, "x"}, {"uuid", "z"}}, false, {}, 1},
    };
    for (const Case &c : cases) {
        table.setSortColumn(name);
        table.setSortDescending(c.descending);
        // An empty optional clears the secondary column an earlier case set.
        table.setSecondarySortColumn(c.secondary);
        EXPECT_EQ(SortingTableDelegate::compareRecords(c.a, c.b, &table), c.expected) << c.what;
        EXPECT_EQ(SortingTableDelegate::compareRecords(c.b, c.a, &table), -c.expected)
            << c.what << " (swapped)";
    }
    // Without a sort column, or with no delegate, the pair compares equal.
    table.setSortColumn(std::nullopt);
    EXPECT_EQ(SortingTableDelegate::compareRecords({{name, 1}}, {{name, 2}}, &table), 0);
    EXPECT_EQ(SortingTableDelegate::compareRecords({{name, 1}}, {{name, 2}}, nullptr), 0);
}

// Random records with missing values, mixed kinds and clashing uuids, under every direction and with and
// without a secondary column: the comparison must be a strict weak order, or sorting misplaces rows.
TEST(SortingTableOrder, IsAStrictWeakOrderOnRandomRecords) {
    // A fixed seed makes the same 40 records on each run, so a failure can be repeated.
    QRandomGenerator random(20261213);
    // Kinds: 0 no value, 1 a small integer, 2 one or two lowercase letters, 3 one uppercase letter
    // that can equal a lowercase one ignoring case, 4 one of three UTC dates, otherwise 0, 0.5 or
    // 1.
    auto randomValue = [&](int kind) -> QVariant {
        switch (kind) {
        case 0:
            return QVariant();
        case 1:
            return random.bounded(4);
        case 2:
            return QString(QChar(u'a' + random.bounded(3))).repeated(1 + random.bounded(2));
        case 3:
            return QString(QChar(u'A' + random.bounded(3)));
        case 4:
            return QDateTime::fromSecsSinceEpoch(random.bounded(3) * 1000, Qt::UTC);
        default:
            return random.bounded(3) / 2.0;
        }
    };
    QList<QVariantMap> records;
    for (int i = 0; i < 40; ++i) {
        QVariantMap r;
        for (const char *key : {"name", "size", "uuid"}) {
            // A uuid is a short lowercase string two times in three and missing otherwise, so
            // uuids clash often.
            const QVariant value = randomValue(std::string_view(key) == "uuid" ? (random.bounded(3) ? 2 : 0)
                                                                               : random.bounded(6));
            if (value.isValid()) r.insert(QString::fromLatin1(key), value);
        }
        records << r;
    }
    RecordTable table;
    table.setSortColumn(QStringLiteral("name"));
    // Bit 0 sets the primary direction and bit 1 the secondary one; variants 4 and 5 drop the
    // secondary column in either primary direction.
    for (int variant = 0; variant < 6; ++variant) {
        table.setSortDescending(variant & 1);
        table.setSecondarySortDescending(variant & 2);
        table.setSecondarySortColumn(variant >= 4 ? std::nullopt : std::optional(QStringLiteral("size")));
        auto cmp = [&](int i, int j) {
            return SortingTableDelegate::compareRecords(records[i], records[j], &table);
        };
        const int n = int(records.size());
        // Checks irreflexivity, antisymmetry, and transitivity of both less-than and equality over
        // every ordered triple of records.
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(cmp(i, i), 0);
            for (int j = 0; j < n; ++j) {
                ASSERT_EQ(cmp(i, j), -cmp(j, i)) << i << " " << j;
                for (int k = 0; k < n; ++k) {
                    if (cmp(i, j) < 0 && cmp(j, k) < 0) {
                        ASSERT_LT(cmp(i, k), 0) << i << " " << j << " " << k;
                    }
                    if (cmp(i, j) == 0 && cmp(j, k) == 0) {
                        ASSERT_EQ(cmp(i, k), 0) << i << " " << j << " " << k;
                    }
                }
            }
        }
    }
}

// Names b, a, c sort ascending to uuids 2, 1, 3 and, clicked again, to 3, 1, 2; sizes 1, 3, 2 give
// 1, 3, 2; returning to name takes its descending order again rather than ascending.
TEST_F(SortingTable, HeaderClicksChooseTheDirectionEachColumnHadLast) {
    table.records = {record({{"name", "b"}, {"size", 1}, {"uuid", "1"}}),
                     record({{"name", "a"}, {"size", 3}, {"uuid", "2"}}),
                     record({{"name", "c"}, {"size", 2}, {"uuid", "3"}})};
    const int nameColumn = table.columnWithIdentifier(QStringLiteral("name"));
    const int sizeColumn = table.columnWithIdentifier(QStringLiteral("size"));
    table.tableViewDidClickTableColumn(&view, nameColumn);
    EXPECT_EQ(uuids(table.records), QStringList({"2", "1", "3"}));
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorSection(), nameColumn);
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
    table.tableViewDidClickTableColumn(&view, nameColumn);
    EXPECT_EQ(uuids(table.records), QStringList({"3", "1", "2"}));
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    table.tableViewDidClickTableColumn(&view, sizeColumn); // never sorted: ascending
    EXPECT_EQ(uuids(table.records), QStringList({"1", "3", "2"}));
    EXPECT_EQ(view.horizontalHeader()->sortIndicatorSection(), sizeColumn);
    table.tableViewDidClickTableColumn(&view, nameColumn); // back to its last direction
    EXPECT_TRUE(table.sortDescending());
    EXPECT_EQ(uuids(table.records), QStringList({"3", "1", "2"}));
}

TEST_F(SortingTable, SelectedRecordsStaySelectedWhereverTheyMove) {
    for (int i = 0; i < 6; ++i)
        table.records << record({{"name", QString::number(i)}, {"uuid", QString::number(i)}});
    table.reloadModel();
    selectRows({0, 2, 5});
    const auto selection = table.saveSelectionFromTable(&view);
    EXPECT_EQ(selection.size(), 3);
    // Descending by name puts uuid 5 at row 0, 2 at row 3 and 0 at row 5, and the saved selection
    // follows them.
    table.sortTable(&view, QStringLiteral("name"), true);
    EXPECT_EQ(uuids(table.records), QStringList({"5", "4", "3", "2", "1", "0"}));
    EXPECT_EQ(selectedRows(), QList<int>({0, 3, 5}));

    // A record no longer listed is simply not selected again; one equal to it is not it.
    table.records.removeAt(0);
    // After removing row 0, record 2 sits at row 2 and record 0 at row 4; the appended record
    // equals record 5 but is a new object, so it stays unselected.
    table.records << record({{"name", "5"}, {"uuid", "5"}});
    table.reloadModel();
    table.restoreSelection(selection, &view, true);
    EXPECT_EQ(selectedRows(), QList<int>({2, 4}));
}

// fresh shares the same record objects and, through the copied autosave name, the same storage key
// as the fixture's view.
TEST_F(SortingTable, TheSortIsStoredPerTableAndRestoredByAnotherDataSource) {
    table.records = {record({{"name", "b"}}), record({{"name", "a"}})};
    RecordTable fresh;
    fresh.records = table.records;
    QTableView freshView;
    freshView.setModel(&fresh);
    freshView.setProperty(SortingTableDelegate::kAutosaveNameProperty,
                          view.property(SortingTableDelegate::kAutosaveNameProperty));
    fresh.restoreSortingState(&freshView); // nothing stored: the order stays
    EXPECT_FALSE(fresh.sortColumn());
    // A default sort set by the owner is not stored.
    table.sortTable(&view, QStringLiteral("size"), false);
    EXPECT_FALSE(
        UserDefaults::standardUserDefaults().hasStoredValue(SortingTableDelegate::sortingStateKey(&view)));

    // Two clicks on name sort ascending then descending and store that state, which fresh reads
    // back and applies to its own list, putting b first.
    table.tableViewDidClickTableColumn(&view, table.columnWithIdentifier(QStringLiteral("name")));
    table.tableViewDidClickTableColumn(&view, table.columnWithIdentifier(QStringLiteral("name")));
    fresh.restoreSortingState(&freshView);
    EXPECT_EQ(fresh.sortColumn(), QStringLiteral("name"));
    EXPECT_TRUE(fresh.sortDescending());
    EXPECT_EQ(fresh.records.first()->value("name"), "b");

    // A stored column the table no longer has is ignored.
    UserDefaults::standardUserDefaults().setObject(QVariantMap{{"column", "gone"}, {"descending", false}},
                                                   SortingTableDelegate::sortingStateKey(&freshView));
    RecordTable other;
    other.restoreSortingState(&freshView);
    EXPECT_FALSE(other.sortColumn());
}
