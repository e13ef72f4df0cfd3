/*
 * The community pane: it builds the directory view (a toolbar, a grid of servers beside the
 * member's interests, a member area that shows the directory as a list, cards or a gallery, a chat
 * pane beneath it in a splitter, and a mini profile card beside it) and acts on the buttons and
 * member commands. The constructor builds every widget first, then makes this object the shared
 * DirectoryServices and CommunityPane and observes reload, preferences and profile notifications.
 * reset() readies it for a session. All three member views read the session's one directory user
 * list, and the focused view's selection drives the card and the toolbar's validation. Every
 * server move goes through connectTo, usually after addBackServer has recorded the current server
 * for Back.
 */
#include "community/windows/CommunityController.h"

#include "application/CoreORVO.h"
#include "application/MediaDevices.h"
#include "community/windows/DetailedDirectoryCell.h"
#include "community/windows/DetailedDirectoryDataSource.h"
#include "community/windows/DirectoryChatController.h"
#include "community/windows/DirectoryDataSource.h"
#include "community/windows/DirectoryPages.h"
#include "community/windows/DirectoryTexts.h"
#include "community/windows/GalleryDirectoryCell.h"
#include "community/windows/GalleryDirectoryDataSource.h"
#include "community/windows/InterestLinks.h"
#include "community/windows/InterestsView.h"
#include "community/windows/MemberMenus.h"
#include "community/windows/MemberPicture.h"
#include "community/windows/MiniProfileController.h"
#include "community/windows/ServersDataSource.h"
#include "community/windows/TableColumnsAutosave.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/windows/ActionRouter.h"
#include "platform/windows/FirstResponder.h"
#include "platform/windows/SystemBeep.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/AlertSheetPresenter.h"
#include "protocols/DTSController.h"
#include "protocols/DirectoryUserRecords.h"
#include "protocols/PreferencesWindow.h"
#include "protocols/ProfileNotifications.h"
#include "protocols/QBSController.h"
#include "protocols/QBSNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "ui/ButtonSizing.h"
#include "ui/ClickAction.h"
#include "ui/ElidingLabel.h"
#include "ui/ElidingPopUpButton.h"
#include "ui/HyperlinkButtonCell.h"
#include "ui/PlainLabel.h"
#include "ui/SystemFonts.h"
#include "ui/ToolbarButton.h"
#include "ui/UINotifications.h"
#include "ui/WrappingLabel.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>

namespace actions {
// Each name ends in a colon and is matched as a plain string: against a menu item's objectName in
// validateMenuItem, and against the action passed to respondsToAction and performAction. A change
// here must be made in the same way wherever these actions are sent.
const QString showFullProfile = QStringLiteral("showFullProfile:");
const QString sendQuickMessage = QStringLiteral("sendQuickMessage:");
const QString sendVideoChatInvitation = QStringLiteral("sendVideoChatInvitation:");
const QString sendMyPlaceInvitation = QStringLiteral("sendMyPlaceInvitation:");
const QString refuseUser = QStringLiteral("refuseUser:");
const QString viewAccountInfo = QStringLiteral("viewAccountInfo:");
const QString sendPrivateMessage = QStringLiteral("sendPrivateMessage:");
const QString saveDocumentAs = QStringLiteral("saveDocumentAs:");
const QString customPrint = QStringLiteral("customPrint:");
const QString clear = QStringLiteral("clear:");
const QString addPal = QStringLiteral("addPal:");
const QString refreshDirectory = QStringLiteral("refreshDirectory:");
const QString sendVMail = QStringLiteral("sendVMail:");
} // namespace actions

namespace {
// The key of a server record's shown name, used for the pull-down's items, the status line while
// online, and the rows of the busy sheet.
const QString kDescription = QStringLiteral("description");
// Each defaults key below takes the login name for %1, so every member who logs in on this machine
// keeps his own member view style, column layout, row height and font size.
const QString kDirectoryStyleKey = QStringLiteral("directoryStyle %1");
const QString kDirectoryTableAutosaveName = QStringLiteral("DirectoryTable2_%1");
const QString kRowHeightKey = QStringLiteral("listViewRowHeight %1");
const QString kFontSizeKey = QStringLiteral("listViewFontSize %1");
constexpr int kToolbarHeight = 22;
constexpr int kGallerySpacing = 8;

// Every helper here allows for no session, giving null or an empty value, so callers need no
// checks of their own.
LoginSession *session() {
    return LoginSession::sharedInstance();
}

// Handed to the data sources as a function, so that each of them reads the session's current list
// whenever it asks, and not a list taken once.
DirectoryUserListPtr sessionUsers() {
    const LoginSession *s = session();
    return s ? s->directoryUsers() : nullptr;
}

QString loginName() {
    const LoginSession *s = session();
    return s ? s->userName() : QString();
}

// A long welcome or interest takes no more than a few lines of the pane; the whole is in its tool tip.
constexpr int kMostWelcomeLines = 4;
constexpr int kMostInterestTitleLines = 3;
constexpr int kLeastStatusCharacters = 24;

// Sets the object name and returns the same label, so that a label can be made, named and stored
// in one expression.
QLabel *named(QLabel *label, const char *name) {
    label->setObjectName(QLatin1String(name));
    return label;
}

QLabel *plainLabel(QWidget *parent, const char *name) {
    return named(new PlainLabel(parent), name);
}

// A push button in the small system font; the toolbar, the pager, the style segments and the
// interest buttons all use it.
QPushButton *button(QWidget *parent, const char *name, const QString &title) {
    auto *b = new QPushButton(title, parent);
    b->setObjectName(QLatin1String(name));
    b->setFont(systemfonts::smallSystemFont());
    return b;
}

// A record without a base port gets the caller's default: runMemberCommand passes 0, while the
// card set up from a selection passes 2000.
quint16 basePortOf(const QVariantMap &user, quint16 absent) {
    return user.contains(directoryusers::basePort) ? quint16(user.value(directoryusers::basePort).toUInt())
                                                   : absent;
}

// A member is behind a firewall only when his record has a state and DTSController counts that
// state as a firewall online state; without a state he counts as reachable.
bool firewallOf(const QVariantMap &user) {
    return user.contains(directoryusers::state) &&
           DTSController::isFirewallOnlineState(user.value(directoryusers::state).toInt());
}

// Both an ID and a name are required: runMemberCommand ignores a record without them for every
// command except account info, and validateMemberCommand disables those commands.
bool hasIdentity(const QVariantMap &user) {
    return user.contains(directoryusers::userID) && user.contains(directoryusers::name);
}
} // namespace

CommunityController::CommunityController(Host host, QObject *parent)
    : QObject(parent)
    , host_(std::move(host)) {
    // Each hook is called later without a check, so the constructor stops the program with qFatal
    // when any of them is missing.
    if (!host_.addRefuseUser || !host_.unflagTab || !host_.flagTab || !host_.timers)
        qFatal("CommunityController needs its host's hooks");
    // The three timers share one delay. Their callbacks capture this, which is safe because the
    // timers belong to this object's lifetime.
    const std::chrono::milliseconds delay(kFetchDelayMs);
    detailedProfilesTimer_ = host_.timers(delay, [this] { fetchProfilesNow(DetailedStyle); });
    galleryViewTimer_ = host_.timers(delay, [this] { fetchProfilesNow(GalleryStyle); });
    // galleryDataSource_ is made only later, in buildGallery, but this callback reads it only when
    // the timer fires, after the constructor has finished.
    galleryViewDelayDisplayTimer_ = host_.timers(delay, [this] { galleryDataSource_->reloadAll(); });
    // An interest clicked on the card opens that interest's directory, just as a click in the
    // interests view does.
    miniProfile_ = new MiniProfileController(
        {.showInterest = [this](const QString &interest) { showInterest(interest); }, .timers = host_.timers},
        this);
    // The member menu opens over the window once one has taken the pane, and over the pane's own
    // view before that.
    memberMenus_ = new MemberMenus(
        MemberMenus::Items::Directory, [this] { return window_ ? window_.data() : view_.data(); }, this);
    // The widgets have to exist before this object is made shared and starts observing, since both
    // shared callers and notification handlers reach straight into them.
    buildView();
    // The previous shared instances are kept so that the destructor can put them back when they
    // still point here.
    previousDirectoryServices_ = DirectoryServices::filledInstance();
    DirectoryServices::setSharedInstance(this);
    previousPane_ = CommunityPane::filledInstance();
    CommunityPane::setSharedInstance(this);
    // Every handler captures this; the destructor removes the observers before anything else is
    // torn down.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QLatin1String(kReloadDirectoryUsersNotification), nullptr,
                       [this](const Notification &) { reloadDirectoryUsers(); });
    center.addObserver(this, QLatin1String(kReloadDirectoryServersNotification), nullptr,
                       [this](const Notification &) { reloadDirectoryServers(); });
    center.addObserver(this, QLatin1String(kPreferencesSavedNotification), nullptr,
                       [this](const Notification &) { updatePreferences(); });
    center.addObserver(this, QLatin1String(kProfileNotification), nullptr,
                       [this](const Notification &notification) { handleProfile(notification); });
}

