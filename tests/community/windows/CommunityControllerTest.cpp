// The community pane offscreen, over a directory client that connects nowhere: moving between servers and
// the back list, the status line, the interest search's entry and the member list.
#include "community/windows/CommunityController.h"

#include "community/IRCEvent.h"
#include "community/windows/DirectoryChatController.h"
#include "community/windows/MemberMenus.h"
#include "community/windows/MiniProfileController.h"
#include "community/windows/ServersDataSource.h"

#include "platform/HTTPClient.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/ProfileNotifications.h"
#include "protocols/QBSController.h"
#include "protocols/QBSNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "session/SessionFacade.h"
#include "support/InProcessStandIn.h"
#include "support/ManualClock.h"
#include "support/TextContrast.h"
#include "ui/ElidingLabel.h"
#include "ui/LinkColors.h"
#include "ui/WrappingLabel.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::milliseconds kFetchDelay(CommunityController::kFetchDelayMs);

QVariantMap server(int n) {
    // Port 9 on loopback: nothing answers, so the client only tries.
    return {{"ip_address", "127.0.0.1"}, {"port", "9"}, {"description", QStringLiteral("Server %1").arg(n)}};
}

class CommunityControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        session.setUserName("alice");
        session.setHomeDirectory(server(0));
        auto servers = std::make_shared<RecordList>();
        for (int i = 1; i <= 12; ++i)
            servers->append(server(i));
        session.setDirectoryServers(servers);
        makePane();
    }
    // The pane and its directory client, in the application's font of the moment.
    void makePane() {
        community.reset();
        QBSController::dispose();
        community = std::make_unique<CommunityController>(
            CommunityController::Host{[this](qint32 userID, const QString &name, QWidget *) {
                                          refused << QStringLiteral("%1 %2").arg(userID).arg(name);
                                      },
                                      [] {}, [] {}, clock.timers()});
        qbs = new QBSController({.session = session, .pane = community.get()});
        community->reset();
        NotificationCenter::defaultCenter().post(QLatin1String(kReloadDirectoryServersNotification));
    }
    void TearDown() override {
        community.reset();
        QBSController::dispose();
    }

    template <class T> T *widget(const char *name) {
        return community->view()->findChild<T *>(QLatin1String(name));
    }
    QString current() const { return qbs->currentServer()->value("description").toString(); }
    // The member list shown, the pane being its own active window.
    void showListInAnActiveWindow() {
        widget<QPushButton>("listStyleButton")->click();
        QWidget *view = community->view();
        view->show();
        community->setWindow(view);
        view->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(view));
    }
    // The grid's link of server n (1 to 12), the pane shown; the point in its title.
    QPoint serverLink(int n) {
        auto *grid = widget<QTableView>("serversTableView");
        QWidget *view = community->view();
        if (!view) {
            ADD_FAILURE() << "the pane has no view";
            return {};
        }
        if (!view->isVisible()) {
            view->resize(1000, 700);
            view->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
        }
        const QRect cell = grid->visualRect(grid->model()->index((n - 1) % 4, (n - 1) / 4));
        return {cell.left() + 40, cell.center().y()};
    }
    // A click, pressed and released on the grid's link of server n.
    void clickServer(int n) {
        const QPoint link = serverLink(n);
        QWidget *viewport = widget<QTableView>("serversTableView")->viewport();
        QTest::mousePress(viewport, Qt::LeftButton, {}, link);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, link);
    }

    LoginSession session;
    // The program's web-service client, as the pane finds it.
    ASPScriptsController scripts{{.session = session,
                                  .http = *HTTPClient::sharedInstance(),
                                  .profiles = ProfileCache::sharedInstance()}};
    QBSController *qbs = nullptr;
    // The pane's waits run when the test moves this clock.
    ManualClock clock;
    std::unique_ptr<CommunityController> community;
    QStringList refused;
};

} // namespace

