// The community pane's computed parts: the welcome line, the member count and page line, the detailed
// pages, the server grid's shape and the state icons.
#include "community/windows/DirectoryDataSource.h"
#include "community/windows/DirectoryPages.h"
#include "community/windows/DirectoryStateIcons.h"
#include "community/windows/DirectoryTexts.h"
#include "community/windows/ServersDataSource.h"
#include "ui/ReadableColors.h"

#include <gtest/gtest.h>

namespace {

using Kind = directorystateicons::Kind;

// Builds one directory record; the state defaults to 'a', which the icon cases below expect to
// show as online.
QVariantMap user(qint64 userID, const QString &name, int state = 'a') {
    return {{"userID", userID}, {"name", name}, {"state", state}};
}

} // namespace

// The first sentence ends at a period followed by a blank, and up to two blanks after it go too,
// so three blanks leave one. Text with no period followed by a blank, or that is empty, comes back
// unchanged.
TEST(DirectoryTexts, WelcomeTextDropsTheFirstSentence) {
    const struct {
        const char *text;
        const char *shown;
    } cases[] = {
        {"Welcome to the Lobby.  Be kind to each other.", "Be kind to each other."},
        {"Welcome to the Lobby. Be kind to each other.", "Be kind to each other."},
        {"Welcome to the Lobby", "Welcome to the Lobby"},
        {"First. Second. Third.", "Second. Third."},
        {"Ends with a period.", "Ends with a period."},
        {"Three blanks.   Rest", " Rest"},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(directorytexts::welcomeText(QString::fromUtf8(c.text)), QString::fromUtf8(c.shown))
            << c.text;
}

// The page line turns the zero-based first index into a one-based range with pages of five, capped
// at the count: from index 10 of 12 it reads 11-12, and from 0 of 7 it reads 1-5. With no members
// the line is empty.
TEST(DirectoryTexts, UserCountAndPageLine) {
    EXPECT_EQ(directorytexts::userCount(1), "1 User");
    EXPECT_EQ(directorytexts::userCount(0), "0 Users");
    EXPECT_EQ(directorytexts::userCount(2), "2 Users");
    EXPECT_EQ(directorytexts::pageLine(10, 12), "Displaying results 11-12 of 12");
    EXPECT_EQ(directorytexts::pageLine(0, 7), "Displaying results 1-5 of 7");
    EXPECT_EQ(directorytexts::pageLine(0, 0), "");
}

// The page size is what is left from the index to the count, so 5 of 7 leaves 2, and an index at
// or past the count leaves 0. Navigate returns -1 when there is nowhere to go. Going back steps
// five and stops at zero, so 3 goes to 0.
TEST(DirectoryPages, PageSizesAndNavigation) {
    EXPECT_EQ(directorypages::pageSize(5, 7), 2);
    EXPECT_EQ(directorypages::pageSize(7, 7), 0);
    EXPECT_EQ(directorypages::pageSize(9, 7), 0);
    // Twelve members from index 10: previous on, next off; next goes nowhere, previous to 5 and from 3 to 0.
    EXPECT_TRUE(directorypages::hasPrevious(10));
    EXPECT_FALSE(directorypages::hasNext(10, 12));
    EXPECT_EQ(directorypages::navigate(10, 12, true), -1);
    EXPECT_EQ(directorypages::navigate(10, 12, false), 5);
    EXPECT_EQ(directorypages::navigate(3, 12, false), 0);
    EXPECT_FALSE(directorypages::hasPrevious(0));
    EXPECT_FALSE(directorypages::hasNext(0, 0));
    EXPECT_TRUE(directorypages::hasNext(0, 6));
}

// A column holds at most four rows, and the columns are as many as needed. Nine servers give 4
// rows and 3 columns. No servers still give one column, with no rows.
TEST(ServersDataSource, GridShapeFollowsTheServerCount) {
    const struct {
        qsizetype servers;
        int rows, columns;
    } cases[] = {{0, 0, 1}, {4, 4, 1}, {5, 4, 2}, {9, 4, 3}, {3, 3, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(ServersDataSource::rowsFor(c.servers), c.rows) << c.servers;
        EXPECT_EQ(ServersDataSource::columnsFor(c.servers), c.columns) << c.servers;
    }
    auto list = std::make_shared<QList<QVariantMap>>();
    for (int i = 0; i < 5; ++i)
        list->append({{"description", QStringLiteral("Server %1").arg(i)}});
    // Cells fill column by column, so a cell's server is column times rows plus row. Cell (0,1) is
    // 0 + 1×4 = 4, and cell (1,1) is 5, which is past the five-server list.
    ServersDataSource grid([list] { return list; });
    // Column by column: the fifth server heads the second column; cells past the list hold nothing.
    EXPECT_EQ(grid.data(grid.index(0, 1), Qt::DisplayRole).toString(), "Server 4");
    EXPECT_EQ(grid.data(grid.index(3, 0), Qt::DisplayRole).toString(), "Server 3");
    EXPECT_FALSE(grid.serverAt(1, 1));
    EXPECT_FALSE(grid.data(grid.index(1, 1), Qt::DisplayRole).isValid());
}

// Letters pair up per picture. User IDs from 950000 through 999998 take the monitor pictures
// instead, while 949999 and 999999 fall outside that range. A record with no state gets no icon
// name.
TEST(DirectoryStateIcons, StateLettersVisibilityAndMonitorAccounts) {
    const struct {
        QVariantMap record;
        const char *icon;
    } cases[] = {
        {user(1001, "a", 'a'), "Pal-Online"},
        {user(1001, "e", 'e'), "Pal-Online"},
        {user(1001, "c", 'c'), "Pal-Away"},
        {user(1001, "f", 'f'), "Pal-Away"},
        {user(1001, "h", 'h'), "Pal-DoNotDisturb"},
        {user(1001, "i", 'i'), "Pal-DoNotDisturb"},
        {user(1001, "d", 'd'), "Pal-Invisible"},
        {user(1001, "g", 'g'), "Pal-Invisible"},
        {user(1001, "b", 'b'), "Pal-Offline"},
        {user(950000, "m", 'a'), "CommunityMonitorAvailable"},
        {user(960000, "m", 'c'), "CommunityMonitorAway"},
        {user(999998, "m", 'b'), "CommunityMonitorOffline"},
        {user(949999, "m", 'a'), "Pal-Online"},
        {user(960001, "m", 'a'), "Pal-Online"},
        {user(999999, "m", 'a'), "Pal-Online"},
        {{{"userID", 1001}, {"name", "n"}}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(directorystateicons::iconName(c.record), QLatin1String(c.icon))
            << c.record.value("name").toString().toStdString();
    // Hidden from the list: invisible whatever the letter, grey in the list.
    QVariantMap hidden = user(1001, "hidden", 'a');
    // A record marked not visible counts as invisible even though its letter reads online.
    hidden.insert("visible", false);
    EXPECT_EQ(directorystateicons::kindOf(hidden), Kind::Invisible);
    // Every picture the rule names exists, the monitors' too (or its member fall-back).
    for (const auto &c : cases) {
        // The record without a state names no picture, so it has nothing to load.
        if (*c.icon) {
            EXPECT_FALSE(directorystateicons::icon(c.record).isNull()) << c.icon;
        }
    }
    // A hidden monitor must still find a picture, its own or the member one it falls back to.
    QVariantMap hiddenMonitor = user(950001, "m", 'a');
    hiddenMonitor.insert("visible", false);
    EXPECT_FALSE(directorystateicons::icon(hiddenMonitor).isNull());
}

TEST(DirectoryDataSource, SortingKeepsTheSelectedMemberAndHiddenMembersAreGrey) {
    auto users = std::make_shared<DirectoryUserList>(
        DirectoryUserList{user(3, "carol"), user(1, "Alice"), user(2, "bob")});
    // The last record is bob, whom the sort moves to row 1. The grey checked below is therefore
    // his.
    users->last().insert("visible", false);
    DirectoryDataSource source([users] { return users; });
    // The sort has to move persistent indexes along with the rows. Otherwise this selection would
    // land on carol, who takes row 2.
    const QPersistentModelIndex selected = source.index(2, 1); // bob
    source.sort(1, Qt::AscendingOrder);
    QStringList names;
    for (const QVariantMap &record : *users)
        names << record.value("name").toString();
    EXPECT_EQ(names, (QStringList{"Alice", "bob", "carol"}));
    EXPECT_EQ(selected.row(), 1);
    EXPECT_EQ(source.data(source.index(1, 1), Qt::ForegroundRole).value<QColor>(),
              readablecolors::readableOnBase(QColor::fromRgbF(0.5f, 0.5f, 0.5f)));
    EXPECT_FALSE(source.data(source.index(0, 1), Qt::ForegroundRole).isValid());
    // Column 0 gives the state picture's name as its accessible description.
    EXPECT_EQ(source.data(source.index(1, 0), Qt::AccessibleDescriptionRole).toString(), "Pal-Invisible");
    // No list: no rows.
    DirectoryDataSource none([] { return DirectoryUserListPtr(); });
    EXPECT_EQ(none.rowCount(), 0);
}