CommunityController::~CommunityController() {
    NotificationCenter::defaultCenter().removeObserver(this);
    // The stand-ins this pane replaced take over again.
    if (DirectoryServices::filledInstance() == this)
        DirectoryServices::setSharedInstance(previousDirectoryServices_);
    if (CommunityPane::filledInstance() == this) CommunityPane::setSharedInstance(previousPane_);
    // The sheet's parent is the window, which can outlive the pane, so the pane deletes it itself;
    // the QPointer is null when the sheet is already gone.
    delete busyServerSheet_.data();
    // Flushes a column layout change that has not yet been saved, while the table still exists.
    if (view_ && directoryColumns_) directoryColumns_->savePending();
    // A view no window took goes with the pane.
    if (QWidget *view = view_.data(); view != nullptr && view->parentWidget() == nullptr) delete view;
}

// ---------------------------------------------------------------------------------------------
// Views

void CommunityController::buildView() {
    // The view has no parent until a window takes it; until then the destructor deletes it.
    view_ = new QWidget;
    view_->setObjectName(QStringLiteral("communityView"));
    auto *layout = new QVBoxLayout(view_);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->addWidget(buildToolbar());
    layout->addWidget(buildServersArea());
    // Only the member area stretches, so it gets all the height the toolbar and servers grid do
    // not need.
    layout->addWidget(buildMemberArea(), 1);
}

QWidget *CommunityController::buildToolbar() {
    auto *bar = new QWidget(view_);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    // Each entry refers to its actions string rather than copying it; the strings are namespace
    // constants that outlive this array.
    const struct {
        const char *name;
        QString title;
        const QString &action;
    } items[] = {
        {"sendMessageButton", tr("Send Message"), actions::sendQuickMessage},
        {"viewProfileButton", tr("View Profile"), actions::showFullProfile},
        {"inviteVideoChatButton", tr("Invite"), actions::sendVideoChatInvitation},
        {"sendVMailButton", tr("Send VMail"), actions::sendVMail},
    };
    for (const auto &item : items) {
        // Their actions go to the window's delegate, which asks the pals outline or this pane.
        auto *b = new ToolbarButton(bar);
        b->setObjectName(QLatin1String(item.name));
        b->setText(item.title);
        b->setAction(item.action);
        b->setFont(systemfonts::smallSystemFont());
        // Kept so that setWindow can wake every toolbar button once a window exists.
        toolbarButtons_ << b;
        row->addWidget(b);
    }
    auto *divider = new QFrame(bar);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Sunken);
    divider->setFixedHeight(kToolbarHeight);
    row->addWidget(divider);
    refreshButton_ = button(bar, "refreshButton", tr("Refresh"));
    homeButton_ = button(bar, "homeButton", tr("Home"));
    backButton_ = button(bar, "backButton", tr("Back"));
    // Refresh stays off until reset or showQBSStatus sees a server connection; Back stays off
    // until addBackServer records a server.
    refreshButton_->setEnabled(false);
    backButton_->setEnabled(false);
    connect(refreshButton_, &QPushButton::clicked, this, [this] { refreshDirectory(); });
    connect(homeButton_, &QPushButton::clicked, this, [this] { goHome(); });
    connect(backButton_, &QPushButton::clicked, this, [this] { goBack(); });
    for (QPushButton *b : {refreshButton_, homeButton_, backButton_}) {
        buttonsizing::allowShrinkingToTitle(*b);
        row->addWidget(b);
    }
    row->addStretch(1);
    // Help opens the tab's help page and changes nothing in the pane.
    helpButton_ = button(bar, "helpButton", QStringLiteral("?"));
    helpButton_->setToolTip(tr("Help"));
    buttonsizing::allowShrinkingToTitle(*helpButton_);
    connect(helpButton_, &QPushButton::clicked, this,
            [] { CoreORVO::showWebPage(QStringLiteral("CommunityTabHelp")); });
    row->addWidget(helpButton_);
    return bar;
}

