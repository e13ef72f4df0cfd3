/*
 * Drives the MyPlace window: a chat room handled by the base ChatRoomController, shown beside a
 * card for the place's owner, the place's name or link, its picture and welcome clip, and a menu
 * of recently visited places. loadWindow builds the widgets once and wires the action router, menu
 * validator, notifications and the owner-check timer; later calls reuse them. Once setMyPlace has
 * stored a place, enterMyPlace records it as recent, finds a password (given, from the key chain
 * or from the sheet) and calls askAuthentication through the host, and handleAuthentiationSuccess
 * fills the card and joins the room named by the owner's id. Every view and owner action reads the
 * one place dictionary myPlace_, and host callbacks left empty fall back to the shared web,
 * presence and audio services.
 */
#include "community/windows/MyPlaceController.h"

#include "application/AppController.h"
#include "application/CoreORVO.h"
#include "community/windows/MyPlaceDataSource.h"
#include "media/AudioPlayer.h"
#include "media/GSMAudioCodec.h"
#include "platform/ImageConversions.h"
#include "platform/NotificationCenter.h"
#include "platform/PictureReader.h"
#include "platform/UserDefaults.h"
#include "platform/windows/ActionRouter.h"
#include "platform/windows/WindowActivation.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/COSCache.h"
#include "protocols/DTSController.h"
#include "protocols/DTSNotifications.h"
#include "protocols/PreferencesWindow.h"
#include "session/LoginSession.h"
#include "ui/ContentView.h"
#include "ui/DWKTableView.h"
#include "ui/ElidingLabel.h"
#include "ui/EmoticonWindowController.h"
#include "ui/HyperlinkButton.h"
#include "ui/PlainLabel.h"
#include "ui/SortingTableDelegate.h"
#include "ui/SystemFonts.h"
#include "ui/ToolbarButton.h"
#include "ui/UINotifications.h"
#include "ui/URLTextView.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

namespace placekeys {
// The keys of a place's dictionary as myPlace_ holds it; entries of the recent list use only id
// and description.
const QString id = QStringLiteral("id");
const QString name = QStringLiteral("name");
const QString hyperLink = QStringLiteral("hyperLink");
const QString welcomeMessage = QStringLiteral("welcomeMessage");
const QString passwordEnabled = QStringLiteral("passwordEnabled");
const QString imageEnabled = QStringLiteral("imageEnabled");
const QString audioEnabled = QStringLiteral("audioEnabled");
const QString image = QStringLiteral("image");
const QString audio = QStringLiteral("audio");
const QString ownerID = QStringLiteral("ownerID");
const QString ownerDisplayName = QStringLiteral("ownerDisplayName");
const QString description = QStringLiteral("description");
} // namespace placekeys

// The owner's picture is decoded to this size and shown in a label fixed to it.
const QSize kOwnerPictureSize(160, 120);
// Height of every toolbar item; the bar is 4 pixels taller because its items sit 2 pixels down
// from its top.
constexpr int kToolbarHeight = 24;
// Object name of the recent menu's fixed "Goto my MyPlace" item, and also a window action answered
// in respondsToAction and performAction.
const QString kGotoMyMyPlaceAction = QStringLiteral("gotoMyMyPlace:");
// A welcome clip is whole GSM blocks of ten frames; what trails them is no clip.
constexpr qsizetype kClipBlockBytes = 10 * GSMAudioCodec::kGSMFrameBytes;
// Longest menu title in UTF-16 units, the ellipsis included.
constexpr qsizetype kMaxMenuTitle = 60;

// A place's name as a menu item: a menu reads '&' as a shortcut and a tab as the start of a key's
// name, and a long name would stretch the menu across the screen.
QString menuTitle(const QString &name) {
    // simplified() turns tabs and line breaks into single spaces; for example a 75-unit name is
    // cut to 59 units plus the ellipsis, 60 in all.
    QString line = name.simplified();
    if (line.size() > kMaxMenuTitle) {
        qsizetype keep = kMaxMenuTitle - 1;
        // If the last kept unit is the first half of a surrogate pair, it is dropped too, so no
        // half character remains; the title is then 59 units.
        if (line.at(keep - 1).isHighSurrogate()) --keep;
        line = line.left(keep) + QChar(0x2026);
    }
    // Doubling each '&' after the cut makes the menu show it literally instead of as a shortcut; a
    // title with ampersands can therefore run past 60 units.
    return line.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Each button made here uses the small system font and is not auto-default, so it does not become
// the default button when it takes focus.
QPushButton *button(QWidget *parent, const char *name, const QString &title) {
    auto *b = new QPushButton(title, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    b->setFont(systemfonts::smallSystemFont());
    return b;
}

// Fields that show a name elide it rather than widen the window.
QLabel *field(QWidget *parent, const char *name, bool bold, bool showsName = false) {
    // Bold fields use the bold system font at the small size; the rest use the plain small font.
    QLabel *label = showsName ? new ElidingLabel(parent) : new PlainLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(bold ? systemfonts::boldSystemFont(systemfonts::smallSystemFontSize())
                        : systemfonts::smallSystemFont());
    return label;
}

// The logged-in member's name, empty when there is no session; it gives the table's saved column
// layout a name per member.
QString userName() {
    const LoginSession *session = LoginSession::sharedInstance();
    return session ? session->userName() : QString();
}

// The address text of a place's link: only web addresses open; other text is taken as a web address.
QUrl linkAddress(const QString &text) {
    const QString trimmed = text.trimmed();
    const bool web = trimmed.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                     trimmed.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    return QUrl(web ? trimmed : QStringLiteral("http://") + trimmed, QUrl::StrictMode);
}

} // namespace

// The most recently constructed controller; the destructor clears it only if it still points at
// that controller.
MyPlaceController *MyPlaceController::s_instance = nullptr;

// The owner's contact details as handed to the profile, message and invitation calls; with no
// cached presence record the address stays empty, basePort stays kDefaultBasePort and
// isBehindFirewall stays false.
struct MyPlaceController::OwnerAddress {
    qint32 userID = 0;
    QString name;
    QString ipAddress;
    quint16 basePort = kDefaultBasePort;
    QString localIPAddress;
    bool isBehindFirewall = false;
};

// The base room is given MyPlaceDataSource::make to create the members table's data source; each
// host callback left empty is then filled with a default.
MyPlaceController::MyPlaceController(Host host, QObject *parent)
    : ChatRoomController(&MyPlaceDataSource::make, parent)
    , host_(std::move(host)) {
    // The default callbacks reach the shared web service and presence controller, and do nothing
    // when those do not exist.
    if (!host_.authenticate)
        host_.authenticate = [](qint64 id, const std::optional<QString> &password) {
            if (auto *web = ASPScriptsController::sharedInstance()) web->authenticateMyPlace(id, password);
        };
    if (!host_.retrieve)
        host_.retrieve = [](qint64 id) {
            if (auto *web = ASPScriptsController::sharedInstance()) web->retrieveMyPlace(id, std::nullopt);
        };
    if (!host_.checkUser)
        host_.checkUser = [](qint32 userID) {
            if (auto *presence = DTSController::sharedInstance()) presence->sendCheckUser(userID);
        };
    if (!host_.playClip) {
        // The player sits behind a shared pointer captured by the callback, so every copy of the
        // callback uses one player, created on the first non-empty clip; an empty clip only stops
        // it, which is how stopClip and the destructor silence playback.
        auto player = std::make_shared<std::unique_ptr<AudioPlayer>>();
        host_.playClip = [player](const QByteArray &clip) {
            if (clip.isEmpty()) {
                if (*player) (*player)->stop();
                return;
            }
            if (!*player) *player = std::make_unique<AudioPlayer>(GSMAudioCodec::codec());
            (*player)->startWithData(clip);
        };
    }
    // The owner's presence is asked again every kOwnerCheckIntervalMs through timer(); loadWindow
    // starts the timer.
    timer_.setInterval(kOwnerCheckIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] { timer(); });
    s_instance = this;
}

