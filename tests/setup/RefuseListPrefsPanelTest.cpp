#include "setup/RefuseListPrefsPanel.h"
#include "setup/PaneFixture.h"

#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

QVariantMap refused(qint32 userID, const QString &name) {
    return {{"userID", userID}, {"name", name}, {"date", "2026-12-01"}};
}

class RefuseListPane : public PaneFixture {
protected:
    QList<qint32> removed;

    std::unique_ptr<RefuseListPrefsPanel> makePane() {
        auto pane = std::make_unique<RefuseListPrefsPanel>(
            RefuseListPrefsPanel::Collaborators{services(), [this](qint32 userID) { removed << userID; }});
        pane->setupPreferenceData();
        return pane;
    }
    // Five members, shown by name: Ann, Bob, Cid, Dee, Eve (the session lists them in another order).
    void logInWithFiveRefused() {
        logIn();
        session.setRefusedUsers(std::make_shared<RecordList>(RecordList{
            refused(5, "Eve"), refused(2, "Bob"), refused(1, "Ann"), refused(4, "Dee"), refused(3, "Cid")}));
    }
    static QStringList names(RefuseListPrefsPanel &pane) {
        QStringList shown;
        for (const QVariantMap &record : pane.dataSource().records())
            shown << record.value("name").toString();
        return shown;
    }
    static void selectRows(RefuseListPrefsPanel &pane, std::initializer_list<int> rows) {
        auto *table = control<QTableView>(pane, "refuseTable");
        for (const int row : rows)
            table->selectionModel()->select(table->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

} // namespace

TEST_F(RefuseListPane, RemovingRowsOneAndThreeOfFiveKeepsTheOthersInOrder) {
    logInWithFiveRefused();
    auto pane = makePane();
    ASSERT_EQ(names(*pane), (QStringList{"Ann", "Bob", "Cid", "Dee", "Eve"}));
    auto *remove = control<QPushButton>(*pane, "removeButton");
    EXPECT_FALSE(remove->isEnabled());
    selectRows(*pane, {3, 1});
    EXPECT_TRUE(remove->isEnabled());
    remove->click();
    EXPECT_EQ(names(*pane), (QStringList{"Ann", "Cid", "Eve"}));
    EXPECT_FALSE(remove->isEnabled());
    // Only the pane's copy changed until the save.
    EXPECT_EQ(session.refusedUsers()->size(), 5);
    EXPECT_TRUE(removed.isEmpty());

    pane->savePreferenceData();
    EXPECT_EQ(removed, (QList<qint32>{2, 4}));
    EXPECT_EQ(session.refusedUsers()->size(), 3);
}

TEST_F(RefuseListPane, SaveAsksOncePerRemovedMemberByUserID) {
    const struct {
        const char *what;
        RecordList list;
        std::initializer_list<int> rows;
        QList<qint32> sent;
    } cases[] = {
        {"everyone", {refused(1, "Ann"), refused(2, "Bob")}, {0, 1}, {1, 2}},
        {"nobody", {refused(1, "Ann"), refused(2, "Bob")}, {}, {}},
        // One of two records of a member goes: the other still names the member.
        {"a duplicate", {refused(7, "Gus"), refused(7, "Gus (again)")}, {0}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        removed.clear();
        logIn();
        session.setRefusedUsers(std::make_shared<RecordList>(c.list));
        auto pane = makePane();
        selectRows(*pane, c.rows);
        pane->remove();
        pane->savePreferenceData();
        EXPECT_EQ(removed, c.sent);
        EXPECT_EQ(session.refusedUsers()->size(), c.list.size() - qsizetype(c.rows.size()));
    }
}

// The session's list changes while the window is open: a member refused from a call prompt joins it, and a
// removal's reply takes another off. Save sends only what the member took off in the pane and keeps both.
TEST_F(RefuseListPane, SaveChangesOnlyWhatTheMemberChangedInThePane) {
    logInWithFiveRefused();
    auto pane = makePane();
    selectRows(*pane, {0}); // Ann
    pane->remove();
    RecordList &live = *session.refusedUsers(); // edited in place, as the replies do
    live.append(refused(6, "Fay"));
    live.removeAt(0); // Eve
    pane->savePreferenceData();
    EXPECT_EQ(removed, QList<qint32>{1});
    QStringList listed;
    for (const QVariantMap &record : *session.refusedUsers())
        listed << record.value("name").toString();
    EXPECT_EQ(listed, (QStringList{"Bob", "Dee", "Cid", "Fay"}));
}

TEST_F(RefuseListPane, CancelAndAWindowOpenedBeforeLoginSendNothing) {
    logInWithFiveRefused();
    {
        auto pane = makePane(); // dropped unsaved, as Cancel does
        selectRows(*pane, {0});
        pane->remove();
    }
    EXPECT_EQ(session.refusedUsers()->size(), 5);

    session.setLoginState(LoginSession::NoSession);
    auto inert = makePane();
    logInWithFiveRefused();
    EXPECT_EQ(inert->dataSource().rowCount(), 0);
    inert->savePreferenceData();
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(session.refusedUsers()->size(), 5);
}

TEST(RefuseListDataSource, ShowsAMissingValueAsEmptyText) {
    RefuseListDataSource source;
    source.setDataArray({{{"userID", 1}, {"name", "Ann"}}});
    EXPECT_EQ(source.data(source.index(0, source.columnWithIdentifier("date"))), QVariant(QString()));
    EXPECT_EQ(source.data(source.index(0, source.columnWithIdentifier("name"))), "Ann");
}