QWidget *CommunityController::buildServersArea() {
    auto *area = new QWidget(view_);
    auto *grid = new QHBoxLayout(area);
    grid->setContentsMargins(0, 0, 0, 0);

    auto *left = new QVBoxLayout;
    serversLabel_ = plainLabel(area, "serversLabel");
    serversLabel_->setText(tr("Directory Servers"));
    serversLabel_->setFont(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
    // The recent servers beside the title of the servers, not in the toolbar row: that row then fits a
    // small screen at a large font.
    serversPopUpButton_ = new ElidingPopUpButton(area);
    serversPopUpButton_->setObjectName(QStringLiteral("serversPopUpButton"));
    serversPopUpButton_->setFont(systemfonts::smallSystemFont());
    // As wide as the server shown, up to a limit.
    serversPopUpButton_->setMaximumWidth(220);
    serversPopUpButton_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    connect(serversPopUpButton_, &QComboBox::activated, this, [this](int index) { changeServer(index); });
    auto *title = new QHBoxLayout;
    title->addWidget(serversLabel_);
    title->addStretch(1);
    title->addWidget(serversPopUpButton_);
    left->addLayout(title);
    serversTabView_ = new QStackedWidget(area);
    serversTabView_->setObjectName(QStringLiteral("serversTabView"));
    // The model gets a getter for the session's directory servers, so each reload reads the
    // current list and shows nothing when there is no session.
    serversDataSource_ = new ServersDataSource(
        [] {
            const LoginSession *s = session();
            return s ? s->directoryServers() : nullptr;
        },
        this);
    serversTableView_ = new QTableView(serversTabView_);
    serversTableView_->setObjectName(QStringLiteral("serversTableView"));
    serversTableView_->setModel(serversDataSource_);
    serversTableView_->horizontalHeader()->hide();
    serversTableView_->verticalHeader()->hide();
    serversTableView_->horizontalHeader()->setDefaultSectionSize(ServersDataSource::kColumnWidth);
    // Only the starting row height: fitServersGrid measures the height the header really has.
    serversTableView_->verticalHeader()->setDefaultSectionSize(16);
    serversTableView_->setShowGrid(false);
    serversTableView_->setFrameShape(QFrame::NoFrame);
    serversTableView_->setSelectionMode(QAbstractItemView::NoSelection);
    serversTableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    serversTableView_->setFont(systemfonts::smallSystemFont());
    // Fitted now and again whenever the horizontal scroll bar's range changes, because the bar's
    // appearance or disappearance changes the height the grid needs.
    fitServersGrid();
    connect(serversTableView_->horizontalScrollBar(), &QScrollBar::rangeChanged, this,
            [this] { fitServersGrid(); });
    // Each server is a link: blue, lighter while pressed, and a release over it moves there.
    auto *links = new HyperlinkButtonCell(serversTableView_);
    serversTableView_->setItemDelegate(links);
    connect(links, &HyperlinkButtonCell::linkClicked, this, [this](const QModelIndex &index) {
        const LoginSession *s = session();
        // A member locked to his home directory cannot move to another server, so the click only
        // beeps.
        if (s && s->lockedToHomeDirectory()) {
            systembeep::beep();
            return;
        }
        // A cell of the grid that holds no server gives no record and the click does nothing.
        const std::optional<QVariantMap> server = serversDataSource_->serverAt(index.row(), index.column());
        if (!server) return;
        // The current server is recorded for Back before the move, while QBSController still
        // reports it as current.
        addBackServer();
        connectTo(*server);
    });
    // Page 0 of this stack is the server grid and page 1 the interest title; setupForInterest and
    // reset choose between them.
    serversTabView_->addWidget(serversTableView_);
    auto *interestTitle = new WrappingLabel(serversTabView_);
    interestTitle->setMostLines(kMostInterestTitleLines);
    interestTitle_ = named(interestTitle, "interestTitle");
    interestTitle_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    serversTabView_->addWidget(interestTitle_);
    left->addWidget(serversTabView_);
    // The servers column takes three parts of the spare width and the interests column two, which
    // is 60% and 40%.
    grid->addLayout(left, 3);

    auto *right = new QVBoxLayout;
    interestsView_ = new InterestsView(area);
    interestsView_->setObjectName(QStringLiteral("interestsWebView"));
    // As high as the servers grid at 16 px rows, plus 20 px, so the two columns line up at the
    // starting row height.
    interestsView_->setFixedHeight(16 * ServersDataSource::kRowsPerColumn + 20);
    interestsView_->setInterestHandler([this](const QString &interest) { showInterest(interest); });
    right->addWidget(interestsView_);
    auto *buttons = new QHBoxLayout;
    addInterestButton_ = button(area, "addInterestButton", tr("Add Interest"));
    addInterestButton_->setEnabled(false);
    connect(addInterestButton_, &QPushButton::clicked, this, [this] { addInterest(); });
    buttons->addWidget(addInterestButton_);
    // The member's interests are edited in the profile preferences, on their own tab.
    QPushButton *editInterests = button(area, "editInterestsButton", tr("Edit Interests"));
    connect(editInterests, &QPushButton::clicked, this, [this, editInterests] {
        // Sent through the action router with the window as the context, so the preferences open
        // on the interests tab rather than in this pane.
        ActionRouter::sharedRouter().sendAction(QStringLiteral("showInterests:"), editInterests, window_);
    });
    buttons->addWidget(editInterests);
    buttons->addStretch(1);
    right->addLayout(buttons);
    grid->addLayout(right, 2);
    return area;
}

// Fixes the grid's height to its rows. For example, with 20 px rows and four rows per column it is
// 20 × 4 + 4 = 84 px, and 84 plus the scroll bar's height once the servers overflow the width.
void CommunityController::fitServersGrid() {
    // The rows are as high as the style makes them for the font, more than 16 px at most sizes.
    int height =
        serversTableView_->verticalHeader()->defaultSectionSize() * ServersDataSource::kRowsPerColumn + 4;
    if (const QScrollBar *more = serversTableView_->horizontalScrollBar(); more->maximum() > 0)
        height += more->sizeHint().height();
    serversTableView_->setFixedHeight(height);
}

QWidget *CommunityController::buildMemberArea() {
    auto *area = new QWidget(view_);
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    auto *welcome = new WrappingLabel(area);
    welcome->setMostLines(kMostWelcomeLines);
    directoryTextField_ = named(welcome, "directoryTextField");
    column->addWidget(directoryTextField_);
    auto *statusRow = new QHBoxLayout;
    auto *status = new ElidingLabel(area);
    // A server's name or an interest of usual length shows whole; only a longer one is cut.
    status->setLeastShownCharacters(kLeastStatusCharacters);
    statusTextField_ = named(status, "statusTextField");
    statusTextField_->setFont(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
    onlineTextField_ = plainLabel(area, "onlineTextField");
    onlineTextField_->setFont(systemfonts::smallSystemFont());
    statusRow->addWidget(statusTextField_, 1);
    statusRow->addWidget(onlineTextField_);
    directorySegmentedControl_ = new QWidget(area);
    directorySegmentedControl_->setObjectName(QStringLiteral("directorySegmentedControl"));
    auto *segments = new QHBoxLayout(directorySegmentedControl_);
    segments->setContentsMargins(0, 0, 0, 0);
    segments->setSpacing(0);
    styleButtons_ = new QButtonGroup(this);
    const char *segmentNames[] = {"listStyleButton", "detailedStyleButton", "galleryStyleButton"};
    const QString segmentTitles[] = {tr("List"), tr("Cards"), tr("Gallery")};
    // The segment IDs 0, 1 and 2 are also the page indexes of directoryTabView_ and the values
    // ListStyle, DetailedStyle and GalleryStyle: reset, style() and showStyle use one number for
    // all three, so the order of the buttons and of the pages added below must not change.
    for (int segment = 0; segment < 3; ++segment) {
        QPushButton *b = button(directorySegmentedControl_, segmentNames[segment], segmentTitles[segment]);
        b->setCheckable(true);
        styleButtons_->addButton(b, segment);
        segments->addWidget(b);
    }
    connect(styleButtons_, &QButtonGroup::idClicked, this,
            [this](int segment) { toggleDetailedView(segment); });
    statusRow->addWidget(directorySegmentedControl_);
    column->addLayout(statusRow);

    splitView_ = new QSplitter(Qt::Vertical, area);
    splitView_->setObjectName(QStringLiteral("splitView"));
    splitView_->setChildrenCollapsible(false);
    directoryTabView_ = new QStackedWidget(splitView_);
    directoryTabView_->setObjectName(QStringLiteral("directoryTabView"));
    directoryTabView_->setMinimumHeight(87);
    // The list model reads the session list through sessionUsers each time it reloads.
    directoryDataSource_ = new DirectoryDataSource(&sessionUsers, this);
    directoryTableView_ = new QTableView(directoryTabView_);
    directoryTableView_->setObjectName(QStringLiteral("directoryTableView"));
    directoryTableView_->setModel(directoryDataSource_);
    directoryTableView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    directoryTableView_->setSelectionMode(QAbstractItemView::SingleSelection);
    directoryTableView_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    directoryTableView_->setSortingEnabled(true);
    // Sorted by the first column at the start; reloadDirectoryUsers sorts each new list in
    // whatever order the member has chosen since.
    directoryTableView_->sortByColumn(0, Qt::AscendingOrder);
    directoryTableView_->verticalHeader()->hide();
    directoryTableView_->horizontalHeader()->setStretchLastSection(true);
    directoryTableView_->setColumnWidth(0, 28);
    directoryTableView_->setColumnWidth(1, 150);
    directoryTableView_->setColumnWidth(2, 150);
    // The state column shows the icon alone.
    directoryTableView_->setWordWrap(false);
    // The layout is saved under a name per member, set in reset; until then nothing is stored.
    directoryColumns_ = new TableColumnsAutosave(directoryTableView_);
    connect(directoryTableView_, &QTableView::doubleClicked, this,
            [this] { runMemberCommand(actions::sendQuickMessage); });
    // setModel replaces the view's selection model, so this connection has to follow setModel or
    // it would listen to a model that is no longer used.
    connect(directoryTableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableSelection(); });
    directoryTabView_->addWidget(directoryTableView_);
    directoryTabView_->addWidget(buildDetailedPage());
    directoryTabView_->addWidget(buildGallery());
    splitView_->addWidget(directoryTabView_);
    tabView_ = new QStackedWidget(splitView_);
    tabView_->setObjectName(QStringLiteral("tabView"));
    // The handle's width is taken off, so the pane together with its handle is never less than
    // kChatPaneMinimum high.
    tabView_->setMinimumHeight(kChatPaneMinimum - splitView_->handleWidth());
    splitView_->addWidget(tabView_);
    // While the chat pane shows it takes the changes of the height; hidden, the member area has it all.
    splitView_->setStretchFactor(0, 0);
    splitView_->setStretchFactor(1, 1);
    // Hidden until DirectoryChatController asks for it through showHideTextChat.
    tabView_->hide();
    auto *members = new QHBoxLayout;
    members->addWidget(splitView_, 1);
    // The mini profile's view is moved into the member area beside the splitter and stays there
    // for the pane's lifetime.
    QWidget *card = miniProfile_->view();
    card->setParent(area);
    members->addWidget(card);
    column->addLayout(members, 1);

    // A right-click on a member selects him and offers the member commands; on the background, nothing.
    // A click acts as a new selection does, also on the member already selected.
    for (QAbstractItemView *view : std::initializer_list<QAbstractItemView *>{
             directoryTableView_, detailedDirectoryTableView_, galleryViewBrowser_}) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this,
                [this, view](const QPoint &point) { popUpMemberMenu(view, point); });
        ClickAction::install(*view, [this] { tableSelection(); });
    }

    // The chat controller works on the views it is given and calls back into this pane to show or
    // hide the chat pane and to flag the tab.
    directoryChat_ = new DirectoryChatController(
        {.tabView = *view_,
         .directoryContainerView = *directoryTabView_,
         .chatPane = *tabView_,
         .miniProfile = *miniProfile_,
         .showHideTextChat = [this](bool show,
                                    bool isFirstTime) { return showHideTextChat(show, isFirstTime); },
         .flagTab = [this] { host_.flagTab(); }},
        this);
    // The status row held the status line, the member count and the segments; these inserts place
    // the chat's access line and join button after the status line, moving the count to position
    // 3.
    statusRow->insertWidget(1, directoryChat_->accessTextField());
    statusRow->insertWidget(2, directoryChat_->joinLeaveButton());
    return area;
}