// Detaches this controller from everything that holds it as observer, table delegate, window
// delegate or event filter, so none of them calls into it after destruction.
MyPlaceController::~MyPlaceController() {
    if (s_instance == this) s_instance = nullptr;
    NotificationCenter::defaultCenter().removeObserver(this);
    // An empty clip makes playClip stop whatever is playing.
    if (host_.playClip) host_.playClip({});
    if (auto *table = qobject_cast<DWKTableView *>(tableView_)) table->setDelegate(nullptr);
    if (window_) {
        ActionRouter::setWindowDelegate(window_.get(), nullptr);
        MenuValidator::setWindowDelegate(window_.get(), nullptr);
        window_->removeEventFilter(this);
    }
}

// Null before any controller is built and after the latest one is destroyed.
MyPlaceController *MyPlaceController::sharedInstance() {
    return s_instance;
}

QWidget *MyPlaceController::window() const {
    return window_.get();
}

QTableView *MyPlaceController::tableView() const {
    return tableView_;
}

// Empty when the place has no welcome message or none is set.
QString MyPlaceController::welcomeMessage() const {
    return myPlace_.value(placekeys::welcomeMessage).toString();
}

// ---------------------------------------------------------------------------------------------
// The window

bool MyPlaceController::loadWindow() {
    // The window is built only once; later calls return at once, so any method can call this
    // before touching widgets. Every path shown returns true.
    if (window_) return true;
    buildWindow();
    if (tableView_) {
        // The sorting delegate saves the column layout under "MyPlaceTable_" followed by the
        // member's login name, so each member keeps their own layout.
        tableView_->setProperty(SortingTableDelegate::kAutosaveNameProperty,
                                QStringLiteral("MyPlaceTable_%1").arg(userName()));
        // Double-clicking a row sends a quick message through the base room, which picks the
        // member.
        connect(tableView_, &QTableView::doubleClicked, this,
                [this] { ChatRoomController::sendQuickMessage(); });
    }
    // Registering as the window's delegate routes its actions to respondsToAction and
    // performAction and its menu items to validateMenuItem.
    ActionRouter::setWindowDelegate(window_.get(), this);
    MenuValidator::setWindowDelegate(window_.get(), this);
    // The filter takes the window's Close and Resize events; see eventFilter.
    window_->installEventFilter(this);
    if (const AppController *app = AppController::sharedInstance()) app->installMenuBar(window_.get());
    // The base room's setup and spell checking run only after buildWindow, because they need the
    // widgets; the toolbar buttons get their own setup afterwards.
    awakeFromNib();
    setupSpellChecking();
    for (QWidget *item : std::as_const(toolbarItems_))
        if (auto *b = qobject_cast<ToolbarButton *>(item)) b->awakeFromNib();
    if (tableView_) {
        // The three picture columns as wide as their pictures; the names take the rest.
        QHeaderView *header = tableView_->horizontalHeader();
        // The first three columns are fixed at 22 pixels each, and column 3 stretches over the
        // remaining width.
        for (int column = 0; column < 3; ++column) {
            header->setSectionResizeMode(column, QHeaderView::Fixed);
            header->resizeSection(column, 22);
        }
        header->setSectionResizeMode(3, QHeaderView::Stretch);
        tableView_->verticalHeader()->hide();
    }
    // Observers for presence answers (to enable the owner's invite button), saved preferences and
    // emoticons picked in the shared picker.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QString::fromLatin1(kCheckUserNotification), nullptr,
                       [this](const Notification &n) { updateOnlineStatus(n.userInfo); });
    center.addObserver(this, QString::fromLatin1(kPreferencesSavedNotification), nullptr,
                       [this](const Notification &) { updatePreferences(); });
    center.addObserver(this, QString::fromLatin1(kInsertEmoticon), nullptr, [this](const Notification &n) {
        insertEmoticon(n.userInfo.value(QStringLiteral("text")).toString());
    });
    // The timer starts only now, after the window exists; timer() also checks isShowingPlace, so
    // it asks nothing while no room is joined.
    timer_.start();
    // The place set before the window existed stays.
    resetViews();
    return true;
}

