/*
 * Checks how PalsDataSource shows the fixture's session in an outline view. The outline lists the
 * pal groups by name, then Network Pals while it has members, then Offline. The tests cover
 * reloads that name only the changed rows, icons and badges, and group collapse kept per user in
 * UserDefaults. They also cover renames and deletions that post to the fake web service. Each test
 * first waits until every group has been shown, so the expanded groups' pal rows are in the view
 * before rows are read or selected.
 */
#include "mainwindow/PalsDataSource.h"

#include "PalsFixture.h"
#include "platform/NotificationCenter.h"
#include "session/SessionNotifications.h"
#include "ui/DWKOutlineView.h"
#include "ui/ImageAndTextCell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

namespace {

// Joins the fixture's session to a real shown window: the source is both the view's model and the
// owner of the sheets that open inside the window.
class PalsDataSourceTest : public PalsFixture {
protected:
    // The source learns its outline view and sheet window before anything is shown, so the first
    // display and expansion already go through it. The window must be exposed before the wait,
    // because groups count as seen only once they are painted.
    void SetUp() override {
        PalsFixture::SetUp();
        source.setOutlineView(&view);
        source.setSheetWindow(&window);
        view.setParent(&window);
        window.resize(250, 400);
        view.resize(250, 400);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitForGroupsShown());
    }

    // Reads the titles through the view rather than the model, so a collapsed group's pals are
    // left out and the order is the order on screen.
    QStringList rowTitles() const {
        QStringList titles;
        for (int row = 0; row < view.numberOfRows(); ++row)
            titles << view.itemAtRow(row).data().toString();
        return titles;
    }
    // Turns a pal or group into its visible row by going through its model index, which is how the
    // tests select rows the way a click would.
    int rowOf(const PalsDataSource::Item &item) const { return view.rowForItem(source.indexForItem(item)); }
    // Finds an open confirmation sheet among the window's children, or returns nullptr when none
    // is open.
    QMessageBox *sheet() const { return window.findChild<QMessageBox *>(); }
    // After the click, the events are processed so the sheet's answer handler has run before the
    // caller checks requests or selection.
    void answer(QMessageBox::StandardButton button) {
        ASSERT_NE(sheet(), nullptr);
        sheet()->button(button)->click();
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the source goes first, then the view, then the
    // window. The view is therefore gone before its parent window could delete it a second time.
    QWidget window;
    DWKOutlineView view;
    PalsDataSource source;
};

} // namespace

// Friends counts only Ann and Bob, because offline Dora is listed under Offline. Groups sort by
// name even though Work was added first.
TEST_F(PalsDataSourceTest, GroupsInOrderThenNetworkPalsWhileActiveThenOffline) {
    EXPECT_EQ(rowTitles(), (QStringList{"Friends (2)", "Ann", "Bob", "Work (2)", "Carl", "Monitor",
                                        "Network Pals (1)", "Lan", "Offline (1)", "Dora"}));
    // Removing the only local-network pal empties Network Pals, so that group drops out and three
    // top rows remain.
    session->deleteRendezvousPalByName(QStringLiteral("lan@host"));
    view.reloadData();
    EXPECT_EQ(source.rowCount(), 3);
    EXPECT_EQ(source.index(2, 0).data().toString(), QStringLiteral("Offline (1)"));

    // A newly built and reset session, with no pal groups and no local-network pals, leaves just
    // the Offline group in the source.
    LoginSession empty;
    empty.reset();
    EXPECT_EQ(source.rowCount(), 1); // only "Offline", counting 0
    EXPECT_EQ(source.index(0, 0).data().toString(), QStringLiteral("Offline (0)"));
}