QWidget *CommunityController::buildDetailedPage() {
    auto *page = new QWidget(directoryTabView_);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // The cards show one page, which begins at the session's detailed directory index (0 without a
    // session), so moving pages is done by changing that index and reloading.
    detailedDataSource_ = new DetailedDirectoryDataSource(
        &sessionUsers,
        [] {
            const LoginSession *s = session();
            return s ? s->detailedDirectoryIndex() : 0;
        },
        this);
    detailedDirectoryTableView_ = new QListView(page);
    detailedDirectoryTableView_->setObjectName(QStringLiteral("detailedDirectoryTableView"));
    detailedDirectoryTableView_->setModel(detailedDataSource_);
    detailedDirectoryTableView_->setUniformItemSizes(true);
    // Each card reads its member's cached profile and small picture by user ID, and draws without
    // them when there is no cache.
    detailedDirectoryTableView_->setItemDelegate(
        new DetailedDirectoryCell({[](qint32 userID) {
                                       const ProfileCache *cache = ProfileCache::sharedInstance();
                                       return cache ? cache->getProfileForUser(userID) : std::nullopt;
                                   },
                                   [](qint32 userID) {
                                       const ProfileCache *cache = ProfileCache::sharedInstance();
                                       return cache ? cache->getSmallImageForUser(userID) : std::nullopt;
                                   }},
                                  detailedDirectoryTableView_));
    connect(detailedDirectoryTableView_, &QListView::doubleClicked, this,
            [this] { runMemberCommand(actions::sendQuickMessage); });
    // Connected after setModel, for the same reason as the list's selection.
    connect(detailedDirectoryTableView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableSelection(); });
    column->addWidget(detailedDirectoryTableView_, 1);
    auto *pager = new QHBoxLayout;
    detailedTextField_ = plainLabel(page, "detailedTextField");
    detailedTextField_->setFont(systemfonts::smallSystemFont());
    detailedPreviousButton_ = button(page, "detailedPreviousButton", tr("Previous"));
    detailedNextButton_ = button(page, "detailedNextButton", tr("Next"));
    // setupDetailedDirectory enables these once it knows the page's place in the list.
    detailedPreviousButton_->setEnabled(false);
    detailedNextButton_->setEnabled(false);
    connect(detailedPreviousButton_, &QPushButton::clicked, this, [this] { navigateDetailedView(false); });
    connect(detailedNextButton_, &QPushButton::clicked, this, [this] { navigateDetailedView(true); });
    pager->addWidget(detailedTextField_, 1);
    pager->addWidget(detailedPreviousButton_);
    pager->addWidget(detailedNextButton_);
    column->addLayout(pager);
    return page;
}

QWidget *CommunityController::buildGallery() {
    galleryDataSource_ = new GalleryDirectoryDataSource(
        &sessionUsers,
        [](qint32 userID) {
            const ProfileCache *cache = ProfileCache::sharedInstance();
            return cache ? cache->getLargeImageForUser(userID) : std::nullopt;
        },
        this);
    galleryViewBrowser_ = new QListView(directoryTabView_);
    galleryViewBrowser_->setObjectName(QStringLiteral("galleryViewBrowser"));
    galleryViewBrowser_->setViewMode(QListView::IconMode);
    galleryViewBrowser_->setResizeMode(QListView::Adjust);
    galleryViewBrowser_->setMovement(QListView::Static);
    galleryViewBrowser_->setUniformItemSizes(true);
    // Each picture shows whole, its name on a line of its own beneath it.
    galleryViewBrowser_->setItemDelegate(new GalleryDirectoryCell(galleryViewBrowser_));
    galleryViewBrowser_->setIconSize(MemberPicture::kLargeSize);
    // Each grid cell is the cell size for the view's font plus 8 px each way; for example a 100 ×
    // 120 cell is laid out on a 108 × 128 grid.
    galleryViewBrowser_->setGridSize(GalleryDirectoryCell::cellSize(galleryViewBrowser_->fontMetrics()) +
                                     QSize(kGallerySpacing, kGallerySpacing));
    galleryViewBrowser_->setWordWrap(false);
    galleryViewBrowser_->setSelectionMode(QAbstractItemView::SingleSelection);
    // The model is set after the view is set up, and the selection connection follows it because
    // setModel replaces the selection model.
    galleryViewBrowser_->setModel(galleryDataSource_);
    connect(galleryViewBrowser_, &QListView::doubleClicked, this,
            [this] { runMemberCommand(actions::sendQuickMessage); });
    connect(galleryViewBrowser_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { tableSelection(); });
    // The gallery view is itself the third page of the member area, with no page around it.
    return galleryViewBrowser_;
}

// Only the first window wakes the toolbar buttons; later calls, and a null window, change window_
// alone and the flag is never cleared.
void CommunityController::setWindow(QWidget *window) {
    window_ = window;
    if (window && !toolbarAwake_) {
        toolbarAwake_ = true;
        for (const auto &item : std::as_const(toolbarButtons_))
            if (auto *b = qobject_cast<ToolbarButton *>(item.data())) b->awakeFromNib();
    }
}

// ---------------------------------------------------------------------------------------------
// Session