// The window is owned by window_ and every widget is parented into it; the stacked view holds item
// 0 for a place and item 1 for no place, and setupNoPlace and setupForMyPlace choose between them.
void MyPlaceController::buildWindow() {
    window_ = std::make_unique<QWidget>();
    QWidget *window = window_.get();
    window->setObjectName(kWindowName);
    window->setWindowTitle(tr("MyPlace"));
    auto *column = new QVBoxLayout(window);

    auto *toolbar = new QHBoxLayout;
    // The toolbar takes all spare width so the Help button stays at the right edge.
    toolbar->addWidget(buildToolbar(window), 1);
    QPushButton *helpButton = button(window, "helpButton", tr("Help"));
    connect(helpButton, &QPushButton::clicked, this, [this] { help(); });
    toolbar->addWidget(helpButton);
    column->addLayout(toolbar);

    // Index 0 is the place page and index 1 the no-place notice, in the order they are added
    // below.
    tabView_ = new QStackedWidget(window);
    tabView_->setObjectName(QStringLiteral("tabView"));
    column->addWidget(tabView_, 1);

    // Item 0: the place.
    auto *place = new QWidget(tabView_);
    auto *placeColumn = new QVBoxLayout(place);
    auto *top = new QHBoxLayout;
    auto *card = new QVBoxLayout;
    // The owner's card: picture, name, the profile, message and invite buttons, and the welcome
    // clip's play button.
    ownerImageView_ = field(place, "ownerImageView", false);
    ownerImageView_->setFixedSize(kOwnerPictureSize);
    card->addWidget(ownerImageView_);
    ownerNameField_ = field(place, "ownerNameField", true, true);
    card->addWidget(ownerNameField_);
    auto *ownerButtons = new QHBoxLayout;
    QPushButton *profile = button(place, "ownerProfileButton", tr("Profile"));
    QPushButton *message = button(place, "ownerMessageButton", tr("Message"));
    // The invite and play buttons are kept because setupForMyPlace and updateOnlineStatus enable
    // and disable them later.
    ownerInviteButton_ = button(place, "ownerInviteButton", tr("Invite"));
    playButton_ = button(place, "playButton", tr("Play Welcome"));
    connect(profile, &QPushButton::clicked, this, [this] { showOwnerProfile(); });
    connect(message, &QPushButton::clicked, this, [this] { sendOwnerQuickMessage(); });
    connect(ownerInviteButton_, &QPushButton::clicked, this, [this] { inviteOwnerToVideoChat(); });
    connect(playButton_, &QPushButton::clicked, this, [this] { playAudioClip(); });
    for (QPushButton *b : {profile, message, ownerInviteButton_})
        ownerButtons->addWidget(b);
    card->addLayout(ownerButtons);
    card->addWidget(playButton_);
    top->addLayout(card);

    auto *room = new QVBoxLayout;
    // Only one of the name field and the link button shows at a time; showNameAndLink chooses.
    placeNameField_ = field(place, "placeNameField", true, true);
    linkButton_ = new HyperlinkButton(place);
    linkButton_->setObjectName(QStringLiteral("linkButton"));
    linkButton_->setLinkFont(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
    linkButton_->setTextColor(Qt::black);
    linkButton_->setHighlightColor(Qt::blue);
    room->addWidget(placeNameField_);
    room->addWidget(linkButton_, 0, Qt::AlignLeft);
    // A DWKTableView asks its delegate for context menus; setDelegate is called at the end of this
    // method, once participantMenu_ exists.
    auto *table = new DWKTableView(place);
    table->setObjectName(QStringLiteral("tableView"));
    table->setAlternatingRowColors(true);
    table->setFont(systemfonts::smallSystemFont());
    tableView_ = table;
    room->addWidget(table, 1);
    userCountTextField_ = field(place, "userCountTextField", false);
    room->addWidget(userCountTextField_);
    top->addLayout(room, 1);
    placeColumn->addLayout(top, 1);

    // The chat, in the window below the card and the members.
    overlay_ = new QWidget(place);
    overlay_->setObjectName(QStringLiteral("chatOverlay"));
    auto *chat = new QHBoxLayout(overlay_);
    chat->setContentsMargins(0, 0, 0, 0);
    auto *speaker = new QVBoxLayout;
    // An 80 by 60 picture with the name view beneath it, at the left of the chat text and entry.
    imageView_ = field(overlay_, "imageView", false);
    imageView_->setFixedSize(80, 60);
    speaker->addWidget(imageView_);
    userNameView_ = new ContentView(overlay_);
    userNameView_->setObjectName(QStringLiteral("userNameView"));
    auto *nameRow = new QHBoxLayout(userNameView_);
    nameRow->setContentsMargins(2, 0, 2, 0);
    userNameTextField_ = field(userNameView_, "userNameTextField", false, true);
    nameRow->addWidget(userNameTextField_);
    speaker->addWidget(userNameView_);
    speaker->addStretch(1);
    chat->addLayout(speaker);
    auto *talk = new QVBoxLayout;
    chatTextView_ = new URLTextView(overlay_);
    chatTextView_->setObjectName(QStringLiteral("chatTextView"));
    talk->addWidget(chatTextView_, 1);
    auto *entryRow = new QHBoxLayout;
    chatEntryView_ = new QLineEdit(overlay_);
    chatEntryView_->setObjectName(QStringLiteral("chatEntryView"));
    entryRow->addWidget(chatEntryView_, 1);
    emoticonButton_ = button(overlay_, "emoticonButton", QStringLiteral(":-)"));
    connect(emoticonButton_, &QPushButton::clicked, this, [this] {
        // The picker is shared; it is shown only when it has a window and this window and its
        // emoticon button still exist, and it is placed before it is shown.
        EmoticonWindowController *picker = EmoticonWindowController::create();
        if (!picker->window() || !window_ || !emoticonButton_) return;
        adjustEmoticonWindowPlacement();
        picker->showOverWindow(window_.get(), emoticonButton_);
    });
    entryRow->addWidget(emoticonButton_);
    talk->addLayout(entryRow);
    chat->addLayout(talk, 1);
    placeColumn->addWidget(overlay_, 1);
    tabView_->addWidget(place);

    // Item 1: no place.
    auto *none = new PlainLabel(tr("No MyPlace is shown. Choose one from Recent MyPlaces."), tabView_);
    // Shown when setupNoPlace finds myPlace_ empty.
    none->setObjectName(QStringLiteral("noPlaceLabel"));
    none->setAlignment(Qt::AlignCenter);
    tabView_->addWidget(none);

    // The members' menu of the table.
    participantMenu_ = new QMenu(window);
    participantMenu_->setObjectName(QStringLiteral("participantMenu"));
    // Each item's object name is the action selector it sends; triggering one passes it through
    // the ActionRouter to this window, so the base room or this controller performs it.
    const std::pair<QString, const char *> items[] = {
        {tr("&View Profile"), "showFullProfile:"},
        {tr("Send &Quick Message"), "sendQuickMessage:"},
        {tr("&Invite to VideoChat"), "sendVideoChatInvitation:"},
        {tr("Send &Private Message"), "sendPrivateMessage:"},
        {tr("&Refuse"), "refuseUser:"},
        {tr("&Kick Out"), "kickOut:"},
    };
    for (const auto &[title, action] : items) {
        QAction *item = participantMenu_->addAction(title);
        item->setObjectName(QLatin1String(action));
        connect(item, &QAction::triggered, this, [this, item] {
            ActionRouter::sharedRouter().sendAction(item->objectName(), item, window_.get());
        });
    }
    // Before the menu opens, the router validates each item against the window, which reaches
    // validateMenuItem here.
    connect(participantMenu_, &QMenu::aboutToShow, this, [this] {
        for (QAction *item : participantMenu_->actions())
            ActionRouter::sharedRouter().validate(item, window_.get());
    });
    // The delegate is set last, after participantMenu_ exists, because contextMenuForTableColumn
    // returns it.
    table->setDelegate(this);
    window->resize(640, 560);
}

// Toolbar items are placed by hand rather than by a layout: each is appended to toolbarItems_ and
// layoutToolbarItems then packs them left to right; an entry without a name stands for a divider.
QWidget *MyPlaceController::buildToolbar(QWidget *window) {
    auto *bar = new QWidget(window);
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setFixedHeight(kToolbarHeight + 4);
    const struct {
        const char *name;
        QString title;
        const char *action;
    } items[] = {
        {"sendMessageButton", tr("Send Message"), "sendQuickMessage:"},
        {"viewProfileButton", tr("View Profile"), "showFullProfile:"},
        {"inviteVideoChatButton", tr("Invite"), "sendVideoChatInvitation:"},
        {"sendVMailButton", tr("Send VMail"), "sendVMail:"},
        {nullptr, QString(), nullptr}, // the divider
        {"kickOutButton", tr("Kick Out"), "kickOut:"},
    };
    for (const auto &item : items) {
        if (!item.name) {
            auto *divider = new QFrame(bar);
            divider->setObjectName(QStringLiteral("toolbarDivider"));
            divider->setFrameShape(QFrame::VLine);
            divider->setFrameShadow(QFrame::Sunken);
            // A 2-pixel sunken line at the same height as the buttons.
            divider->setGeometry(0, 2, 2, kToolbarHeight);
            toolbarItems_ << divider;
            continue;
        }
        // Their actions go down the window's chain: this room for the members, the program for video mail.
        auto *b = new ToolbarButton(bar);
        b->setObjectName(QLatin1String(item.name));
        b->setText(item.title);
        b->setAction(QLatin1String(item.action));
        b->setFont(systemfonts::smallSystemFont());
        // The width is left at zero here; layoutToolbarItems sets it from the button's text.
        b->setGeometry(0, 2, 0, kToolbarHeight);
        toolbarItems_ << b;
    }
    // The recent button opens its menu on a plain click; a triggered item is reported by its index
    // among all the menu's actions, the disabled title and the separator included, which
    // recentMyPlacesAction relies on.
    recentButton_ = new QToolButton(bar);
    recentButton_->setObjectName(QStringLiteral("recentMyPlacesButton"));
    recentButton_->setText(tr("Recent MyPlaces"));
    recentButton_->setFont(systemfonts::smallSystemFont());
    recentButton_->setPopupMode(QToolButton::InstantPopup);
    recentMenu_ = new QMenu(recentButton_);
    recentMenu_->setObjectName(QStringLiteral("recentMyPlacesMenu"));
    recentButton_->setMenu(recentMenu_);
    connect(recentMenu_, &QMenu::triggered, this,
            [this](QAction *item) { recentMyPlacesAction(int(recentMenu_->actions().indexOf(item))); });
    recentButton_->setFixedHeight(kToolbarHeight);
    recentButton_->adjustSize();
    toolbarItems_ << recentButton_;
    layoutToolbarItems();
    return bar;
}

// Starts at the first item's x and sets each item 8 pixels after the previous one; for example, a
// first button at x 0 whose text is 60 pixels wide becomes 76 wide and the next item starts at 84.
void MyPlaceController::layoutToolbarItems() {
    if (toolbarItems_.isEmpty()) return;
    const QRect first = toolbarItems_.first()->geometry();
    int x = first.x();
    for (QWidget *item : std::as_const(toolbarItems_)) {
        const QString className = QLatin1String(item->metaObject()->className());
        // The class name must match exactly, so only plain QPushButton and ToolbarButton items
        // take a width from their text and the first item's y and height; the divider and the
        // recent button keep their own sizes.
        if (className == QLatin1String("QPushButton") || className == QLatin1String("ToolbarButton")) {
            const auto *b = static_cast<const QPushButton *>(item);
            item->setGeometry(item->x(), first.y(), b->fontMetrics().horizontalAdvance(b->text()) + 16,
                              first.height());
        }
        item->move(x, item->y());
        x += item->width() + 8;
    }
    // The bar's minimum width is the final x, which includes the 8 pixels after the last item.
    if (QWidget *bar = toolbarItems_.first()->parentWidget()) bar->setMinimumWidth(x);
}

// Every cell gets the same members' menu; the row and column are not used.
QMenu *MyPlaceController::contextMenuForTableColumn(DWKTableView *, int, int) {
    return participantMenu_;
}

void MyPlaceController::showWindow() {
    // Builds the window if needed, brings it forward, and finally puts the keyboard focus in the
    // chat entry.
    if (!loadWindow()) return;
    windowactivation::bringForward(window_.get());
    // Asks the owner's state while a place shows.
    if (isShowingPlace() && !isMyMyPlace()) host_.checkUser(myPlace_.value(placekeys::ownerID).toInt());
    if (chatEntryView_) chatEntryView_->setFocus(Qt::OtherFocusReason);
}

bool MyPlaceController::isShowingPlace() const {
    // A place counts as shown only on item 0, with a place dictionary set and a name reported by
    // the base room, so the blank card that enterMyPlace shows before authentication does not
    // count.
    return tabView_ && tabView_->currentIndex() == 0 && !myPlace_.isEmpty() && roomName().has_value();
}

void MyPlaceController::help() {
    // Opens the help page registered under this key.
    CoreORVO::showWebPage(QStringLiteral("MyPlaceTabHelp"));
}

// ---------------------------------------------------------------------------------------------
// The place

void MyPlaceController::setMyPlace(const QVariantMap &myPlace) {
    // An image or audio turned off by its flag is removed, so every later view treats it as
    // absent; a missing flag keeps the data.
    myPlace_ = myPlace;
    if (myPlace_.contains(placekeys::imageEnabled) && !myPlace_.value(placekeys::imageEnabled).toBool())
        myPlace_.remove(placekeys::image);
    if (myPlace_.contains(placekeys::audioEnabled) && !myPlace_.value(placekeys::audioEnabled).toBool())
        myPlace_.remove(placekeys::audio);
}

// False when there is no session or the place has no owner; otherwise the owner's id is compared
// with the session's user id as 64-bit numbers.
bool MyPlaceController::isMyMyPlace() const {
    const LoginSession *session = LoginSession::sharedInstance();
    return session && myPlace_.contains(placekeys::ownerID) &&
           myPlace_.value(placekeys::ownerID).toLongLong() == session->userID();
}

void MyPlaceController::gotoMyPlace(qint64 myPlaceID) {
    // Only requests the place from the service after showing the window; the card is not changed
    // here.
    showWindow();
    host_.retrieve(myPlaceID);
}

void MyPlaceController::stopClip() {
    host_.playClip({});
}

void MyPlaceController::enterMyPlace(const std::optional<QString> &password) {
    // The window is made ready, the previous clip and chat are stopped and left, and the card is
    // blanked before the password step, so nothing from an earlier place remains while the service
    // checks.
    loadWindow();
    stopClip();
    leaveChat();
    setupNoPlace();
    LoginSession *session = LoginSession::sharedInstance();
    // The member's own place is never added to the recent list.
    if (!isMyMyPlace() && session) {
        // A place without a name gets an empty description, which the menu shows as unknown: the
        // stored list keeps only entries that have one.
        const QVariantMap entry{{placekeys::id, myPlace_.value(placekeys::id).toInt()},
                                {placekeys::description, myPlace_.value(placekeys::name).toString()}};
        session->addRecentMyPlace(entry);
        setupRecentMyPlaces();
    }
    // entering_ counts entries; the key chain answers later, and an answer is dropped when another
    // entry began since. For example, entering place A makes it 3, entering B before A's answer
    // makes it 4, and A's answer then sees 3 against 4 and returns.
    const int entering = ++entering_;
    const bool needsPassword = myPlace_.value(placekeys::passwordEnabled).toBool();
    // Authenticates at once when the place needs no password or a non-empty one was given; an
    // empty given password counts as none.
    if (!needsPassword || (password && !password->isEmpty())) {
        askAuthentication(password);
        return;
    }
    // Without a key chain the member is asked directly.
    if (!host_.keyChain) {
        showPasswordSheet();
        return;
    }
    // The account is the place's id as text, the same account acceptPassword saves under.
    const QString account = myPlace_.value(placekeys::id).toString();
    host_.keyChain->genericPasswordForService(kKeyChainService, account, this,
                                              [this, entering](const QString &stored) {
                                                  if (entering != entering_)
                                                      return; // entered elsewhere since
                                                  if (stored.isEmpty())
                                                      showPasswordSheet();
                                                  else
                                                      askAuthentication(stored);
                                              });
}

void MyPlaceController::askAuthentication(const std::optional<QString> &password) {
    // Nothing is sent for a place without an id; the id is read as a 64-bit number.
    if (!myPlace_.contains(placekeys::id)) return;
    host_.authenticate(myPlace_.value(placekeys::id).toLongLong(), password);
}

// The room joined is the owner's user id in decimal, so owner 1234 gives the room "1234"; the card
// is filled before joining.
void MyPlaceController::handleAuthentiationSuccess(const QString &roomToken) {
    setupForMyPlace();
    const QString room = QString::number(myPlace_.value(placekeys::ownerID).toLongLong());
    join(room, roomToken, myPlace_.value(placekeys::name).toString());
    // The member may have minimised the place while the service checked the password.
    windowactivation::bringForward(window_.get());
}

// A refused password, typed or stored, leads straight back to the sheet.
void MyPlaceController::handleAuthentiationFailure() {
    showPasswordSheet();
}

// ---------------------------------------------------------------------------------------------
// The password sheet

void MyPlaceController::showPasswordSheet() {
    // The sheet is built on first use and reused; it is window-modal over the MyPlace window, and
    // each showing clears the field, checks "remember" and focuses the field.
    if (!loadWindow()) return;
    showWindow();
    if (!passwordSheet_) {
        auto *sheet = new QDialog(window_.get());
        sheet->setObjectName(QStringLiteral("passwordSheet"));
        sheet->setWindowTitle(tr("MyPlace Password"));
        sheet->setWindowModality(Qt::WindowModal);
        auto *layout = new QVBoxLayout(sheet);
        layout->addWidget(new PlainLabel(tr("This MyPlace is protected by a password."), sheet));
        passwordField_ = new QLineEdit(sheet);
        passwordField_->setObjectName(QStringLiteral("passwordField"));
        passwordField_->setEchoMode(QLineEdit::Password);
        layout->addWidget(passwordField_);
        savePasswordCheckbox_ = new QCheckBox(tr("Remember this password in my keyring"), sheet);
        savePasswordCheckbox_->setObjectName(QStringLiteral("savePasswordCheckbox"));
        layout->addWidget(savePasswordCheckbox_);
        auto *buttons = new QDialogButtonBox(sheet);
        QPushButton *ok = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
        ok->setObjectName(QStringLiteral("acceptPasswordButton"));
        QPushButton *cancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QStringLiteral("cancelPasswordButton"));
        connect(ok, &QPushButton::clicked, this, [this] { acceptPassword(); });
        connect(cancel, &QPushButton::clicked, this, [this] { cancelPassword(); });
        // Return in the field accepts just like OK.
        connect(passwordField_, &QLineEdit::returnPressed, this, [this] { acceptPassword(); });
        layout->addWidget(buttons);
        passwordSheet_ = sheet;
    }
    passwordField_->clear();
    savePasswordCheckbox_->setChecked(true);
    // open() returns at once; the OK, Cancel and Return handlers carry on from there.
    passwordSheet_->open();
    passwordField_->setFocus(Qt::OtherFocusReason);
}