TEST_F(CommunityControllerTest, BackListHoldsTheTenServersLeftLast) {
    for (int n = 1; n <= 11; ++n)
        clickServer(n);
    EXPECT_EQ(current(), "Server 11");
    EXPECT_EQ(community->backServers().size(), 10);
    auto *back = widget<QPushButton>("backButton");
    QStringList walked;
    while (back->isEnabled()) {
        back->click();
        walked << current();
    }
    // Left: home, then 1 to 10; the ten newest come back newest first.
    EXPECT_EQ(walked, (QStringList{"Server 10", "Server 9", "Server 8", "Server 7", "Server 6", "Server 5",
                                   "Server 4", "Server 3", "Server 2", "Server 1"}));
}

TEST_F(CommunityControllerTest, HomeAndTheBusyPickAddNoBackEntryAnInterestSearchAddsOne) {
    clickServer(2);
    ASSERT_EQ(community->backServers().size(), 1);
    widget<QPushButton>("homeButton")->click();
    EXPECT_EQ(current(), "Server 0");
    EXPECT_EQ(community->backServers().size(), 1);

    community->showServerBusyAlert();
    QListWidget *table = nullptr;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *found = top->findChild<QListWidget *>("busyServerTable")) table = found;
    ASSERT_TRUE(table);
    ASSERT_EQ(table->count(), 12);
    table->setCurrentRow(4);
    community->discardBusyAlert(true);
    EXPECT_EQ(current(), "Server 5");
    EXPECT_EQ(community->backServers().size(), 1);

    community->setupForInterest(QStringLiteral("Jazz"));
    EXPECT_EQ(community->backServers().size(), 2);
    EXPECT_EQ(widget<QLabel>("statusTextField")->text(), "Interest: Jazz");
    // While an interest shows, the directory's status does not touch the line.
    community->showQBSStatus(false);
    EXPECT_EQ(widget<QLabel>("statusTextField")->text(), "Interest: Jazz");
    community->setupForInterest(QStringLiteral("Chess"));
    EXPECT_EQ(community->backServers().size(), 2);
    EXPECT_EQ(community->currentInterest(), "Chess");
    // Back to a server: the interest is gone and the status line is the directory's again.
    widget<QPushButton>("backButton")->click();
    EXPECT_FALSE(community->currentInterest());
    community->showQBSStatus(false);
    EXPECT_EQ(widget<QLabel>("statusTextField")->text(), "Offline");
}

// At 13 points, in the least room the pane takes, the status line shows a short text whole, the first one
// as those after a longer one.
TEST_F(CommunityControllerTest, TheStatusLineShowsAShortTextWholeAt13Points) {
    const QFont usual = QApplication::font();
    QFont large = usual;
    large.setPointSizeF(13);
    QApplication::setFont(large);
    makePane();
    QWidget *view = community->view();
    view->resize(view->minimumSizeHint());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    auto *status = widget<ElidingLabel>("statusTextField");
    // Once the row is laid out again for the text.
    const auto shown = [&](const QString &text) {
        (void)QTest::qWaitFor(
            [&] { return status->text() == text && status->width() >= status->minimumSizeHint().width(); });
        return status->shownText().toStdString();
    };
    community->showQBSStatus(false);
    EXPECT_EQ(shown("Offline"), "Offline") << status->width() << " px";
    community->setupForInterest(QStringLiteral("Jazz"));
    EXPECT_EQ(shown("Interest: Jazz"), "Interest: Jazz") << status->width() << " px";
    const QString longer = QStringLiteral("An interest of many words, more than the line holds");
    community->setupForInterest(longer);
    EXPECT_TRUE(QString::fromStdString(shown(longer)).endsWith(QChar(0x2026))) << shown(longer);
    widget<QPushButton>("backButton")->click();
    community->showQBSStatus(false);
    EXPECT_EQ(shown("Offline"), "Offline") << status->width() << " px";
    community.reset();
    QApplication::setFont(usual);
}