void CommunityController::reset() {
    // A new session starts with no Back history, since servers recorded in the last session are
    // not kept.
    backServers_.clear();
    backButton_->setEnabled(false);
    const QBSController *qbs = QBSController::sharedInstance();
    refreshButton_->setEnabled(qbs && qbs->connected());
    const LoginSession *s = session();
    // A member locked to his home directory gets no recent servers pull-down.
    serversPopUpButton_->setVisible(!(s && s->lockedToHomeDirectory()));
    setupRecentServers();
    miniProfile_->setupForSelf();
    // The card goes back to the member's own profile and no longer counts as chosen from the
    // member views.
    cardFromMemberViews_.reset();
    updatePreferences();
    reloadDirectoryUsers();
    reloadDirectoryServers();
    // The interest is cleared directly rather than through setupForInterest, so nothing is queried
    // and no Back server is recorded; directoryChat_->reset below readies the chat.
    currentInterest_.reset();
    serversTabView_->setCurrentIndex(0);
    // Column layout is stored per member, and only once a login name is known.
    if (!loginName().isEmpty())
        directoryColumns_->setAutosaveName(kDirectoryTableAutosaveName.arg(loginName()));
    // The stored style sets the checked segment and the page directly, without toggleDetailedView,
    // so no position is carried over and nothing is written back to the defaults.
    const int stored = storedStyle(loginName());
    styleButtons_->button(stored)->setChecked(true);
    directoryTabView_->setCurrentIndex(stored);
    directoryChat_->reset();
    // isFirstTime is false here, but it matters only for showing, and this call hides the pane.
    showHideTextChat(false, false);
}

void CommunityController::setupForTabSelect() {
    // Looking at the tab clears its flag; a chat pane that is showing gets its chat activated
    // again.
    host_.unflagTab();
    if (isTextChatShown()) directoryChat_->activateChat();
}

// ---------------------------------------------------------------------------------------------
// Chat pane

bool CommunityController::isTextChatShown() const {
    // isHidden rather than isVisible, so the answer stays true while the whole pane is off screen
    // on another tab.
    return splitView_ && !tabView_->isHidden();
}

// Returns false and does nothing when the pane is already in the asked state or the splitter does
// not exist, and true when it was shown or hidden.
bool CommunityController::showHideTextChat(bool show, bool isFirstTime) {
    if (!splitView_ || show == isTextChatShown()) return false;
    if (show) {
        const int handle = splitView_->handleWidth();
        const int total = splitView_->height();
        // The first time the two share the height, so the member list keeps rows enough to browse; later
        // the chat pane takes its last height.
        int chat = chatPaneHeight_ > 0 && !isFirstTime ? chatPaneHeight_ : (total - handle) / 2;
        chat = std::max(chat, kChatPaneMinimum - handle);
        // The member area keeps at least kMemberAreaMinimum; when the two sizes then sum to more
        // than the splitter has, QSplitter::setSizes spreads the difference over both by their
        // relative sizes.
        const int member = std::max(total - chat - handle, kMemberAreaMinimum);
        tabView_->show();
        splitView_->setSizes({member, std::max(total - member - handle, kChatPaneMinimum - handle)});
    } else {
        // Saved on hiding so that the next show, if it is not a first one, restores it.
        chatPaneHeight_ = tabView_->height();
        tabView_->hide();
    }
    // The window, or the pane before there is one, is repainted so that the change in sizes shows.
    if (QWidget *w = window_ ? window_.data() : view_.data()) w->update();
    return true;
}

void CommunityController::leaveChat() {
    directoryChat_->leaveChat();
}

void CommunityController::setIsChatAvailable(bool available) {
    directoryChat_->setIsChatAvailable(available);
}

// Row height and font size come from the member's own defaults; a value of 0 or less, or no login
// name, keeps the present ones.
void CommunityController::updatePreferences() {
    const QString name = loginName();
    if (!name.isEmpty()) {
        const UserDefaults &defaults = UserDefaults::standardUserDefaults();
        const double rowHeight = defaults.doubleForKey(kRowHeightKey.arg(name));
        const double fontSize = defaults.doubleForKey(kFontSizeKey.arg(name));
        if (rowHeight > 0) directoryTableView_->verticalHeader()->setDefaultSectionSize(int(rowHeight));
        if (fontSize > 0) directoryTableView_->setFont(systemfonts::systemFont(fontSize));
    }
    // Redrawn in full: the interests pane and the list reflect the newly saved preferences.
    setupMyInterests();
    directoryDataSource_->reload();
}

// ---------------------------------------------------------------------------------------------
// Server navigation

void CommunityController::setupRecentServers() {
    // Item i of the pull-down is recent server i − 1; the newest server shows twice, as the title
    // and as item 1, and changeServer depends on that offset.
    serversPopUpButton_->clear();
    const LoginSession *s = session();
    const QVariantList recent = s ? s->recentServers() : QVariantList();
    // Item 0 is the pull-down's title: the newest recent server.
    serversPopUpButton_->addItem(recent.isEmpty() ? tr("Recent Servers")
                                                  : recent.first().toMap().value(kDescription).toString());
    for (const QVariant &server : recent)
        serversPopUpButton_->addItem(server.toMap().value(kDescription).toString());
    serversPopUpButton_->setCurrentIndex(0);
}

void CommunityController::changeServer(int itemIndex) {
    // The pull-down always falls back to its title, whatever was picked.
    serversPopUpButton_->setCurrentIndex(0);
    const LoginSession *s = session();
    const QVariantList recent = s ? s->recentServers() : QVariantList();
    // The recent list is read again; item 0, the title, and any item past its end are ignored. For
    // example, item 3 connects to recent[2].
    if (itemIndex < 1 || itemIndex > recent.size()) return;
    addBackServer();
    connectTo(recent.at(itemIndex - 1).toMap());
}

void CommunityController::addBackServer() {
    const LoginSession *s = session();
    // A member locked to his home directory keeps no Back history.
    if (s && s->lockedToHomeDirectory()) return;
    const QBSController *qbs = QBSController::sharedInstance();
    if (!qbs || !qbs->currentServer()) return;
    backButton_->setEnabled(true);
    // Nothing is recorded without a current server, so Back is enabled only when a server was
    // recorded.
    backServers_.add(*qbs->currentServer());
}

void CommunityController::goBack() {
    // Going back records nothing, so repeated Back walks the history down until the button turns
    // off.
    const std::optional<QVariantMap> server = backServers_.takeLast();
    backButton_->setEnabled(!backServers_.isEmpty());
    if (server) connectTo(*server);
}

void CommunityController::goHome() {
    const LoginSession *s = session();
    // Home records no Back server and does nothing without a home directory.
    if (s && s->homeDirectory()) connectTo(*s->homeDirectory());
}

void CommunityController::connectTo(const QVariantMap &server) {
    // Nothing happens without a shared QBSController.
    if (auto *qbs = QBSController::sharedInstance()) qbs->connectToServer(server);
}

void CommunityController::addRecentServer(const QVariantMap &server) {
    if (LoginSession *s = session()) s->addRecentServer(server);
    // The pull-down is rebuilt at once so that the new server's name is its title.
    setupRecentServers();
}

void CommunityController::reloadDirectoryServers() {
    serversDataSource_->reload();
}

void CommunityController::showServerBusyAlert() {
    // The sheet is built on first use, window modal over the window, and reused after that.
    QDialog *sheet = busyServerSheet_.data();
    if (!sheet) {
        sheet = new QDialog(window_);
        sheet->setObjectName(QStringLiteral("busyServerSheet"));
        sheet->setWindowTitle(tr("Server Busy"));
        sheet->setWindowModality(Qt::WindowModal);
        auto *column = new QVBoxLayout(sheet);
        column->addWidget(new PlainLabel(tr("This server is busy. Choose another server:"), sheet));
        busyServerTable_ = new QListWidget(sheet);
        busyServerTable_->setObjectName(QStringLiteral("busyServerTable"));
        column->addWidget(busyServerTable_);
        auto *buttons = new QDialogButtonBox(sheet);
        QPushButton *ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("discardBusyAlertButton"));
        column->addWidget(buttons);
        // OK connects to the picked server; closing the sheet any other way reaches
        // discardBusyAlert with false and only hides it.
        connect(ok, &QPushButton::clicked, this, [this] { discardBusyAlert(true); });
        connect(sheet, &QDialog::rejected, this, [this] { discardBusyAlert(false); });
        busyServerSheet_ = sheet;
    }
    // Refilled on each show from the session's directory servers, so row i is directoryServers[i],
    // as discardBusyAlert relies on.
    busyServerTable_->clear();
    const LoginSession *s = session();
    if (s && s->directoryServers())
        for (const QVariantMap &server : *s->directoryServers())
            busyServerTable_->addItem(server.value(kDescription).toString());
    sheet->open();
}