bool MyPlaceController::isPasswordSheetShown() const {
    // False before the sheet is first built.
    return passwordSheet_ && passwordSheet_->isVisible();
}

// Does nothing before the sheet exists; otherwise the typed text, even empty, is saved to the key
// chain when asked and available and is then sent for authentication.
void MyPlaceController::acceptPassword() {
    if (!passwordSheet_) return;
    const QString password = passwordField_->text();
    passwordSheet_->hide();
    if (savePasswordCheckbox_->isChecked() && host_.keyChain)
        host_.keyChain->setGenericPassword(password, kKeyChainService,
                                           myPlace_.value(placekeys::id).toString());
    askAuthentication(password);
}

void MyPlaceController::cancelPassword() {
    // Only hides the sheet; the blank card set by enterMyPlace stays and no room is joined.
    if (passwordSheet_) passwordSheet_->hide();
}

// ---------------------------------------------------------------------------------------------
// Showing

void MyPlaceController::setupNoPlace() {
    // Does nothing before the window exists; a set place keeps item 0 with a blank card and the
    // placeholder picture, while no place shows item 1.
    if (!tabView_) return;
    placeNameField_->clear();
    linkButton_->setTitleAsLink(QString());
    linkButton_->hide();
    ownerImageView_->setPixmap(QPixmap(QStringLiteral(":/images/80x60placeholder.png")));
    tabView_->setCurrentIndex(myPlace_.isEmpty() ? 1 : 0);
}

