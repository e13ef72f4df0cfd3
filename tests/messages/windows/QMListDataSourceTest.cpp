/*
 * Drives the inbox list model over a real message box with a table view attached, checking
 * sorting, row appearance and the empty case. The model reaches the box through a function it
 * calls on demand, so closing the session's databases empties the list without rebuilding the
 * model. Sorting rewrites the box's own message order, keeps the selected record selected wherever
 * it moves, and is stored in the user defaults under a key built from the table's autosave name.
 * Cell roles give colour, weight, icons and date text from each record's current fields.
 */
#include "messages/windows/QMInboxDataSource.h"
#include "messages/windows/QMOutboxDataSource.h"
#include "platform/UserDefaults.h"
#include "support/MessageBoxesFixture.h"
#include "ui/ReadableColors.h"

#include <QFont>
#include <QItemSelectionModel>
#include <QTableView>

namespace {

class MessageLists : public MessageBoxesFixture {
protected:
    void SetUp() override {
        MessageBoxesFixture::SetUp();
        // Called each time, so the source sees whichever inbox the session holds at that moment,
        // and none once the databases close.
        inboxSource = std::make_unique<QMInboxDataSource>([this] { return session->inbox().get(); });
        inboxSource->setSecondarySortColumn(QMListDataSource::dateColumn);
        inboxSource->setSecondarySortDescending(true);
        table.setModel(inboxSource.get());
        inboxSource->attachToTable(&table);
        table.setSelectionBehavior(QAbstractItemView::SelectRows);
        // The stored sort key is built from this name, as the end of the first test checks.
        table.setProperty(SortingTableDelegate::kAutosaveNameProperty, QStringLiteral("InboxTable_tester"));
    }

    // Display text of one column, top row to bottom, found by the column's identifier.
    QStringList column(const QString &identifier) const {
        QStringList values;
        for (int row = 0; row < inboxSource->rowCount(); ++row)
            values
                << inboxSource->index(row, inboxSource->columnWithIdentifier(identifier)).data().toString();
        return values;
    }
    QVariant cell(int row, const QString &identifier, int role) const {
        return inboxSource->index(row, inboxSource->columnWithIdentifier(identifier)).data(role);
    }

    std::unique_ptr<QMInboxDataSource> inboxSource;
    QTableView table;
};

} // namespace