void CommunityController::discardBusyAlert(bool connect) {
    if (!busyServerSheet_) return;
    // The row is read before the sheet is hidden, and is checked again against the current server
    // list, which may have changed while the sheet was open.
    const int row = busyServerTable_->currentRow();
    busyServerSheet_->hide();
    const LoginSession *s = session();
    // Nothing happens when asked only to close, when no row is picked, or when the row is past the
    // end of the list; this move records no Back server.
    if (!connect || row < 0 || !s || !s->directoryServers() || row >= s->directoryServers()->size()) return;
    connectTo(s->directoryServers()->at(row));
}

// ---------------------------------------------------------------------------------------------
// Status and welcome lines

void CommunityController::showQBSStatus(bool online) {
    // While an interest directory shows, the status line keeps the interest and the refresh button
    // keeps its state, whatever the server connection does.
    if (currentInterest_) return;
    if (online) {
        const QBSController *qbs = QBSController::sharedInstance();
        // Online with no current server, the status line is emptied rather than left showing the
        // old name.
        statusTextField_->setText(
            qbs && qbs->currentServer() ? qbs->currentServer()->value(kDescription).toString() : QString());
        refreshButton_->setEnabled(true);
    } else {
        statusTextField_->setText(tr("Offline"));
        onlineTextField_->clear();
        refreshButton_->setEnabled(false);
    }
}

void CommunityController::setDirectoryMessage(const QString &text) {
    // The server's text goes through directorytexts before it is shown as the welcome.
    directoryTextField_->setText(directorytexts::welcomeText(text));
}

void CommunityController::showServerMessage(const QString &text) {
    if (auto *alerts = AlertSheetPresenter::sharedInstance())
        alerts->showAlertSheet(window_, text, QString());
}

bool CommunityController::hasCamera() const {
    const auto *media = MediaDevices::sharedInstance();
    return media && media->hasCamera();
}

void CommunityController::refreshDirectory() {
    // Refresh asks again for what is shown: the members of the current interest, or the server's
    // user list.
    if (currentInterest_) {
        ASPScriptsController::sharedInstance()->getUsersByInterest(*currentInterest_);
    } else if (auto *qbs = QBSController::sharedInstance()) {
        qbs->sendGetUserList();
    }
}

// ---------------------------------------------------------------------------------------------
// Interests

void CommunityController::showInterest(const QString &interest) {
    // Set up before the query, so the list is emptied and Back recorded before any reply can
    // arrive.
    setupForInterest(interest);
    ASPScriptsController::sharedInstance()->getUsersByInterest(interest);
}

void CommunityController::setupForInterest(const std::optional<QString> &interest) {
    if (interest) {
        serversTabView_->setCurrentIndex(1);
        statusTextField_->setText(tr("Interest: %1").arg(*interest));
        interestTitle_->setText(tr("Members interested in \u201c%1\u201d").arg(*interest));
        directoryTextField_->clear();
        // Only the first move from a server into interests records a Back server; going from
        // interest to interest records nothing, so Back returns to the server.
        if (!currentInterest_) addBackServer();
        setupMyInterests();
        LoginSession *s = session();
        // Add Interest is offered only for an interest the member does not already have.
        addInterestButton_->setEnabled(s && !s->isMyInterest(*interest));
        // The old members are dropped at once and every view reloads empty until the interest's
        // members arrive.
        if (s) s->setDirectoryUsers(std::make_shared<RecordList>());
        NotificationCenter::defaultCenter().post(QLatin1String(kReloadDirectoryUsersNotification), this);
    } else {
        serversTabView_->setCurrentIndex(0);
        addInterestButton_->setEnabled(false);
    }
    // The room of another interest (or of the server) is joined anew; one that differs only by case is
    // the same room.
    directoryChat_->setInterest(interest);
    // For example, going from "Jazz" to "jazz" keeps the chat, while going from "Jazz" to "Rock",
    // from the server to an interest, or from an interest back to the server leaves it.
    if (!interest || !currentInterest_ ||
        QString::compare(*interest, *currentInterest_, Qt::CaseInsensitive) != 0)
        directoryChat_->leaveChat();
    // Stored last, so that the checks above compare with the interest shown before.
    currentInterest_ = interest;
}

void CommunityController::addInterest() {
    LoginSession *s = session();
    if (!currentInterest_ || !s || !s->profile()) return;
    // A profile without an interests list gets one.
    QStringList interests = s->profile()->value(profilekeys::interests).toStringList();
    // The current interest is added to the profile, which is then sent to the server, and the pane
    // shows the new list.
    interests << *currentInterest_;
    s->profile()->insert(profilekeys::interests, interests);
    ASPScriptsController::sharedInstance()->updateProfileWithImage(false);
    addInterestButton_->setEnabled(false);
    setupMyInterests();
}

void CommunityController::setupMyInterests() {
    const LoginSession *s = session();
    const qsizetype count =
        s && s->profile() ? s->profile()->value(profilekeys::interests).toStringList().size() : 0;
    QString body;
    if (count == 0) {
        // The text is HTML-escaped because it goes into an HTML document along with the interest
        // links.
        body = tr("You have not entered any interests.").toHtmlEscaped();
    } else {
        // All of them are counted; the first show, as they do on the card.
        body = tr("My Interests (%1)").arg(count).toHtmlEscaped() + QStringLiteral("<br><br>") +
               interestlinks::anchors(s->shownProfile().value(profilekeys::interests).toStringList(), false);
    }
    // The interest links in this document go to the interests view's handler, which opens that
    // interest's directory.
    interestsView_->loadDocument(interestlinks::document(body));
}

// ---------------------------------------------------------------------------------------------
// Member list

void CommunityController::reloadDirectoryUsers() {
    // Sorted in the member's current order before the reload, so a new list shows in the order he
    // chose.
    directoryDataSource_->sortWithCurrentOrder();
    directoryDataSource_->reload();
    detailedDataSource_->reload();
    const LoginSession *s = session();
    onlineTextField_->setText(directorytexts::userCount(s ? s->onlineUsersCount() : 0));
    setupDetailedDirectory();
    // Card profiles are fetched after the delay whatever the style, since fetchProfilesNow checks
    // the style when the timer fires; the gallery's redraw and fetch start only while it shows.
    fetchDetailedProfilesAfterDelay();
    galleryDataSource_->refreshGallery();
    if (style() == GalleryStyle) {
        refreshGalleryViewWithDelay();
        fetchGalleryProfilesAfterDelay();
    }
    // The new list comes with nobody selected: the card and the toolbar follow.
    showOwnCardIfNobodyChosen();
    // The toolbar's member buttons are validated again, as a selection change does.
    NotificationCenter::defaultCenter().post(QLatin1String(kValidateToolbarButtons), this);
}

// ---------------------------------------------------------------------------------------------
// Member view styles

int CommunityController::storedStyle(const QString &loginName) {
    // Gallery is the default: with no login name, nothing stored, a value that is not a number, or
    // one out of range. For example, a stored 1 gives the cards, a stored 7 gives the gallery.
    if (loginName.isEmpty()) return GalleryStyle;
    const QVariant stored =
        UserDefaults::standardUserDefaults().objectForKey(kDirectoryStyleKey.arg(loginName));
    bool ok = false;
    const int value = stored.toInt(&ok);
    return ok && value >= ListStyle && value <= GalleryStyle ? value : GalleryStyle;
}

int CommunityController::style() const {
    // The style is the member area's page index, so the segments, the pages and this value always
    // agree.
    return directoryTabView_->currentIndex();
}