void MyPlaceController::showNameAndLink() {
    // An empty link gives an invalid address, so the plain name shows; a valid one shows as a link
    // titled by the name, or by the link text when the name is empty.
    const QString name = myPlace_.value(placekeys::name).toString();
    const QString link = myPlace_.value(placekeys::hyperLink).toString();
    const QUrl address = link.isEmpty() ? QUrl() : linkAddress(link);
    if (address.isValid()) {
        linkButton_->setTitleAsLink(name.isEmpty() ? link : name);
        linkButton_->setUrl(address);
        linkButton_->configAsURLLink();
        linkButton_->show();
        placeNameField_->clear();
        placeNameField_->hide();
    } else {
        linkButton_->hide();
        placeNameField_->setText(name);
        placeNameField_->show();
    }
}

void MyPlaceController::showOwnerPicture() {
    // Missing, disabled or undecodable picture data leaves the current picture in place, which
    // after setupNoPlace is the placeholder.
    const QImage stored = PictureReader::decode(myPlace_.value(placekeys::image).toByteArray(),
                                                PictureReader::still(kOwnerPictureSize, false));
    if (stored.isNull()) return;
    // The decoded picture is converted to 24-bit RGB before imageconversions::flippedColorspace,
    // then scaled to fit the label while keeping its aspect ratio.
    const QImage picture = imageconversions::flippedColorspace(stored.convertToFormat(QImage::Format_RGB888));
    if (picture.isNull()) return;
    ownerImageView_->setPixmap(
        QPixmap::fromImage(picture.scaled(kOwnerPictureSize, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void MyPlaceController::setupForMyPlace() {
    // Fills the whole card for the current place and switches to item 0.
    if (!loadWindow()) return;
    tabView_->setCurrentIndex(0);
    showNameAndLink();
    ownerNameField_->setText(myPlace_.value(placekeys::ownerDisplayName).toString());
    showOwnerPicture();
    const QByteArray audio = myPlace_.value(placekeys::audio).toByteArray();
    // Only whole blocks of kClipBlockBytes are kept: audio two and a half blocks long keeps two,
    // and audio shorter than one block leaves an empty clip, which disables the play button.
    const QByteArray clip = audio.left(audio.size() - audio.size() % kClipBlockBytes);
    playButton_->setEnabled(!clip.isEmpty());
    // The clip plays by itself only in another member's place.
    if (!clip.isEmpty() && !isMyMyPlace()) host_.playClip(clip);
    // In the own place inviting stays enabled; otherwise it is off until a presence answer shows
    // the owner present.
    if (isMyMyPlace()) {
        ownerInviteButton_->setEnabled(true);
    } else {
        ownerInviteButton_->setEnabled(false);
        host_.checkUser(myPlace_.value(placekeys::ownerID).toInt());
    }
}

void MyPlaceController::playAudioClip() {
    // Stops any clip first, so pressing play again restarts from the beginning.
    stopClip();
    const QByteArray audio = myPlace_.value(placekeys::audio).toByteArray();
    const QByteArray clip = audio.left(audio.size() - audio.size() % kClipBlockBytes);
    if (!clip.isEmpty()) host_.playClip(clip);
}

// ---------------------------------------------------------------------------------------------
// The owner

void MyPlaceController::timer() {
    // Runs on every tick of timer_, but asks only while another member's place is shown.
    if (isShowingPlace() && !isMyMyPlace()) host_.checkUser(myPlace_.value(placekeys::ownerID).toInt());
}

void MyPlaceController::updateOnlineStatus(const QVariantMap &presence) {
    // Answers are ignored without a card, without a place, in the own place, or for any user other
    // than the owner.
    if (!ownerInviteButton_ || myPlace_.isEmpty() || isMyMyPlace()) return;
    if (presence.value(presencekeys::userID).toLongLong() != myPlace_.value(placekeys::ownerID).toLongLong())
        return;
    const int state = presence.value(presencekeys::state).toInt();
    // The owner counts as absent when the answer has no state or its state is one of the codes
    // 'b', 'd' and 'g'; any other state enables inviting.
    const bool absent =
        !presence.contains(presencekeys::state) || state == 'b' || state == 'd' || state == 'g';
    ownerInviteButton_->setEnabled(!absent);
}

// The id and name come from the place; address, port, local address and firewall state come from
// the cached presence record when one exists, the firewall flag decided by DTSController from the
// record's state.
MyPlaceController::OwnerAddress MyPlaceController::ownerAddress() const {
    OwnerAddress a;
    a.userID = myPlace_.value(placekeys::ownerID).toInt();
    a.name = myPlace_.value(placekeys::ownerDisplayName).toString();
    if (const auto record = COSCache::sharedInstance().objectForUserID(a.userID)) {
        a.ipAddress = record->value(presencekeys::ipAddress).toString();
        if (record->contains(presencekeys::basePort))
            a.basePort = quint16(record->value(presencekeys::basePort).toUInt());
        a.localIPAddress = record->value(presencekeys::localIPAddress).toString();
        a.isBehindFirewall = record->contains(presencekeys::state) &&
                             DTSController::isFirewallOnlineState(record->value(presencekeys::state).toInt());
    }
    return a;
}

void MyPlaceController::showOwnerProfile() {
    // Each of the three owner actions does nothing for a place without an owner.
    if (!myPlace_.contains(placekeys::ownerID)) return;
    const OwnerAddress a = ownerAddress();
    CoreORVO::showProfileForUser(a.userID, a.name, a.ipAddress, a.basePort, a.localIPAddress,
                                 a.isBehindFirewall, false);
}

void MyPlaceController::sendOwnerQuickMessage() {
    if (!myPlace_.contains(placekeys::ownerID)) return;
    const OwnerAddress a = ownerAddress();
    CoreORVO::sendMessageToUser(a.userID, a.name, a.ipAddress, a.basePort, a.localIPAddress,
                                a.isBehindFirewall, std::nullopt, QString());
}

void MyPlaceController::inviteOwnerToVideoChat() {
    if (!myPlace_.contains(placekeys::ownerID)) return;
    const OwnerAddress a = ownerAddress();
    CoreORVO::inviteUserToVideoChat(a.userID, a.name, a.ipAddress, a.basePort, a.localIPAddress,
                                    a.isBehindFirewall, false);
}

// ---------------------------------------------------------------------------------------------
// The own place and the recent ones

// The own place shows as another member's does, its texts and its owner's name made fit to show.
void MyPlaceController::setOwnerFieldsFromSession() {
    // Without a session the place is left as it is.
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session) return;
    myPlace_.insert(placekeys::ownerID, session->userID());
    myPlace_.insert(placekeys::ownerDisplayName, session->shownDisplayName());
}

void MyPlaceController::gotoMyMyPlace() {
    // Shows the own place from the session and authenticates without a password; without an id the
    // no-place or blank card shows instead. The own place is not added to the recent list.
    stopClip();
    leaveChat();
    const LoginSession *session = LoginSession::sharedInstance();
    setMyPlace(session ? session->shownMyPlace() : QVariantMap());
    setOwnerFieldsFromSession();
    if (myPlace_.contains(placekeys::id))
        askAuthentication(std::nullopt);
    else
        setupNoPlace();
}

void MyPlaceController::updateMyMyPlace() {
    // Refreshes the name, link and picture only while the own place is shown and the window
    // exists; it neither rejoins the room nor replays the clip.
    if (!isMyMyPlace() || !tabView_) return;
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session || !session->myPlace()) return;
    setMyPlace(session->shownMyPlace());
    setOwnerFieldsFromSession();
    showNameAndLink();
    showOwnerPicture();
}

void MyPlaceController::setupRecentMyPlaces() {
    // The menu is rebuilt whole on each call: index 0 is the disabled title, 1 the "Goto my
    // MyPlace" item, then the separator, then one item per stored place in the session's order;
    // without a session only the fixed items remain.
    if (!recentMenu_) return;
    recentMenu_->clear();
    QAction *title = recentMenu_->addAction(tr("Recent MyPlaces"));
    title->setEnabled(false);
    recentMenu_->addAction(tr("Goto my MyPlace"))->setObjectName(kGotoMyMyPlaceAction);
    recentMenu_->addSeparator();
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session) return;
    for (const QVariant &entry : session->recentMyPlaces()) {
        const QString shown = menuTitle(entry.toMap().value(placekeys::description).toString());
        // An entry with an empty description shows as unknown.
        recentMenu_->addAction(shown.isEmpty() ? tr("UNKNOWN MYPLACE") : shown);
    }
    recentButton_->setText(tr("Recent MyPlaces"));
}

void MyPlaceController::recentMyPlacesAction(int itemIndex) {
    // Index 1 is the fixed "Goto my MyPlace" item.
    if (itemIndex == 1) {
        gotoMyMyPlace();
        return;
    }
    const LoginSession *session = LoginSession::sharedInstance();
    // Other fixed items and a missing session do nothing; a stored place sits at its menu index
    // minus kFixedRecentItems.
    if (itemIndex < kFixedRecentItems || !session) return;
    // The list is read again at click time, so an index past its current end is ignored; otherwise
    // the place at that position is requested.
    const QVariantList recent = session->recentMyPlaces();
    const int at = itemIndex - kFixedRecentItems;
    if (at >= recent.size()) return;
    host_.retrieve(recent.at(at).toMap().value(placekeys::id).toLongLong());
}

void MyPlaceController::reset() {
    // Takes the own place from the session, or none without a session, and shows it blank through
    // resetViews.
    const LoginSession *session = LoginSession::sharedInstance();
    setMyPlace(session ? session->shownMyPlace() : QVariantMap());
    if (session) setOwnerFieldsFromSession();
    resetViews();
}

void MyPlaceController::resetViews() {
    // Preferences and the recent menu come first, then the blank card or no-place notice, then the
    // base room's own reset.
    updatePreferences();
    setupRecentMyPlaces();
    setupNoPlace();
    ChatRoomController::reset();
}

void MyPlaceController::endSession() {
    // The window is only hidden, never destroyed, so a later session reuses it; before it exists
    // there is nothing to do.
    if (!window_) return;
    stopClip();
    leaveChat();
    if (passwordSheet_) passwordSheet_->hide();
    window_->hide();
}

void MyPlaceController::updatePreferences() {
    // The base room's preferences first; row height and font size then come from the logged-in
    // member's defaults, and a height of zero or less leaves the rows as they are.
    ChatRoomController::updatePreferences();
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session || session->userName().isEmpty() || !tableView_) return;
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const double height = defaults.doubleForKey(session->userDefaultsKey(userkeys::listViewRowHeight));
    if (height > 0) tableView_->verticalHeader()->setDefaultSectionSize(int(height));
    if (auto *source = qobject_cast<MyPlaceDataSource *>(dataSource()))
        source->setFontSize(defaults.doubleForKey(session->userDefaultsKey(userkeys::listViewFontSize)));
    refreshTable();
}