// Each server is a link that shows the highlight colour while pressed and moves there on release over it;
// one released elsewhere goes nowhere.
TEST_F(CommunityControllerTest, AServerLinkShowsTheHighlightWhilePressedAndMovesOnRelease) {
    const QPoint link = serverLink(6);
    auto *grid = widget<QTableView>("serversTableView");
    QWidget *viewport = grid->viewport();
    const QRect cell = grid->visualRect(grid->model()->index(1, 1));
    // The title, right of the globe.
    const QRect title = cell.adjusted(22, 0, 0, 0);
    const QColor base = viewport->palette().color(QPalette::Base);
    const auto ink = [&] {
        QCoreApplication::processEvents();
        const QList<textcontrast::Ink> inks = textcontrast::inks(viewport->grab().toImage(), title, base);
        return inks.isEmpty() ? QColor() : inks.first().color;
    };
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
               std::abs(a.blue() - b.blue()) <= 3;
    };
    const QColor linkColour = readablecolors::readableOn(linkcolors::text(), base);
    const QColor highlight = readablecolors::readableOn(linkcolors::highlight(), base);
    EXPECT_TRUE(near(ink(), linkColour)) << ink().name().toStdString();

    QTest::mousePress(viewport, Qt::LeftButton, {}, link);
    EXPECT_TRUE(near(ink(), highlight)) << ink().name().toStdString();
    EXPECT_EQ(current(), "Server 0") << "a press alone goes nowhere";
    QTest::mouseMove(viewport, serverLink(1));
    EXPECT_TRUE(near(ink(), linkColour)) << ink().name().toStdString();
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, serverLink(1));
    EXPECT_EQ(current(), "Server 0");
    EXPECT_EQ(community->backServers().size(), 0);

    QTest::mousePress(viewport, Qt::LeftButton, {}, link);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, link);
    EXPECT_EQ(current(), "Server 6");
    EXPECT_EQ(community->backServers().size(), 1);
    EXPECT_TRUE(near(ink(), linkColour)) << ink().name().toStdString();
}

// The grid shows its four rows of servers whole, without a scroll bar of its rows, however high the font
// makes them: in a wide pane, and in the narrowest, where its three columns need a scroll bar of their own.
TEST_F(CommunityControllerTest, TheServersGridShowsItsRowsWholeAtEveryFontSize) {
    const QFont usual = QApplication::font();
    for (const qreal points : {0.0, 13.0}) {
        SCOPED_TRACE(points);
        QFont font = usual;
        if (points > 0) font.setPointSizeF(points);
        QApplication::setFont(font);
        makePane();
        QWidget *view = community->view();
        auto *grid = widget<QTableView>("serversTableView");
        ASSERT_EQ(grid->model()->rowCount(), ServersDataSource::kRowsPerColumn);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        for (const bool narrowest : {false, true}) {
            SCOPED_TRACE(narrowest ? "narrowest" : "wide");
            const QSize size = narrowest ? view->minimumSizeHint() : QSize(1000, 700);
            view->resize(size);
            const QRect lastRow =
                grid->visualRect(grid->model()->index(ServersDataSource::kRowsPerColumn - 1, 0));
            // Once the grid has taken its height for the scroll bars it shows.
            (void)QTest::qWaitFor([&] {
                return grid->horizontalScrollBar()->isVisible() == narrowest &&
                       grid->viewport()->rect().contains(lastRow) && !grid->verticalScrollBar()->isVisible();
            });
            EXPECT_EQ(grid->horizontalScrollBar()->isVisible(), narrowest) << grid->width() << " px wide";
            EXPECT_TRUE(grid->viewport()->rect().contains(lastRow))
                << "the last row " << lastRow.top() << " to " << lastRow.bottom() << " in a viewport of "
                << grid->viewport()->height() << " px";
            EXPECT_FALSE(grid->verticalScrollBar()->isVisible());
        }
    }
    community.reset();
    QApplication::setFont(usual);
}

TEST_F(CommunityControllerTest, LockedAccountsOnlyBeepInTheGrid) {
    session.setLockedToHomeDirectory(true);
    community->reset();
    clickServer(3);
    EXPECT_EQ(current(), "Server 0");
    EXPECT_EQ(community->backServers().size(), 0);
    EXPECT_FALSE(widget<QWidget>("serversPopUpButton")->isVisibleTo(community->view()));
}