TEST_F(MessageLists, SortsByTheClickedColumnInTheBoxItselfAndKeepsTheSelection) {
    // The last arguments are 300, 100 and 200, so date order is Bob, Carl, Ann.
    receive(101, QStringLiteral("Ann"), QStringLiteral("beta"), 300);
    receive(102, QStringLiteral("Bob"), QStringLiteral("Alpha"), 100);
    receive(103, QStringLiteral("Carl"), QStringLiteral("gamma"), 200);
    inboxSource->sortTable(&table, QMListDataSource::dateColumn, true);
    EXPECT_EQ(column(QMListDataSource::nameColumn),
              (QStringList{QStringLiteral("Bob"), QStringLiteral("Carl"), QStringLiteral("Ann")}));
    // The box's own list follows the table: a row number is a position in the box.
    EXPECT_EQ(inbox().messages().first()->value(qmkeys::name).toString(), QStringLiteral("Bob"));

    table.selectRow(1); // Carl
    const int subject = inboxSource->columnWithIdentifier(QMListDataSource::subjectColumn);
    // The first click sorts subjects ascending: Alpha (Bob), beta (Ann), gamma (Carl), which moves
    // Carl from row 1 to row 2.
    inboxSource->tableViewDidClickTableColumn(&table, subject);
    EXPECT_EQ(column(QMListDataSource::subjectColumn),
              (QStringList{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));
    // A second click on the same column reverses the order and moves Carl to row 0, where the
    // selection must follow him.
    inboxSource->tableViewDidClickTableColumn(&table, subject);
    EXPECT_EQ(column(QMListDataSource::subjectColumn),
              (QStringList{QStringLiteral("gamma"), QStringLiteral("beta"), QStringLiteral("Alpha")}));
    const QModelIndexList selected = table.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(inboxSource->recordAt(selected.first().row())->value(qmkeys::name).toString(),
              QStringLiteral("Carl"));

    // The sort is kept under the table's name.
    const QVariantMap state = UserDefaults::standardUserDefaults().dictionaryForKey(
        QStringLiteral("Table Sorting State InboxTable_tester"));
    EXPECT_EQ(state.value(QStringLiteral("column")).toString(), QMListDataSource::subjectColumn);
    // True because the last click left the subject column in reverse order.
    EXPECT_TRUE(state.value(QStringLiteral("descending")).toBool());
}

TEST_F(MessageLists, RowsShowReadStateTypeAndDatesAsTheMemberReadsThem) {
    const QMRecord system =
        receive(1, QStringLiteral("Service"), QStringLiteral("Notice"), 10, quickmessage::System);
    const QMRecord invite =
        receive(101, QStringLiteral("Ann"), QStringLiteral("come over"), 20, quickmessage::MyPlaceInvitation);
    const QMRecord mail = receive(102, QStringLiteral("Bob"), QStringLiteral("hi"), 30);
    inboxSource->sortTable(&table, QMListDataSource::dateColumn, true);
    // The values 10, 20 and 30 put the system message, the invitation and the mail at rows 0, 1
    // and 2.
    ASSERT_EQ(inboxSource->recordAt(0), system);

    EXPECT_EQ(cell(0, QMListDataSource::nameColumn, Qt::ForegroundRole).value<QColor>(),
              readablecolors::readableOnBase(Qt::red));
    EXPECT_TRUE(cell(0, QMListDataSource::nameColumn, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(QMInboxDataSource::typeIconName(*system), QStringLiteral("SystemMessage_Unread"));
    // The next data call sees the changed record without any re-sort, so cells are computed from
    // the live record.
    system->insert(qmkeys::hasRead, true);
    EXPECT_FALSE(cell(0, QMListDataSource::nameColumn, Qt::FontRole).value<QFont>().bold());
    // Read or unread, a system sender keeps its colour; only the weight changes.
    EXPECT_EQ(cell(0, QMListDataSource::nameColumn, Qt::ForegroundRole).value<QColor>(),
              readablecolors::readableOnBase(Qt::red));
    EXPECT_EQ(QMInboxDataSource::typeIconName(*system), QStringLiteral("SystemMessage_Read"));

    // An invitation's subject cell shows a fixed label in blue in place of its own subject.
    EXPECT_EQ(cell(1, QMListDataSource::subjectColumn, Qt::DisplayRole).toString(),
              QStringLiteral("MyPlace Invitation"));
    EXPECT_EQ(cell(1, QMListDataSource::subjectColumn, Qt::ForegroundRole).value<QColor>(), QColor(Qt::blue));

    struct Case {
        bool read, replied;
        const char *icon;
    };
    // Unread wins over replied: an unread mail that was replied to still shows Mail_Unread.
    for (const Case c : {Case{false, true, "Mail_Unread"}, Case{true, false, "Mail_Read"},
                         Case{true, true, "Mail_Read_Replied"}}) {
        mail->insert(qmkeys::hasRead, c.read);
        mail->insert(qmkeys::hasReplied, c.replied);
        EXPECT_EQ(QMInboxDataSource::typeIconName(*mail), QLatin1String(c.icon));
    }
    EXPECT_FALSE(cell(2, QMListDataSource::messageTypeColumn, Qt::DecorationRole).value<QPixmap>().isNull());

    // The date column shows receivedDate, else date, else nothing.
    QVariantMap record{{qmkeys::date, QDateTime(QDate(2024, 3, 1), QTime(9, 5))}};
    const QString stored = QMListDataSource::dateText(QMHeader::fromMap(record));
    EXPECT_FALSE(stored.isEmpty());
    record.insert(qmkeys::receivedDate, QDateTime(QDate(2023, 1, 2), QTime(10, 0)));
    EXPECT_NE(QMListDataSource::dateText(QMHeader::fromMap(record)), stored);
    // A header with neither date gives empty text.
    EXPECT_TRUE(QMListDataSource::dateText(QMHeader()).isEmpty());
}

TEST_F(MessageLists, WithoutABoxBothListsAreEmpty) {
    receive(101, QStringLiteral("Ann"), QStringLiteral("hi"));
    EXPECT_EQ(inboxSource->rowCount(), 1);
    session->closeQMDatabases();
    // Once the databases close, the provider gives no box and the list has no rows.
    EXPECT_EQ(inboxSource->rowCount(), 0);
    QMOutboxDataSource outboxSource([] { return nullptr; });
    EXPECT_EQ(outboxSource.rowCount(), 0);
    // With no rows, index(0, 0) is invalid and its data is an invalid variant.
    EXPECT_FALSE(outboxSource.data(outboxSource.index(0, 0)).isValid());
}