void MyPlaceController::adjustEmoticonWindowPlacement() {
    // Puts the picker 200 pixels right of the window's left edge with its bottom on the window's
    // bottom: a frame from y 100 to 659 and a 200-pixel picker give y 460.
    const EmoticonWindowController *picker = EmoticonWindowController::sharedInstance();
    QWidget *pickerWindow = picker ? picker->window() : nullptr;
    if (!pickerWindow || !window_) return;
    const QRect frame = window_->frameGeometry();
    pickerWindow->move(frame.left() + 200, frame.bottom() + 1 - pickerWindow->frameGeometry().height());
}

bool MyPlaceController::eventFilter(QObject *watched, QEvent *event) {
    // Events for other objects go to the base room.
    if (watched != window_.get()) return ChatRoomController::eventFilter(watched, event);
    // Closing is refused and the event marked handled, so the window stays while the session
    // lasts.
    if (event->type() == QEvent::Close) {
        // The room stays; only the session's end takes its window away.
        event->ignore();
        return true;
    }
    // The picker follows a resize only while it is open for this window's emoticon button;
    // returning false lets the event carry on normally.
    if (event->type() == QEvent::Resize) {
        const EmoticonWindowController *picker = EmoticonWindowController::sharedInstance();
        const QWidget *pickerWindow = picker ? picker->window() : nullptr;
        if (pickerWindow && picker->parentButton() == emoticonButton_ && pickerWindow->isVisible())
            adjustEmoticonWindowPlacement();
    }
    return false;
}