TEST_F(CommunityControllerTest, WelcomeTextAndMemberList) {
    community->setDirectoryMessage("Welcome to the Lobby.  Be kind.");
    EXPECT_EQ(widget<QLabel>("directoryTextField")->text(), "Be kind.");
    auto users = std::make_shared<RecordList>(
        RecordList{{{"userID", 1002}, {"name", "<b>Brian</b>"}, {"state", int('a')}, {"stateSort", 2}},
                   {{"userID", 1003}, {"name", "Cara"}, {"state", int('b')}, {"stateSort", 9}}});
    session.setDirectoryUsers(users);
    session.setOnlineUsersCount(2);
    NotificationCenter::defaultCenter().post(QLatin1String(kReloadDirectoryUsersNotification));
    auto *list = widget<QTableView>("directoryTableView");
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->index(0, 1).data().toString(), "<b>Brian</b>");
    EXPECT_EQ(widget<QLabel>("onlineTextField")->text(), "2 Users");
    EXPECT_EQ(widget<QLabel>("onlineTextField")->textFormat(), Qt::PlainText);
    // Member commands act on the focused view's selected member.
    ASSERT_NO_FATAL_FAILURE(showListInAnActiveWindow());
    list->setFocus();
    EXPECT_TRUE(community->isDirectoryListFirstResponder());
    EXPECT_FALSE(community->selectedUser());
    list->selectRow(1);
    EXPECT_EQ(community->selectedUser()->value("name").toString(), "Cara");
}