void CommunityController::toggleDetailedView(int segment) {
    if (segment == style() || !sessionUsers()) {
        // Without a list the segment moves but the page stays.
        return;
    }
    const int count = int(sessionUsers()->size());
    LoginSession *s = session();
    int first = s ? s->detailedDirectoryIndex() : 0;
    if (segment == ListStyle) {
        // Scrolls to the page's first row and then to the row after its last, so that the list
        // lands with that page's rows in view.
        const int shown = directorypages::pageSize(first, count);
        if (first < count) directoryTableView_->scrollTo(directoryDataSource_->index(first, 0));
        if (first + shown < count)
            directoryTableView_->scrollTo(directoryDataSource_->index(first + shown, 0));
        const QModelIndexList picked = detailedDirectoryTableView_->selectionModel()->selectedRows();
        // A card's row is relative to its page: card 3 of the page starting at 40 is list row 43.
        if (!picked.isEmpty())
            directoryTableView_->selectRow(first + picked.first().row());
        else
            directoryTableView_->clearSelection();
    } else if (segment == DetailedStyle) {
        // The list's top row in view becomes the first card, so the cards continue from where the
        // list was scrolled.
        const int top = directoryTableView_->rowAt(0);
        if (top >= 0 && s) {
            s->setDetailedDirectoryIndex(top);
            first = top;
        }
        setupDetailedDirectory();
        detailedDataSource_->reload();
        const QModelIndexList picked = directoryTableView_->selectionModel()->selectedRows();
        const int r = picked.isEmpty() ? -1 : picked.first().row();
        // A list row within the page picks its card: with the page at 40, row 45 picks card 5,
        // while row 30 lies outside the page and the cards have no selection.
        if (r >= first && r - first < directorypages::pageSize(first, count))
            detailedDirectoryTableView_->setCurrentIndex(detailedDataSource_->index(r - first));
        else
            detailedDirectoryTableView_->clearSelection();
        fetchDetailedProfilesAfterDelay();
    } else {
        refreshGalleryViewWithDelay();
        fetchGalleryProfilesAfterDelay();
    }
    // The page changes last, after its position and selection have been set up.
    showStyle(segment);
}

void CommunityController::showStyle(int segment) {
    directoryTabView_->setCurrentIndex(segment);
    if (QAbstractButton *b = styleButtons_->button(segment)) b->setChecked(true);
    const QString name = loginName();
    // The chosen style is stored per member, and only when a login name is known.
    if (!name.isEmpty())
        UserDefaults::standardUserDefaults().setInteger(segment, kDirectoryStyleKey.arg(name));
}

// The page line and both pager buttons come from the page's first index and the list's size;
// without a list they keep their state.
void CommunityController::setupDetailedDirectory() {
    const DirectoryUserListPtr users = sessionUsers();
    if (!users) return;
    const LoginSession *s = session();
    const int first = s ? s->detailedDirectoryIndex() : 0;
    const int count = int(users->size());
    detailedTextField_->setText(directorytexts::pageLine(first, count));
    detailedPreviousButton_->setEnabled(directorypages::hasPrevious(first));
    detailedNextButton_->setEnabled(directorypages::hasNext(first, count));
}

void CommunityController::navigateDetailedView(bool forward) {
    const DirectoryUserListPtr users = sessionUsers();
    LoginSession *s = session();
    if (!users || !s) return;
    // navigate gives a negative index when there is no page in that direction, and nothing changes
    // then.
    const int next = directorypages::navigate(s->detailedDirectoryIndex(), int(users->size()), forward);
    if (next < 0) return;
    s->setDetailedDirectoryIndex(next);
    setupDetailedDirectory();
    detailedDataSource_->reload();
    // The cards now show other members, so no selection is kept from the old page.
    detailedDirectoryTableView_->clearSelection();
    fetchDetailedProfilesAfterDelay();
}

// ---------------------------------------------------------------------------------------------
// Profile prefetch

void CommunityController::fetchDetailedProfilesAfterDelay() {
    // A start while the timer is pending starts it over, so a burst of reloads or page moves leads
    // to one fetch.
    detailedProfilesTimer_->start(); // a pending one starts over
}

void CommunityController::fetchGalleryProfilesAfterDelay() {
    galleryViewTimer_->start();
}

void CommunityController::refreshGalleryViewWithDelay() {
    // A pending redraw is not put off: a stream of pictures redraws at most twice a second.
    if (!galleryViewDelayDisplayTimer_->isActive()) galleryViewDelayDisplayTimer_->start();
}

// Runs when a fetch timer fires; nothing is fetched when the member has since switched to another
// style, or there is no list, session or cache.
void CommunityController::fetchProfilesNow(int forStyle) {
    const DirectoryUserListPtr users = sessionUsers();
    const LoginSession *s = session();
    if (style() != forStyle || !users || !s) return;
    const ProfileCache *cache = ProfileCache::sharedInstance();
    if (!cache) return;
    int first = 0;
    int last = int(users->size());
    // The cards fetch only their page; the gallery fetches the whole list. For example, at index
    // 40 with a page of 20, members 40 to 59 are fetched.
    if (forStyle == DetailedStyle) {
        first = s->detailedDirectoryIndex();
        last = first + directorypages::pageSize(first, int(users->size()));
    }
    // Copied: a reply may replace the list while requests go out.
    const DirectoryUserList members = users->mid(first, std::max(last - first, 0));
    for (const QVariantMap &member : members) {
        const qint32 userID = member.value(directoryusers::userID).toInt();
        QString largeID, smallID;
        const std::optional<QVariantMap> text = cache->getProfileForUser(userID);
        const std::optional<QVariantMap> small = cache->getSmallImageForUser(userID, &smallID);
        const std::optional<QVariantMap> large = cache->getLargeImageForUser(userID, &largeID);
        // One request per member, saying for each of his text, small picture and large picture
        // whether the cached copy has expired, and giving the IDs of the cached pictures.
        ASPScriptsController::sharedInstance()->retrieveProfileData(
            userID, cache->isExpired(large), cache->isExpired(small), cache->isExpired(text), largeID,
            smallID,
            QString()); // the cache IDs of any records held, however old
    }
}

void CommunityController::handleProfile(const Notification &notification) {
    // Only the cards and the gallery draw profiles; in the list style a profile changes nothing
    // here.
    if (style() == DetailedStyle) {
        // The cards draw what arrived; the member picked among them stays picked.
        detailedDataSource_->refreshRows();
    } else if (style() == GalleryStyle) {
        const QString userID = notification.userInfo.value(profilenotificationkeys::userID).toString();
        const ProfileCache *cache = ProfileCache::sharedInstance();
        // A profile for a member not in the gallery, or with no cache, is ignored.
        if (!cache || !galleryDataSource_->getItemWithUserId(userID)) return;
        const std::optional<QVariantMap> large = cache->getLargeImageForUser(userID.toInt());
        if (!large) return;
        // The large picture's bytes are set on that member's item, and the redraw is delayed so
        // that many arriving pictures share one.
        galleryDataSource_->setProfileImage(userID, large->value(profilekeys::largeImage).toByteArray());
        refreshGalleryViewWithDelay();
    }
}

void CommunityController::popUpMemberMenu(QAbstractItemView *view, const QPoint &point) {
    const QModelIndex index = view->indexAt(point);
    // A right-click on the background finds no index and shows no menu.
    if (!index.isValid()) return;
    // The view is focused before selecting, so that selectedUser and the menu's validation read
    // this view's selection.
    view->setFocus(Qt::MouseFocusReason);
    view->setCurrentIndex(index);
    view->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    memberMenus_->popUp(view->viewport()->mapToGlobal(point));
}

// True only when the focus within the pane is one of the three member views, and not the chat or a
// button.
bool CommunityController::isDirectoryListFirstResponder() const {
    const QWidget *focus = FirstResponder::viewOf(view_);
    return focus && (focus == directoryTableView_ || focus == detailedDirectoryTableView_ ||
                     focus == galleryViewBrowser_);
}