// A presence change that leaves a pal in its group still changes its icon: the reload names its row as
// changed, without a reset that would lose the outline's state. A refusal may badge any row: all are
// read again.
TEST_F(PalsDataSourceTest, AReloadNamesTheRowsThatChangedInPlace) {
    // Persistent indexes are kept so that the rows named by each dataChanged range can still be
    // compared after later model changes.
    QList<QPersistentModelIndex> changed;
    int resets = 0;
    QObject::connect(&source, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &top, const QModelIndex &bottom) {
                         for (int row = top.row(); row <= bottom.row(); ++row)
                             changed << top.siblingAtRow(row);
                     });
    QObject::connect(&source, &QAbstractItemModel::modelReset, [&] { ++resets; });

    // Letter 'f' is away, the same as Bob's state in the fixture, so Ann keeps her place and only
    // her row changes.
    session->updatePalState(ann, 'f', false); // away, still under Friends
    view.reloadData();
    EXPECT_EQ(resets, 0);
    EXPECT_TRUE(changed.contains(source.indexForItem(ann)));
    EXPECT_EQ(source.indexForItem(ann).data(Qt::AccessibleDescriptionRole).toString(),
              QStringLiteral("Away"));

    // A refused user can be badged on any row, so this reload is expected to reset the model once
    // rather than name single rows.
    session->refusedUsers()->append(
        {{QStringLiteral("userID"), 102}, {QStringLiteral("name"), QStringLiteral("Bob")}});
    view.reloadData();
    EXPECT_EQ(resets, 1);
}

// Pushed states move and read again the pushed pals' rows alone: with many pals no signal names any
// other row, and the outline ends as one built afresh shows the session.
TEST_F(PalsDataSourceTest, PushedStatesMoveOnlyThePushedPalsRows) {
    // 200 extra online pals make Friends large. The index is zero-padded to three digits, e.g.
    // "Extra 007", so the names sort in numeric order.
    for (int i = 0; i < 200; ++i)
        addPal(2000 + i, friends,
               QStringLiteral("Extra %1").arg(i, 3, 10, QLatin1Char('0')).toUtf8().constData(), 'a');
    view.reloadData();
    QStringList named;
    int removed = 0;
    int inserted = 0;
    int resets = 0;
    QObject::connect(&source, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex &top, const QModelIndex &) { named << top.data().toString(); });
    QObject::connect(&source, &QAbstractItemModel::rowsRemoved,
                     [&](const QModelIndex &, int first, int last) { removed += last - first + 1; });
    QObject::connect(&source, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
    QObject::connect(&source, &QAbstractItemModel::modelReset, [&] { ++resets; });
    // The state is changed in the session first; notePushedPal then tells the source which pal's
    // row to move or read again on the next reload.
    const auto push = [&](const PalUserPtr &pal, int state) {
        session->updatePalState(pal, state, false);
        source.notePushedPal(pal);
    };
    // Ann leaves Friends and Dora joins it, while Offline trades Dora for Ann. Both counts stay
    // the same, so neither group title is named: there are two removals, two insertions, and only
    // Carl's row is changed in place.
    push(ann, 'b');  // goes offline: leaves Friends for Offline
    push(carl, 'a'); // stays under Work with another icon
    push(dora, 'e'); // comes online: leaves Offline for Friends
    view.reloadData();
    EXPECT_EQ(resets, 0);
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(inserted, 2);
    EXPECT_EQ(named, QStringList{"Carl"}) << "both groups count as many rows as before";

    // Flattens a model into group titles, each followed by its pals as "name description". This
    // lets the model updated by pushes be compared with one built from scratch.
    const auto rows = [](const QAbstractItemModel &model) {
        QStringList texts;
        for (int group = 0; group < model.rowCount(); ++group) {
            const QModelIndex title = model.index(group, 0);
            texts << title.data().toString();
            for (int row = 0; row < model.rowCount(title); ++row) {
                const QModelIndex pal = model.index(row, 0, title);
                texts << pal.data().toString() + QLatin1Char(' ') +
                             pal.data(Qt::AccessibleDescriptionRole).toString();
            }
        }
        return texts;
    };
    const QStringList pushedRows = rows(source);
    // A new data source reads the same session from the start, so it is the reference the updated
    // outline must match.
    PalsDataSource fresh;
    EXPECT_EQ(pushedRows, rows(fresh));
    EXPECT_TRUE(pushedRows.contains(QStringLiteral("Ann Offline")));
    EXPECT_TRUE(pushedRows.contains(QStringLiteral("Dora Online")));
}

// Destroying the session leaves the source with no rows and no valid index.
TEST_F(PalsDataSourceTest, WithoutASessionThereAreNoRows) {
    session.reset();
    EXPECT_EQ(source.rowCount(), 0);
    EXPECT_FALSE(source.index(0, 0).isValid());
}