// A welcome longer than the pane's lines shows its first lines with the whole one hover away, in the tool
// tip; a short one shows whole, without one.
TEST_F(CommunityControllerTest, ALongWelcomeIsWholeInItsToolTip) {
    ASSERT_NO_FATAL_FAILURE(showListInAnActiveWindow());
    auto *welcome = widget<WrappingLabel>("directoryTextField");
    const QString rules = QStringLiteral("Be kind.\nNo shouting.\nNo selling.\nAsk the hosts.\nHave fun.");
    const struct {
        const char *what;
        QString welcome;
        QString tip;
    } cases[] = {
        {"a welcome of five lines", QStringLiteral("Welcome to the Lobby.  ") + rules, rules},
        {"a short one", QStringLiteral("Welcome to the Lobby.  Be kind."), QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        community->setDirectoryMessage(c.welcome);
        welcome->repaint();
        QTextDocument tip;
        tip.setHtml(welcome->toolTip());
        EXPECT_EQ(tip.toPlainText().remove(QChar(0x200B)), c.tip);
    }
}

// A new list comes with nobody selected: the card goes back from the member the views had chosen to the
// member's own, as with nobody chosen; a member handed to the card since, by the pals or the chat, stays.
TEST_F(CommunityControllerTest, AReloadTakesTheCardBackFromTheMemberTheViewsChose) {
    session.setUserID(1001);
    session.setDisplayName("Alice");
    session.setDirectoryUsers(std::make_shared<RecordList>(
        RecordList{{{"userID", 1002}, {"name", "Brian"}, {"state", int('a')}, {"stateSort", 2}},
                   {{"userID", 1003}, {"name", "Cara"}, {"state", int('a')}, {"stateSort", 2}}}));
    NotificationCenter::defaultCenter().post(QLatin1String(kReloadDirectoryUsersNotification));
    ASSERT_NO_FATAL_FAILURE(showListInAnActiveWindow());
    auto *list = widget<QTableView>("directoryTableView");
    MiniProfileController &card = community->miniProfile();
    const struct {
        const char *what;
        std::function<void()> meanwhile;
        const char *shown;
    } cases[] = {
        {"the member chosen in the list", [] {}, "Alice"},
        {"a pal handed over since",
         [&card] { card.setupForUser(1005, "Dora", "127.0.0.5", 2000, "127.0.0.5", false, false); }, "Dora"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        list->setFocus();
        list->clearSelection();
        list->selectRow(0);
        ASSERT_EQ(card.displayName(), "Brian");
        c.meanwhile();
        NotificationCenter::defaultCenter().post(QLatin1String(kReloadDirectoryUsersNotification));
        EXPECT_FALSE(list->selectionModel()->hasSelection());
        EXPECT_EQ(card.displayName().toStdString(), c.shown);
    }
}

// The member commands act on what the member chose last in the tab, a member of the list or a participant
// of the directory chat, and on nobody once the keyboard went into the chat's entry or transcript, however
// many rows stay selected where.
TEST_F(CommunityControllerTest, MemberCommandsFollowTheFirstResponderBetweenTheListAndTheChat) {
    session.setUserID(1001);
    session.setDisplayName("Alice");
    session.setDirectoryUsers(std::make_shared<RecordList>(
        RecordList{{{"userID", 1003}, {"name", "Carol"}, {"state", int('a')}, {"stateSort", 2}}}));
    NotificationCenter::defaultCenter().post(QLatin1String(kReloadDirectoryUsersNotification));
    ASSERT_NO_FATAL_FAILURE(showListInAnActiveWindow());
    DirectoryChatController &chat = community->directoryChat();
    chat.join(QStringLiteral("HomeServer"), QStringLiteral("token"), QStringLiteral("Home Server"));
    chat.handleIRCEvent({{irceventkeys::type, irceventtype::Names},
                         {irceventkeys::room, "HomeServer"},
                         {irceventkeys::users, QVariantList{1001, 1002}}});
    chat.handleIRCEvent({{irceventkeys::type, irceventtype::DisplayName},
                         {irceventkeys::source, 1002},
                         {irceventkeys::name, "Brian"}});
    ASSERT_TRUE(chat.isOverlayShown());
    QTableView *participants = chat.tableView();
    auto *list = widget<QTableView>("directoryTableView");
    const auto pick = [](QTableView *view, const QString &name) {
        view->setFocus();
        for (int row = 0; row < view->model()->rowCount(); ++row)
            for (int column = 0; column < view->model()->columnCount(); ++column)
                if (view->model()->index(row, column).data().toString() == name) view->selectRow(row);
    };
    const QStringList commands{"showFullProfile:", "sendQuickMessage:", "sendVideoChatInvitation:",
                               "viewAccountInfo:", "refuseUser:"};
    const auto enabled = [&] {
        QStringList on;
        for (const QString &command : commands) {
            QAction item;
            item.setObjectName(command);
            if (community->validateMenuItem(item)) on << command;
        }
        return on.join(u' ').toStdString();
    };

    pick(participants, QStringLiteral("Brian"));
    EXPECT_EQ(community->miniProfile().displayName(), "Brian");
    EXPECT_EQ(enabled(), commands.join(u' ').toStdString());
    pick(list, QStringLiteral("Carol"));
    EXPECT_EQ(community->miniProfile().displayName(), "Carol");
    EXPECT_EQ(enabled(), commands.join(u' ').toStdString());
    ASSERT_EQ(community->selectedUser()->value("name").toString(), "Carol");
    for (QWidget *elsewhere : std::initializer_list<QWidget *>{chat.chatEntryView(), chat.chatTextView()}) {
        SCOPED_TRACE(elsewhere->objectName().toStdString());
        elsewhere->setFocus();
        EXPECT_EQ(enabled(), "") << "Brian stays selected among the participants";
    }
    participants->setFocus(); // a click back on the participants: Brian again
    EXPECT_EQ(enabled(), commands.join(u' ').toStdString());
}

TEST_F(CommunityControllerTest, AddInterestMakesTheListWhenTheProfileHasNone) {
    session.setProfile(std::make_shared<QVariantMap>());
    community->setupForInterest(QStringLiteral("Two Words"));
    auto *add = widget<QPushButton>("addInterestButton");
    ASSERT_TRUE(add->isEnabled());
    community->addInterest();
    EXPECT_EQ(session.profile()->value(profilekeys::interests).toStringList(), QStringList{"Two Words"});
    EXPECT_FALSE(add->isEnabled());
}

TEST_F(CommunityControllerTest, StoredStyleFallsBackToTheGallery) {
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const struct {
        QVariant stored;
        int style;
    } cases[] = {{QVariant(), 2}, {3, 2}, {-1, 2}, {0, 0}, {1, 1}, {2, 2}};
    for (const auto &c : cases) {
        defaults.setObject(c.stored, "directoryStyle alice");
        EXPECT_EQ(CommunityController::storedStyle("alice"), c.style) << c.stored.toString().toStdString();
    }
    // A stored 1 opens the cards at the next session start; switching stores the new style.
    defaults.setInteger(1, "directoryStyle alice");
    community->reset();
    EXPECT_EQ(community->style(), CommunityController::DetailedStyle);
    // Without a member list the style does not change.
    widget<QPushButton>("galleryStyleButton")->click();
    EXPECT_EQ(community->style(), CommunityController::DetailedStyle);
    session.setDirectoryUsers(std::make_shared<RecordList>());
    widget<QPushButton>("galleryStyleButton")->click();
    EXPECT_EQ(community->style(), CommunityController::GalleryStyle);
    EXPECT_EQ(defaults.integerForKey("directoryStyle alice"), 2);
}

TEST_F(CommunityControllerTest, CardsPageThroughTheListFiveAtATime) {
    auto users = std::make_shared<RecordList>();
    for (int i = 0; i < 12; ++i)
        users->append({{"userID", 2000 + i}, {"name", QStringLiteral("M%1").arg(i)}, {"state", int('a')}});
    session.setDirectoryUsers(users);
    UserDefaults::standardUserDefaults().setInteger(1, "directoryStyle alice");
    community->reset();
    auto *cards = widget<QListView>("detailedDirectoryTableView");
    auto *line = widget<QLabel>("detailedTextField");
    auto *previous = widget<QPushButton>("detailedPreviousButton");
    auto *next = widget<QPushButton>("detailedNextButton");
    EXPECT_EQ(line->text(), "Displaying results 1-5 of 12");
    EXPECT_FALSE(previous->isEnabled());
    next->click();
    next->click();
    EXPECT_EQ(line->text(), "Displaying results 11-12 of 12");
    EXPECT_EQ(cards->model()->rowCount(), 2);
    EXPECT_EQ(cards->model()->index(0, 0).data().toString(), "M10");
    EXPECT_FALSE(next->isEnabled());
    EXPECT_TRUE(previous->isEnabled());
    previous->click();
    EXPECT_EQ(line->text(), "Displaying results 6-10 of 12");
    // An empty list: an empty line and both buttons off.
    session.setDirectoryUsers(std::make_shared<RecordList>());
    NotificationCenter::defaultCenter().post(QLatin1String(kReloadDirectoryUsersNotification));
    EXPECT_EQ(line->text(), "");
    EXPECT_FALSE(previous->isEnabled());
    EXPECT_FALSE(next->isEnabled());
}

// The cards ask for their members' profiles a moment after they show; one that arrives after the member
// picked a card redraws the cards and leaves the pick, so the menus act on the member the toolbar does.
TEST_F(CommunityControllerTest, AProfileArrivingLeavesTheMemberPickedInTheCards) {
    session.setDirectoryUsers(std::make_shared<RecordList>(
        RecordList{{{"userID", 1002}, {"name", "Brian"}, {"state", int('a')}, {"stateSort", 2}},
                   {{"userID", 1003}, {"name", "Cara"}, {"state", int('a')}, {"stateSort", 2}}}));
    NotificationCenter::defaultCenter().post(QLatin1String(kReloadDirectoryUsersNotification));
    ASSERT_NO_FATAL_FAILURE(showListInAnActiveWindow());
    widget<QPushButton>("detailedStyleButton")->click();
    auto *cards = widget<QListView>("detailedDirectoryTableView");
    ASSERT_EQ(cards->model()->rowCount(), 2);
    cards->setFocus();
    cards->setCurrentIndex(cards->model()->index(1, 0));
    const auto picked = [&] {
        return community->selectedUser().value_or(QVariantMap()).value("name").toString().toStdString();
    };
    ASSERT_EQ(picked(), "Cara");
    int redraws = 0;
    QObject::connect(cards->model(), &QAbstractItemModel::dataChanged, cards, [&] { ++redraws; });

    for (const qint32 userID : {1003, 1002}) {
        SCOPED_TRACE(userID);
        NotificationCenter::defaultCenter().post(
            QLatin1String(kProfileNotification), nullptr,
            {{profilenotificationkeys::userID, QString::number(userID)}});
        EXPECT_EQ(picked(), "Cara");
        for (const char *command : {"showFullProfile:", "sendQuickMessage:", "sendVideoChatInvitation:"}) {
            QAction item;
            item.setObjectName(QLatin1String(command));
            EXPECT_TRUE(community->validateMenuItem(item)) << command;
        }
    }
    EXPECT_EQ(redraws, 2) << "each profile redraws the cards";
}

TEST_F(CommunityControllerTest, GalleryRedrawsOfABurstCoalesce) {
    auto users =
        std::make_shared<RecordList>(RecordList{{{"userID", 3001}, {"name", "G"}, {"state", int('a')}}});
    session.setDirectoryUsers(users);
    UserDefaults::standardUserDefaults().setInteger(2, "directoryStyle alice");
    community->reset();
    auto *gallery = widget<QListView>("galleryViewBrowser");
    ASSERT_EQ(gallery->model()->rowCount(), 1);
    int redraws = 0;
    std::chrono::milliseconds redrawnAt{-1};
    QObject::connect(gallery->model(), &QAbstractItemModel::dataChanged, gallery, [&] {
        ++redraws;
        redrawnAt = clock.now();
    });
    const auto reload = [] {
        NotificationCenter::defaultCenter().post(QLatin1String(kReloadDirectoryUsersNotification));
    };
    constexpr auto apart = 60ms;
    for (int i = 0; i < 5; ++i) {
        if (i > 0) clock.advance(apart);
        reload();
    }
    // Counted from the first request of the burst, not put off by the later ones.
    clock.advance(kFetchDelay - 4 * apart - 1ms);
    EXPECT_EQ(redraws, 0);
    clock.advance(1ms);
    EXPECT_EQ(redraws, 1);
    EXPECT_EQ(redrawnAt, kFetchDelay);
    clock.advance(2s);
    EXPECT_EQ(redraws, 1);
    // A request after the redraw gets one of its own.
    reload();
    clock.advance(kFetchDelay);
    EXPECT_EQ(redraws, 2);
}

TEST_F(CommunityControllerTest, ARightClickOnAMemberSelectsHimAndOffersTheMemberMenus) {
    session.setDirectoryUsers(std::make_shared<RecordList>(
        RecordList{{{"userID", 1002}, {"name", "Brian"}, {"state", int('a')}, {"stateSort", 2}},
                   {{"userID", 1003}, {"name", "Cara"}, {"state", int('a')}, {"stateSort", 2}}}));
    NotificationCenter::defaultCenter().post(QLatin1String(kReloadDirectoryUsersNotification));
    QWidget *view = community->view();
    view->resize(900, 700);
    view->show();
    community->setWindow(view);
    const struct {
        const char *style;
        const char *view;
        int level;
        QMenu *menu;
    } cases[] = {
        {"listStyleButton", "directoryTableView", 0, community->memberMenus().contextMenu()},
        {"detailedStyleButton", "detailedDirectoryTableView", 1, community->memberMenus().adminContextMenu()},
        {"galleryStyleButton", "galleryViewBrowser", 0, community->memberMenus().contextMenu()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.view);
        SessionFacade::setUserAccessLevel(c.level);
        widget<QPushButton>(c.style)->click();
        auto *members = widget<QAbstractItemView>(c.view);
        ASSERT_TRUE(members && members->isVisible());
        QModelIndex cara;
        for (int column = 0; column < members->model()->columnCount() && !cara.isValid(); ++column) {
            const QModelIndexList found = members->model()->match(
                members->model()->index(0, column), Qt::DisplayRole, "Cara", 1, Qt::MatchContains);
            if (!found.isEmpty()) cara = found.first();
        }
        ASSERT_TRUE(cara.isValid());
        const QPoint point = members->visualRect(cara).center();
        QContextMenuEvent click(QContextMenuEvent::Mouse, point, members->viewport()->mapToGlobal(point));
        QApplication::sendEvent(members->viewport(), &click);
        EXPECT_EQ(QApplication::activePopupWidget(), c.menu);
        if (QWidget *popup = QApplication::activePopupWidget()) popup->close();
        EXPECT_TRUE(community->isDirectoryListFirstResponder());
        ASSERT_TRUE(community->selectedUser());
        EXPECT_EQ(community->selectedUser()->value("name").toString(), "Cara");
    }
    SessionFacade::setUserAccessLevel(0);
    // The gallery's background offers nothing.
    auto *gallery = widget<QAbstractItemView>("galleryViewBrowser");
    const QPoint empty(gallery->viewport()->width() - 5, gallery->viewport()->height() - 5);
    ASSERT_FALSE(gallery->indexAt(empty).isValid());
    QContextMenuEvent click(QContextMenuEvent::Mouse, empty, gallery->viewport()->mapToGlobal(empty));
    QApplication::sendEvent(gallery->viewport(), &click);
    EXPECT_FALSE(QApplication::activePopupWidget());
}

namespace {

// The pane over the stand-in service in-process, whose request log tells which profiles were asked for.
class CommunityPrefetch : public ::testing::Test, protected InProcessStandIn {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(startStandIn());
        web.emplace(ASPScriptsController::Collaborators{
            .session = session, .http = *HTTPClient::sharedInstance(), .profiles = &profiles});
        session.setUserName("alice");
        session.setUserID(kAliceID);
        session.setSessionID(aliceSession);
        session.setLoginState(LoginSession::Running);
        session.setDirectoryUsers(std::make_shared<RecordList>(
            RecordList{{{"userID", kAliceID}, {"name", "Alice"}, {"state", int('a')}, {"stateSort", 2}},
                       {{"userID", kBrianID}, {"name", "Brian"}, {"state", int('a')}, {"stateSort", 2}}}));
        UserDefaults::standardUserDefaults().setInteger(CommunityController::DetailedStyle,
                                                        "directoryStyle alice");
        community = std::make_unique<CommunityController>(CommunityController::Host{
            [](qint32, const QString &, QWidget *) {}, [] {}, [] {}, clock.timers()});
        community->reset();
        ASSERT_EQ(community->style(), CommunityController::DetailedStyle);
    }
    void TearDown() override {
        community.reset();
        web.reset();
        HTTPClient::dispose();
    }
    // The profile requests that reached the service.
    int profileRequestsLogged() const {
        QFile file(requestLogPath());
        if (!file.open(QIODevice::ReadOnly)) return 0;
        int count = 0;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (QJsonDocument::fromJson(line).object().value("script") == "retrieveProfileData") ++count;
        return count;
    }
    // The members whose profiles were asked for and are not answered yet.
    QList<qint32> profilesAskedFor() const {
        QList<qint32> members;
        for (const PendingObject &request : web->pendingRequests())
            if (request.dictionary->value(aspkeys::scriptName) == "retrieveProfileData")
                members << request.dictionary->value("lngProfileUserID").toInt();
        return members;
    }

    LoginSession session;
    // The program's profile cache and web-service client, as the windows find them.
    ProfileCache profiles{folder.filePath(QStringLiteral("profiles"))};
    std::optional<ASPScriptsController> web;
    // The pane's waits run when the test moves this clock.
    ManualClock clock;
    std::unique_ptr<CommunityController> community;
};

} // namespace

TEST_F(CommunityPrefetch, FiveReloadsWithinHalfASecondGiveOneBatchOfRequests) {
    for (int i = 0; i < 5; ++i) {
        if (i > 0) clock.advance(80ms);
        NotificationCenter::defaultCenter().post(QLatin1String(kReloadDirectoryUsersNotification));
    }
    // Each reload puts the fetch off again: nothing goes out until half a second after the last.
    clock.advance(kFetchDelay - 1ms);
    EXPECT_TRUE(profilesAskedFor().isEmpty());
    // Then one request per member on the page, sent together, and no more.
    clock.advance(1ms);
    EXPECT_EQ(profilesAskedFor(), (QList<qint32>{kAliceID, kBrianID}));
    clock.advance(2s);
    EXPECT_EQ(profilesAskedFor().size(), 2);
    // The service gets the two, and they are answered.
    ASSERT_TRUE(QTest::qWaitFor([&] { return web->pendingRequests().empty(); }, 60000));
    EXPECT_EQ(profileRequestsLogged(), 2);
}