std::optional<QVariantMap> CommunityController::selectedUser() const {
    const DirectoryUserListPtr users = sessionUsers();
    if (!users) return std::nullopt;
    const QWidget *focus = FirstResponder::viewOf(view_);
    QVariantMap record;
    if (focus == directoryTableView_) {
        const QModelIndexList rows = directoryTableView_->selectionModel()->selectedRows();
        if (!rows.isEmpty()) record = directoryDataSource_->recordAt(rows.first().row());
    } else if (focus == detailedDirectoryTableView_) {
        // The cards' rows are page-relative; the data source maps them to the member's record.
        const QModelIndexList rows = detailedDirectoryTableView_->selectionModel()->selectedIndexes();
        if (!rows.isEmpty()) record = detailedDataSource_->recordAt(rows.first().row());
    } else {
        const QModelIndexList rows = galleryViewBrowser_->selectionModel()->selectedIndexes();
        // The gallery's rows follow the session list; a row past its end gives an empty map, which
        // becomes no user below.
        if (!rows.isEmpty()) record = users->value(rows.first().row());
    }
    if (record.isEmpty()) return std::nullopt;
    return record;
}

// In every member view a new selection, and a click on the member already selected, shows its member's
// card and has the toolbar's member buttons validated again.
void CommunityController::tableSelection() {
    // The card is updated before the toolbar is validated, so that both see the same selection.
    directoryTableViewSelectionDidChange();
    NotificationCenter::defaultCenter().post(QLatin1String(kValidateToolbarButtons), this);
}

void CommunityController::directoryTableViewSelectionDidChange() {
    // The mini profile follows the selection of the focused member view.
    const std::optional<QVariantMap> user = isDirectoryListFirstResponder() ? selectedUser() : std::nullopt;
    if (!user) return;
    const qint32 userID = user->value(directoryusers::userID).toInt();
    // A member without a base port gets 2000 on the card, and the last argument is always false
    // here.
    miniProfile_->setupForUser(userID, user->value(directoryusers::name).toString(),
                               user->value(directoryusers::ipAddress).toString(), basePortOf(*user, 2000),
                               user->value(directoryusers::localIPAddress).toString(), firewallOf(*user),
                               false);
    // Remembered so that showOwnCardIfNobodyChosen can tell a card chosen here from one chosen in
    // the pals or the chat.
    cardFromMemberViews_ = userID;
}

bool CommunityController::hasMemberSelection() const {
    // A selection in any member view counts, not only in the focused one.
    for (const QAbstractItemView *view : std::initializer_list<const QAbstractItemView *>{
             directoryTableView_, detailedDirectoryTableView_, galleryViewBrowser_})
        if (view->selectionModel() && view->selectionModel()->hasSelection()) return true;
    return false;
}

// With nobody chosen the card shows the member's own profile, as at the start of a session: once the
// views no longer select the member they put on the card, the card leaves him too, so that it never names
// a member the toolbar no longer acts on. A member handed over since by the pals or the chat stays.
void CommunityController::showOwnCardIfNobodyChosen() {
    if (hasMemberSelection()) return;
    // For example, when the card shows member 7 chosen from the list and a reload clears every
    // selection, the card returns to the member's own profile; if the chat has since put member 9
    // on it, the card stays on 9.
    if (cardFromMemberViews_ && miniProfile_->userID() == cardFromMemberViews_) miniProfile_->setupForSelf();
    cardFromMemberViews_.reset();
}

// ---------------------------------------------------------------------------------------------
// Member commands

namespace {
// The commands on the selected member: the focused member view's, else the directory chat's.
const QStringList kMemberCommands{actions::showFullProfile,       actions::sendQuickMessage,
                                  actions::sendMyPlaceInvitation, actions::sendVideoChatInvitation,
                                  actions::viewAccountInfo,       actions::refuseUser};
} // namespace

bool CommunityController::respondsToAction(const QString &action) const {
    // Member commands, the transcript's commands and Refresh are this pane's own; addPal and
    // sendVMail are not listed and are answered only through the directory chat.
    static const QStringList handled{actions::showFullProfile,
                                     actions::sendQuickMessage,
                                     actions::sendVideoChatInvitation,
                                     actions::refuseUser,
                                     actions::viewAccountInfo,
                                     actions::sendPrivateMessage,
                                     actions::saveDocumentAs,
                                     actions::customPrint,
                                     actions::clear,
                                     actions::sendMyPlaceInvitation,
                                     actions::refreshDirectory};
    // Anything the directory chat handles counts too, so the pane answers for its chat as well.
    return handled.contains(action) || directoryChat_->respondsToAction(action);
}

void CommunityController::performAction(const QString &action, QObject *sender) {
    // A member command goes to the focused member view; without one it falls through to the
    // directory chat when the chat handles it.
    if (action == actions::refreshDirectory)
        refreshDirectory();
    else if (action == actions::sendMyPlaceInvitation)
        return; // offered nowhere here
    else if (kMemberCommands.contains(action) && isDirectoryListFirstResponder())
        runMemberCommand(action);
    else if (directoryChat_->respondsToAction(action))
        directoryChat_->performAction(action, sender);
}

void CommunityController::runMemberCommand(const QString &action) {
    const std::optional<QVariantMap> user = selectedUser();
    if (!user) return;
    // Account info needs only the user's ID and opens the Account page with it added: ID 42 adds
    // "&UserID=42".
    if (action == actions::viewAccountInfo) {
        CoreORVO::showUrl(QUrl(QStringLiteral("%1&UserID=%2")
                                   .arg(CoreORVO::getURL(QStringLiteral("Account")),
                                        user->value(directoryusers::userID).toString())));
        return;
    }
    if (!hasIdentity(*user)) return;
    const qint32 userID = user->value(directoryusers::userID).toInt();
    const QString name = user->value(directoryusers::name).toString();
    const QString ip = user->value(directoryusers::ipAddress).toString();
    const QString local = user->value(directoryusers::localIPAddress).toString();
    // A member without a base port gets 0 here, unlike the card's 2000.
    const quint16 port = basePortOf(*user, 0);
    const bool firewall = firewallOf(*user);
    if (action == actions::showFullProfile)
        CoreORVO::showProfileForUser(userID, name, ip, port, local, firewall, false);
    else if (action == actions::sendQuickMessage)
        CoreORVO::sendMessageToUser(userID, name, ip, port, local, firewall, std::nullopt, QString());
    else if (action == actions::sendVideoChatInvitation)
        CoreORVO::inviteUserToVideoChat(userID, name, ip, port, local, firewall, false);
    else if (action == actions::refuseUser)
        host_.addRefuseUser(userID, name, window_);
}

bool CommunityController::validateMemberCommand(const QString &action) const {
    const std::optional<QVariantMap> user = selectedUser();
    // Every member command needs a selected member with an ID and a name.
    if (!user || !hasIdentity(*user)) return false;
    if (action != actions::refuseUser) return true;
    const LoginSession *s = session();
    // Refuse is disabled for a member already refused, and enabled when there is no session to
    // ask.
    return !(s && s->isUserRefused(user->value(directoryusers::userID).toLongLong()));
}

bool CommunityController::validateMenuItem(QAction &item) {
    // Menu items are matched by objectName, which has to hold the action's name with its colon.
    const QString action = item.objectName();
    if (kMemberCommands.contains(action))
        return isDirectoryListFirstResponder() ? validateMemberCommand(action)
                                               : directoryChat_->validateMenuItem(item);
    // Save, print and clear act on the chat transcript, so they are enabled only while the chat
    // pane shows.
    if (action == actions::saveDocumentAs || action == actions::customPrint || action == actions::clear)
        return isTextChatShown();
    // Adding a pal is never offered from this pane.
    if (action == actions::addPal) return false;
    if (action == actions::sendPrivateMessage || directoryChat_->respondsToAction(action))
        return directoryChat_->validateMenuItem(item);
    // Any action the pane does not know stays enabled.
    return true;
}