// The IDs are chosen around the edges of the monitor icons: 949999 and 960001 get ordinary pal
// icons, while 950000, 955555, 960000 and 999998 get monitor icons. Descriptions depend only on
// the state, 200 means the local network, and an unknown letter such as 'z' is shown as offline.
TEST_F(PalsDataSourceTest, IconsAndTheirDescriptionsFollowTheStateLetterAndMonitorIDs) {
    const struct {
        qint32 userID;
        int state;
        const char *icon;
        const char *description;
    } cases[] = {
        {5, 'a', "Pal-Online", "Online"},
        {5, 'e', "Pal-Online", "Online"},
        {5, 'c', "Pal-Away", "Away"},
        {5, 'f', "Pal-Away", "Away"},
        {5, 'h', "Pal-DoNotDisturb", "Do Not Disturb"},
        {5, 'i', "Pal-DoNotDisturb", "Do Not Disturb"},
        {5, 'b', "Pal-Offline", "Offline"},
        {5, 'd', "Pal-Offline", "Offline"},
        {5, 'g', "Pal-Offline", "Offline"},
        {5, 'z', "Pal-Offline", "Offline"},
        {5, 200, "Pal-Rendezvous", "On the Local Network"},
        {949999, 'a', "Pal-Online", "Online"},
        {950000, 'a', "CommunityMonitorAvailable", "Online"},
        {960000, 'f', "CommunityMonitorAway", "Away"},
        {960001, 'a', "Pal-Online", "Online"},
        {999998, 'i', "CommunityMonitorDoNotDisturb", "Do Not Disturb"},
        {999998, 'g', "CommunityMonitorOffline", "Offline"},
        {955555, 200, "CommunityMonitorRendezvous", "On the Local Network"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.userID << " " << c.state);
        PalUser pal;
        pal.setUserID(c.userID);
        pal.setOnlineState(c.state);
        EXPECT_EQ(PalsDataSource::iconNameForPal(pal), QString::fromLatin1(c.icon));
        // Every icon name the mapping can return must load as an image.
        EXPECT_FALSE(PalsDataSource::imageNamed(QString::fromLatin1(c.icon)).isNull());
        EXPECT_EQ(PalsDataSource::stateDescription(pal), QString::fromLatin1(c.description));
    }
}

// Group rows are bold and have no image, but Offline is not bold. The badge reaches the model
// through BadgeRole as well as through the cell.
TEST_F(PalsDataSourceTest, FontsAndBadgesOfTheRows) {
    session->refusedUsers()->append(
        {{QStringLiteral("userID"), 101}, {QStringLiteral("name"), QStringLiteral("Ann")}});
    ann->setHideFromPal(true);
    bob->setHideFromPal(true);
    const auto annCell = source.willDisplayCell(ann);
    EXPECT_EQ(annCell.badgeName, QStringLiteral("RefuseBadge")); // refused wins over hidden
    EXPECT_EQ(source.willDisplayCell(bob).badgeName, QStringLiteral("HideBadge"));
    EXPECT_TRUE(source.willDisplayCell(carl).badgeName.isEmpty());
    EXPECT_FALSE(annCell.font.bold());
    const auto groupCell = source.willDisplayCell(friends);
    EXPECT_TRUE(groupCell.font.bold());
    EXPECT_TRUE(groupCell.imageName.isEmpty());
    EXPECT_FALSE(source.willDisplayCell(session->offlineGroup()).font.bold());
    EXPECT_FALSE(source.indexForItem(ann).data(ImageAndTextCell::BadgeRole).isNull());

    // The font size is stored under a key holding the user name. It is removed afterwards so later
    // tests get the default size.
    UserDefaults::standardUserDefaults().setDouble(17, QStringLiteral("listViewFontSize tester"));
    EXPECT_EQ(source.willDisplayCell(carl).font.pointSizeF(), 17);
    UserDefaults::standardUserDefaults().removeObject(QStringLiteral("listViewFontSize tester"));
}