void MyPlaceController::insertEmoticon(const QString &text) {
    const EmoticonWindowController *picker = EmoticonWindowController::sharedInstance();
    // The picker and its notification are shared, so text is inserted only when the picker was
    // opened from this window's emoticon button.
    if (!picker || !emoticonButton_ || !chatEntryView_ || picker->parentButton() != emoticonButton_) return;
    chatEntryView_->insert(text);
}

namespace {
// Window actions answered by this controller next to the base room's.
const QString kPlayAudioClip = QStringLiteral("playAudioClip:");
const QString kHelp = QStringLiteral("help:");
// Answered here, and never enabled: the window stays while the session lasts.
const QString kPerformClose = QLatin1String(ActionRouter::kPerformClose);
} // namespace

bool MyPlaceController::respondsToAction(const QString &action) const {
    // This controller's own actions are checked first, then the base room's.
    return action == kGotoMyMyPlaceAction || action == kPlayAudioClip || action == kHelp ||
           action == kPerformClose || ChatRoomController::respondsToAction(action);
}

void MyPlaceController::performAction(const QString &action, QObject *sender) {
    // Closing is accepted and then dropped, matching the refused Close event.
    if (action == kPerformClose)
        return;
    else if (action == kGotoMyMyPlaceAction)
        gotoMyMyPlace();
    else if (action == kPlayAudioClip)
        playAudioClip();
    else if (action == kHelp)
        help();
    else
        ChatRoomController::performAction(action, sender);
}

bool MyPlaceController::validateMenuItem(const QAction &item) {
    // The const overload validates a temporary copy that has the item's text and object name;
    // anything the validator changes on the copy is lost.
    QAction copy(item.text(), nullptr);
    copy.setObjectName(item.objectName());
    return validateMenuItem(copy);
}

bool MyPlaceController::validateMenuItem(QAction &item) {
    // Member actions whose state the base room decides; every other item is enabled except closing
    // the window.
    static const QStringList baseDecides{QStringLiteral("showFullProfile:"),
                                         QStringLiteral("sendQuickMessage:"),
                                         QStringLiteral("sendVideoChatInvitation:"),
                                         QStringLiteral("sendMyPlaceInvitation:"),
                                         QStringLiteral("kickOut:"),
                                         QStringLiteral("refuseUser:"),
                                         QStringLiteral("sendPrivateMessage:")};
    if (baseDecides.contains(item.objectName())) return ChatRoomController::validateMenuItem(item);
    return item.objectName() != kPerformClose;
}