// Collapsing or expanding a group writes a per-user flag keyed by the group's name, and TearDown
// deletes these flags.
TEST_F(PalsDataSourceTest, ACollapsedGroupStaysCollapsedNextLoginAndNewGroupsStartExpanded) {
    view.collapse(source.indexForItem(work));
    EXPECT_TRUE(UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("hidePalGroup tester Work")));
    view.expand(source.indexForItem(friends));
    EXPECT_FALSE(
        UserDefaults::standardUserDefaults().boolForKey(QStringLiteral("hidePalGroup tester Friends")));

    // The next login builds new group objects with the same names, and one more.
    session = std::make_unique<LoginSession>();
    session->reset();
    session->setUserName(QStringLiteral("tester"));
    QList<PalGroupPtr> groups;
    for (const char *name : {"Family", "Friends", "Work"}) {
        // The new groups get IDs 30 to 32, and each gets one online pal with user ID 1 to 3 named
        // after it. This way every group has a row to expand.
        groups << PalGroup::groupWithGroupID(int(groups.size()) + 30, QString::fromLatin1(name));
        session->addPalGroup(groups.last());
        addPal(int(groups.size()), groups.last(), name, 'a');
    }
    view.reloadData();
    ASSERT_TRUE(waitForGroupsShown());
    // The state is matched by name, not by object: Family has no flag and starts expanded, Friends
    // stays expanded, and Work stays collapsed.
    EXPECT_TRUE(view.isExpanded(source.indexForItem(groups[0])));
    EXPECT_TRUE(view.isExpanded(source.indexForItem(groups[1])));
    EXPECT_FALSE(view.isExpanded(source.indexForItem(groups[2])));
    EXPECT_TRUE(view.isExpanded(source.indexForItem(session->offlineGroup())));
}

TEST_F(PalsDataSourceTest, RenameTellsTheServiceAndRenamesAtOnce) {
    QStringList posted;
    QObject observer;
    // The observer listens for both pal-change notifications, but only those posted by this
    // source.
    for (const char *name : {kWillChangePalsNotification, kDidChangePalsNotification})
        NotificationCenter::defaultCenter().addObserver(&observer, QLatin1String(name), &source,
                                                        [&](const Notification &n) { posted << n.name; });
    view.selectRow(rowOf(bob));
    source.setObjectValue(QStringLiteral("Aaron"), bob);
    EXPECT_EQ(bob->name(), QStringLiteral("Aaron"));
    // Renamed to Aaron, Bob sorts ahead of Ann and becomes the first active pal of Friends.
    EXPECT_EQ(friends->activePals()->first(), bob); // sorted again
    EXPECT_TRUE(view.selectedRows().isEmpty());
    EXPECT_EQ(posted, (QStringList{kWillChangePalsNotification, kDidChangePalsNotification}));
    // The request is posted asynchronously, so the test waits for the fake server to receive it
    // before reading its fields.
    ASSERT_TRUE(web.waitForRequests(1));
    const auto requests = requestsTo("updatePal");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value("lngPalUserID"), "102");
    EXPECT_EQ(requests[0].value("strPalDisplayName"), "Aaron");
    EXPECT_EQ(requests[0].value("strOldPalDisplayName"), "Bob");
    EXPECT_FALSE(requests[0].contains("lngPalGroupID"));
    EXPECT_FALSE(requests[0].contains("lngOldPalGroupID"));

    // The same name again sends nothing but still clears the selection and tells the list.
    posted.clear();
    view.selectRow(rowOf(ann));
    source.setObjectValue(QStringLiteral("Ann"), ann);
    // The wait gives any wrongly sent request time to arrive before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(requestsTo("updatePal").size(), 1);
    EXPECT_TRUE(view.selectedRows().isEmpty());
    EXPECT_EQ(posted.size(), 2);
}

// A sheet opens only for a single ordinary pal. Groups, the two built-in groups, a local-network
// pal, two pals and an empty selection each open none.
TEST_F(PalsDataSourceTest, DeleteAsksOnlyForOneOrdinaryPal) {
    const struct {
        const char *name;
        QList<PalsDataSource::Item> selected;
    } refused[] = {
        {"a group", {friends}},
        {"Offline", {session->offlineGroup()}},
        {"Network Pals", {session->rendezvousGroup()}},
        {"a local-network pal", {lan}},
        {"two pals", {ann, carl}},
        {"nothing", {}},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        view.deselectAll();
        // Passing true adds the row to the selection instead of replacing it, which builds the
        // two-pal case.
        for (const auto &item : c.selected)
            view.selectRow(rowOf(item), true);
        source.deleteSelectedRowsInTableView(&view);
        EXPECT_EQ(sheet(), nullptr);
    }
    view.selectRow(rowOf(carl));
    source.deleteSelectedRowsInTableView(&view);
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(sheet()->textFormat(), Qt::PlainText);
    EXPECT_EQ(sheet()->text(), QStringLiteral("Delete this Pal?"));
    EXPECT_EQ(sheet()->informativeText(),
              QStringLiteral("Are you sure that you want to delete 'Carl' from your Pal list?"));
    // Answering No must post nothing; the wait lets any request reach the server first.
    answer(QMessageBox::No);
    QTest::qWait(100);
    EXPECT_TRUE(requestsTo("removePal").isEmpty());
}

// Dora's coming online adds a Friends row above Work and moves Carl's row, and a different row is
// then selected. The Yes answer must still remove Carl, user 103, so the sheet holds the pal
// rather than a row.
TEST_F(PalsDataSourceTest, TheSheetRemovesThePalItWasOpenedForAfterAReload) {
    view.selectRow(rowOf(carl));
    source.deleteSelectedRowsInTableView(&view);
    ASSERT_NE(sheet(), nullptr);
    // Meanwhile a pal comes online above Carl, the list reloads and another row is selected.
    session->updatePalState(dora, 'a', false);
    view.reloadData();
    view.selectRow(rowOf(ann));
    answer(QMessageBox::Yes);
    ASSERT_TRUE(web.waitForRequests(1));
    const auto requests = requestsTo("removePal");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].value("lngPalUserID"), "103");
    EXPECT_EQ(requests[0].value("uidSessionID"), "S1");
    EXPECT_TRUE(view.selectedRows().isEmpty());
}

// Carl is deleted from the session while his sheet is open, so answering Yes finds no pal and
// posts no removePal.
TEST_F(PalsDataSourceTest, TheSheetDoesNothingForAPalRemovedMeanwhile) {
    view.selectRow(rowOf(carl));
    source.deleteSelectedRowsInTableView(&view);
    session->deletePal(carl);
    view.reloadData();
    answer(QMessageBox::Yes);
    QTest::qWait(100);
    EXPECT_TRUE(requestsTo("removePal").isEmpty());
}

// Setting the menu gives its first action an icon. A right click on a pal selects it and returns
// the menu; on a group it selects the group but returns no menu.
TEST_F(PalsDataSourceTest, ContextMenuOnlyForPals) {
    QMenu menu;
    menu.addAction(QStringLiteral("Send"));
    source.setContextMenu(&menu);
    EXPECT_FALSE(menu.actions().first()->icon().isNull());
    EXPECT_EQ(view.menuForEvent(view.visualRect(source.indexForItem(ann)).center()), &menu);
    EXPECT_EQ(view.selectedRows(), QList<int>{rowOf(ann)});
    EXPECT_EQ(view.menuForEvent(view.visualRect(source.indexForItem(work)).center()), nullptr);
    EXPECT_EQ(view.selectedRows(), QList<int>{rowOf(work)});
}

// A group's name is the member's own text: percent signs in it stay as typed.
TEST(PalsDataSourceGroupTitle, ShowsTheNameAsItIs) {
    // A name fed through QString::arg would change "%2 and %1". Here it must stay as typed, e.g.
    // "100%" with one active pal becomes "100% (1)".
    for (const char *name : {"Evil %1", "%2 and %1", "100%"}) {
        SCOPED_TRACE(name);
        const auto group = PalGroup::groupWithGroupID(1, QString::fromLatin1(name));
        group->activePals()->append(PalUser::userWithUserID(5, 1, QStringLiteral("Ann")));
        EXPECT_EQ(PalsDataSource::groupTitle(*group), QString::fromLatin1(name) + QStringLiteral(" (1)"));
    }
}
