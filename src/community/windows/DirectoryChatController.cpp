/*
 * The directory's text chat, built on ChatRoomController with a DirectoryChatDataSource. Its
 * overlay (title, status, transcript, entry, emoticon button, participant picture and table) is
 * built into the chat pane from Collaborators, and its Join Chat button and access notice go into
 * the tab view. Joining asks for access on the QBSController's current server with the stored
 * interest. processJoinLeaveChange() then opens or closes the pane through the showHideTextChat
 * hook, and the overlay fades in on a timer. Event filters on the tab view, chat pane and
 * transcript keep the overlay, the emoticon picker and the transcript's last line in place.
 */
#include "community/windows/DirectoryChatController.h"

#include "community/windows/DirectoryChatDataSource.h"
#include "community/windows/MemberMenus.h"
#include "community/windows/MiniProfileController.h"
#include "community/windows/OverlayPlacement.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/DTSController.h"
#include "protocols/QBSController.h"
#include "session/LoginSession.h"
#include "ui/ClickAction.h"
#include "ui/ContentView.h"
#include "ui/DWKTableView.h"
#include "ui/ElidingLabel.h"
#include "ui/EmoticonWindowController.h"
#include "ui/ImageAndTextCell.h"
#include "ui/PlainLabel.h"
#include "ui/SystemFonts.h"
#include "ui/UINotifications.h"
#include "ui/URLTextView.h"
#include "ui/WrappingLabel.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace keys = chatparticipantkeys;

namespace {

// Row-height preference key, per login name as %1.
const QString kRowHeightKey = QStringLiteral("listViewRowHeight %1");
constexpr int kPeopleColumnWidth = 180;

// Empty when there is no session, in which case updatePreferences() applies no row height.
QString loginName() {
    const LoginSession *session = LoginSession::sharedInstance();
    return session ? session->userName() : QString();
}

} // namespace

// The controller most recently constructed, while it lives; null after it is destroyed.
DirectoryChatController *DirectoryChatController::sharedInstance() {
    return s_instance;
}

DirectoryChatController::DirectoryChatController(Collaborators collaborators, QObject *parent)
    : ChatRoomController(
          [](QList<Record> &participants) { return std::make_unique<DirectoryChatDataSource>(participants); },
          parent)
    , c_(std::move(collaborators)) {
    // Both hooks are later called without a check, in performNotification() and
    // processJoinLeaveChange(), so the program stops here when either is missing.
    if (!c_.showHideTextChat || !c_.flagTab) qFatal("DirectoryChatController needs its pane's hooks");
    s_instance = this;
    // The factory passed to the base makes a DirectoryChatDataSource, so this cast matches the
    // object's type.
    directoryDataSource_ = static_cast<DirectoryChatDataSource *>(dataSource());
    menus_ = new MemberMenus(
        MemberMenus::Items::ChatRoom, [this] { return window(); }, this);
    directoryDataSource_->setContextMenu(menus_->contextMenu());
    directoryDataSource_->setAdminContextMenu(menus_->adminContextMenu());
    // Each tick raises the overlay's opacity by one step until it is opaque.
    fadeTimer_ = new QTimer(this);
    fadeTimer_->setInterval(kFadeStepMs);
    connect(fadeTimer_, &QTimer::timeout, this, [this] { fadeInTimer(); });
    // The views must exist before the connects and filters below, which use their pointers;
    // reset() comes last so the room starts with the overlay hidden and no notice or interest.
    buildOverlay();
    awakeFromNib();
    setupSpellChecking();
    connect(joinLeaveButton_.data(), &QAbstractButton::clicked, this, [this] { joinLeaveToggle(); });
    connect(emoticonButton_.data(), &QAbstractButton::clicked, this, [this] { showEmoticonWindow(); });
    // Double-clicking a participant writes to him; a click on the one already selected opens his card
    // again, as choosing him did.
    connect(tableView_.data(), &QTableView::doubleClicked, this, [this] { sendQuickMessage(); });
    ClickAction::install(*tableView_, [this] { tableSelection(); });
    // The tab view and chat pane are watched for resizes and moves, the transcript for resizes.
    c_.tabView.installEventFilter(this);
    c_.chatPane.installEventFilter(this);
    chatTextView_->installEventFilter(this);
    // The picker's notice goes to every observer; insertEmoticon() keeps only those for this
    // room's button.
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(kInsertEmoticon), nullptr, [this](const Notification &n) {
            insertEmoticon(n.userInfo.value(QStringLiteral("text")).toString());
        });
    reset();
}

// The shared pointer is cleared only if it still points here. The table's delegate is unset so the
// table keeps no pointer to this controller.
DirectoryChatController::~DirectoryChatController() {
    if (s_instance == this) s_instance = nullptr;
    if (DWKTableView *table = tableView_.data()) table->setDelegate(nullptr);
    // The overlay and the button live in the tab's view, which may outlive this room.
    delete overlay_.data();
    delete joinLeaveButton_.data();
    delete accessTextField_.data();
}

// ---------------------------------------------------------------------------------------------
// Views

void DirectoryChatController::buildOverlay() {
    // A child of the chat pane, so that the pane is drawn under it while it fades in.
    auto *overlay = new QWidget(&c_.chatPane);
    overlay->setObjectName(QStringLiteral("directoryChatOverlay"));
    overlay->setAutoFillBackground(true);
    overlay->hide();
    overlay_ = overlay;

    // The left column holds the heading, transcript and entry row, and the right one the picture
    // and participant table. All widgets are stored into the members at the end, once built.
    auto *row = new QHBoxLayout(overlay);
    row->setContentsMargins(0, 2, 0, 0);
    auto *talk = new QVBoxLayout;
    auto *heading = new QHBoxLayout;
    auto *title = new PlainLabel(tr("Directory Chat"), overlay);
    title->setObjectName(QStringLiteral("directoryChatTitle"));
    title->setFont(systemfonts::boldSystemFont(systemfonts::smallSystemFontSize()));
    // A long server name wraps the status under itself, inside a long word too, rather than widening the
    // window.
    auto *status = new WrappingLabel(overlay);
    status->setObjectName(QStringLiteral("directoryChatStatus"));
    status->setMostLines(2);
    status->setFont(systemfonts::smallSystemFont());
    heading->addWidget(title, 0, Qt::AlignTop);
    heading->addWidget(status, 1);
    talk->addLayout(heading);
    auto *transcript = new URLTextView(overlay);
    transcript->setObjectName(QStringLiteral("directoryChatTranscript"));
    talk->addWidget(transcript, 1);
    auto *entryRow = new QHBoxLayout;
    auto *entry = new QLineEdit(overlay);
    entry->setObjectName(QStringLiteral("directoryChatEntry"));
    auto *emoticons = new QToolButton(overlay);
    emoticons->setObjectName(QStringLiteral("directoryChatEmoticonButton"));
    emoticons->setText(QStringLiteral(":)"));
    emoticons->setToolTip(tr("Emoticons"));
    entryRow->addWidget(entry, 1);
    entryRow->addWidget(emoticons);
    talk->addLayout(entryRow);
    row->addLayout(talk, 1);

    auto *peopleColumn = new QWidget(overlay);
    auto *people = new QVBoxLayout(peopleColumn);
    people->setContentsMargins(0, 0, 0, 0);
    people->addWidget(buildPicturePane(peopleColumn), 0, Qt::AlignHCenter);
    // One whole row is chosen at a time and nothing is edited. This controller is the table's
    // delegate, which asks it for each row's context menu.
    auto *table = new DWKTableView(peopleColumn);
    table->setObjectName(QStringLiteral("directoryChatTable"));
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setItemDelegate(new ImageAndTextCell(table));
    table->setDelegate(this);
    people->addWidget(table, 1);
    auto *count = new PlainLabel(peopleColumn);
    count->setObjectName(QStringLiteral("directoryChatUserCount"));
    count->setFont(systemfonts::smallSystemFont());
    people->addWidget(count);
    // The people column keeps a fixed width; the talk column takes what is left.
    peopleColumn->setFixedWidth(kPeopleColumnWidth);
    row->addWidget(peopleColumn);

    // In the tab's own row, placed by the pane.
    auto *button = new QPushButton(tr("Join Chat"), &c_.tabView);
    button->setObjectName(QStringLiteral("joinChatButton"));
    button->setFont(systemfonts::smallSystemFont());
    // A long notice wraps rather than widening the window.
    auto *access = new WrappingLabel(&c_.tabView);
    access->setObjectName(QStringLiteral("directoryChatAccess"));
    access->setMostLines(3);
    access->setFont(systemfonts::smallSystemFont());

    // The accessors return these pointers, null once a widget is destroyed.
    titleTextField_ = title;
    statusTextField_ = status;
    chatTextView_ = transcript;
    chatEntryView_ = entry;
    emoticonButton_ = emoticons;
    tableView_ = table;
    userCountTextField_ = count;
    joinLeaveButton_ = button;
    accessTextField_ = access;
}

// An 80×60 picture scaled to fit, over an 80×18 strip with the member's name cut to fit.
QWidget *DirectoryChatController::buildPicturePane(QWidget *parent) {
    auto *pane = new QWidget(parent);
    auto *column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *image = new PlainLabel(pane);
    image->setObjectName(QStringLiteral("directoryChatPicture"));
    image->setFixedSize(80, 60);
    image->setScaledContents(true);
    column->addWidget(image);
    auto *strip = new ContentView(pane);
    strip->setFixedSize(80, 18);
    auto *nameRow = new QHBoxLayout(strip);
    nameRow->setContentsMargins(2, 0, 2, 0);
    auto *name = new ElidingLabel(strip);
    name->setObjectName(QStringLiteral("directoryChatUserName"));
    name->setFont(systemfonts::smallSystemFont());
    nameRow->addWidget(name);
    column->addWidget(strip);
    imageView_ = image;
    userNameView_ = strip;
    userNameTextField_ = name;
    return pane;
}

// The top-level window of the tab view, used as the parent for the menus and the emoticon picker.
QWidget *DirectoryChatController::window() const {
    return c_.tabView.window();
}

QTableView *DirectoryChatController::tableView() const {
    return tableView_;
}
QTextEdit *DirectoryChatController::chatTextView() const {
    return chatTextView_;
}
QLineEdit *DirectoryChatController::chatEntryView() const {
    return chatEntryView_;
}
QLabel *DirectoryChatController::imageView() const {
    return imageView_;
}
ContentView *DirectoryChatController::userNameView() const {
    return userNameView_;
}
QLabel *DirectoryChatController::userNameTextField() const {
    return userNameTextField_;
}
QAbstractButton *DirectoryChatController::joinLeaveButton() const {
    return joinLeaveButton_;
}
QLabel *DirectoryChatController::statusTextField() const {
    return statusTextField_;
}
QLabel *DirectoryChatController::userCountTextField() const {
    return userCountTextField_;
}
QLabel *DirectoryChatController::titleTextField() const {
    return titleTextField_;
}
QLabel *DirectoryChatController::accessTextField() const {
    return accessTextField_;
}
QAbstractButton *DirectoryChatController::emoticonButton() const {
    return emoticonButton_;
}

// ---------------------------------------------------------------------------------------------
// Session, preferences, notices

void DirectoryChatController::reset() {
    // The base resets first; then the overlay is hidden without a fade and the notice and interest
    // are cleared, so the next join asks with no interest until setInterest() runs.
    ChatRoomController::reset();
    deactivateChat();
    if (QLabel *access = accessTextField_.data()) access->clear();
    interest_.reset();
}

void DirectoryChatController::updatePreferences() {
    ChatRoomController::updatePreferences();
    const QString name = loginName();
    DWKTableView *table = tableView_.data();
    if (name.isEmpty() || !table) return;
    // A stored height of 0 or none leaves the table's own row height; the model is reloaded either
    // way.
    const double rowHeight = UserDefaults::standardUserDefaults().doubleForKey(kRowHeightKey.arg(name));
    if (rowHeight > 0) table->verticalHeader()->setDefaultSectionSize(int(rowHeight));
    directoryDataSource_->reloadModel();
}

void DirectoryChatController::processAdminMessage(const QString &text, int type) {
    ChatRoomController::processAdminMessage(text, type);
    // Out of sight, the line (a request under way, a denial) shows beside the button too.
    QLabel *access = accessTextField_.data();
    // Only while the overlay is hidden; activateChat() clears the notice when it shows.
    if (access && !isOverlayShown()) access->setText(text.trimmed());
}

void DirectoryChatController::performNotification() {
    // Flags the Community tab through the pane's hook.
    c_.flagTab();
}

// ---------------------------------------------------------------------------------------------
// Joining and leaving

void DirectoryChatController::joinLeaveToggle() {
    // When joined, the button leaves. Otherwise any room the base still holds is left before
    // access is asked for.
    if (isJoined()) {
        leaveChat();
        return;
    }
    leaveRoom();
    joinChat();
}

bool DirectoryChatController::canRequestAccessAgain() const {
    const QBSController *qbs = QBSController::sharedInstance();
    // Asking again needs a current directory server, as joinChat() does.
    return qbs && qbs->currentServer();
}

void DirectoryChatController::requestAccessAgain() {
    joinChat();
}

void DirectoryChatController::joinChat() {
    const QBSController *qbs = QBSController::sharedInstance();
    // Without a current server nothing is asked and the button keeps its state. Otherwise it stays
    // off until the answer.
    if (!qbs || !qbs->currentServer()) return;
    const QVariantMap &server = *qbs->currentServer();
    if (QAbstractButton *button = joinLeaveButton_.data()) button->setEnabled(false);
    // The port text is trimmed before conversion, so " 7000 " gives 7000; text that is not a
    // number converts to 0.
    requestDirectoryChatAccess(server.value(QStringLiteral("ip_address")).toString(),
                               server.value(QStringLiteral("port")).toString().trimmed().toLongLong(),
                               server.value(QStringLiteral("description")).toString(), interest_);
}

// While the room's leaving is unanswered the button stays off: it still reads Leave, and the answer
// turns it back into Join Chat.
void DirectoryChatController::setIsChatAvailable(bool available) {
    // Example: available true while leaving still leaves the button off.
    if (QAbstractButton *button = joinLeaveButton_.data()) button->setEnabled(available && !isLeaving());
}

void DirectoryChatController::setInterest(const std::optional<QString> &interest) {
    interest_ = interest;
}

void DirectoryChatController::processJoinLeaveChange() {
    // A room name means joined. The overlay fades in only when the hook reports that the pane was
    // actually shown just now, not when it already was.
    if (roomName()) {
        if (c_.showHideTextChat(true, false)) activateChat();
        return;
    }
    deactivateChat();
    c_.showHideTextChat(false, false);
    clear();
}

// ---------------------------------------------------------------------------------------------
// The overlay

bool DirectoryChatController::isOverlayShown() const {
    // Reads the overlay's own hidden flag, not whether its ancestors are visible.
    const QWidget *overlay = overlay_.data();
    return overlay && !overlay->isHidden();
}

bool DirectoryChatController::isFading() const {
    return fadeTimer_->isActive();
}

void DirectoryChatController::activateChat() {
    QWidget *overlay = overlay_.data();
    // Places the overlay before showing it, so the fade starts where the overlay belongs.
    if (!overlay || isOverlayShown()) return; // a second show starts no second fade
    adjustOverlayPlacement();
    // The effect lives for the fade only: an opaque overlay draws directly.
    auto *fade = new QGraphicsOpacityEffect(overlay);
    fade->setOpacity(0.0);
    overlay->setGraphicsEffect(fade);
    // Views that fill their own background would blend with nothing under them while the overlay is
    // translucent, and show dark: they draw on the overlay's background until the fade ends.
    for (QWidget *child : overlay->findChildren<QWidget *>()) {
        if (!child->autoFillBackground()) continue;
        child->setAutoFillBackground(false);
        refillAfterFade_.append(child);
    }
    // The property marks the overlay as fading until endFade() sets it back.
    overlay->setProperty(kFadingProperty, true);
    overlay->show();
    overlay->raise();
    if (QLabel *access = accessTextField_.data()) access->clear();
    fadeTimer_->start();
    // Focus goes to the entry; updatePreferences() then applies the stored row height to the
    // table.
    if (QLineEdit *entry = chatEntryView_.data()) entry->setFocus(Qt::OtherFocusReason);
    updatePreferences();
}

void DirectoryChatController::fadeInTimer() {
    QWidget *overlay = overlay_.data();
    // With no overlay or no opacity effect the timer stops and the fade is over.
    auto *fade = overlay ? qobject_cast<QGraphicsOpacityEffect *>(overlay->graphicsEffect()) : nullptr;
    if (!fade) {
        fadeTimer_->stop();
        return;
    }
    // Opacity is capped at 1; the tick that reaches it ends the fade instead of setting it.
    const qreal opacity = std::min<qreal>(1.0, fade->opacity() + kFadeStep);
    if (opacity < 1.0) {
        fade->setOpacity(opacity);
        return;
    }
    endFade(*overlay);
}

// Setting no effect removes the opacity effect, and Qt deletes it. Children that had their own
// background get it back if they still exist.
void DirectoryChatController::endFade(QWidget &overlay) {
    fadeTimer_->stop();
    overlay.setGraphicsEffect(nullptr);
    for (const QPointer<QWidget> &child : std::as_const(refillAfterFade_))
        if (child) child->setAutoFillBackground(true);
    refillAfterFade_.clear();
    overlay.setProperty(kFadingProperty, false);
}

void DirectoryChatController::deactivateChat() {
    QWidget *overlay = overlay_.data();
    // A hidden overlay is left alone; a shown one ends any fade before it is hidden.
    if (!overlay || overlay->isHidden()) return;
    endFade(*overlay);
    overlay->hide();
}

void DirectoryChatController::adjustOverlayPlacement() {
    QWidget *overlay = overlay_.data();
    if (!overlay) return;
    QWidget &frame = c_.tabView;
    // The chat pane's rectangle in tab view coordinates. The overlay is resized to the pane, and
    // its place is worked out in the tab view and mapped back into the pane, its parent.
    const QRect pane(c_.chatPane.mapTo(&frame, QPoint(0, 0)), c_.chatPane.size());
    const int containerHeight = c_.directoryContainerView.height();
    // The overlay covers the chat pane: its right edge that far inside the tab's, its top that far below
    // the member area's height.
    overlay->resize(pane.size());
    // Example: a tab 800 wide with the pane at x 10 and 780 wide gives a right inset of 10; the
    // pane at y 300 under a 250-high container gives an offset of 50.
    const QPoint inFrame = overlayplacement::chatOverlayTopLeft(
        frame.size(), overlay->size(), containerHeight, frame.width() - pane.x() - pane.width(),
        pane.y() - containerHeight);
    overlay->move(c_.chatPane.mapFrom(&frame, inFrame));
    overlay->update();
}

bool DirectoryChatController::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    // A transcript that changed its size keeps showing its last line. The type is asked first: the
    // transcript's own destruction sends events here while it is no longer a text view.
    if (type == QEvent::Resize) {
        QTextEdit *transcript = chatTextView_.data();
        if (transcript && watched == transcript)
            if (QScrollBar *bar = transcript->verticalScrollBar()) bar->setValue(bar->maximum());
    }
    // On a resize or move of the tab or the pane, the overlay is placed again if shown, and the
    // picker if it is open for this room's button.
    if ((watched == &c_.tabView || watched == &c_.chatPane) &&
        (type == QEvent::Resize || type == QEvent::Move)) {
        if (isOverlayShown()) adjustOverlayPlacement();
        const EmoticonWindowController *picker = EmoticonWindowController::sharedInstance();
        const QWidget *pickerWindow = picker ? picker->window() : nullptr;
        if (pickerWindow && pickerWindow->isVisible() && picker->parentButton() == emoticonButton_.data())
            adjustEmoticonWindowPlacement();
    }
    // Every event still goes on to the base's filter.
    return ChatRoomController::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------------
// Participants

void DirectoryChatController::tableSelection() {
    // The mini profile is set up before the base handles the click.
    tableViewSelectionDidChange();
    ChatRoomController::tableSelection();
}

void DirectoryChatController::tableViewSelectionDidChange() {
    // None unless the participants are what the member chose last in the window.
    const Record record = selectedParticipant();
    // Nothing changes on the card when no participant is chosen or the record lacks an ID or a
    // name.
    if (!record || !record->contains(keys::userID) || !record->contains(keys::name)) return;
    // Counts as firewall-online only when the record has a user state that DTSController reads as
    // such.
    const bool firewall = record->contains(keys::userState) &&
                          DTSController::isFirewallOnlineState(record->value(keys::userState).toInt());
    c_.miniProfile.setupForUser(record->value(keys::userID).toInt(), record->value(keys::name).toString(),
                                record->value(keys::realIPAddress).toString(),
                                quint16(record->value(keys::basePort).toUInt()),
                                record->value(keys::localIPAddress).toString(), firewall, false);
}

// The row's menu comes from the data source; the view and column are not used.
QMenu *DirectoryChatController::contextMenuForTableColumn(DWKTableView *, int, int row) {
    return directoryDataSource_->contextMenuForRow(row);
}

// ---------------------------------------------------------------------------------------------
// Emoticons

void DirectoryChatController::showEmoticonWindow() {
    EmoticonWindowController *picker = EmoticonWindowController::create();
    QToolButton *button = emoticonButton_.data();
    // Nothing is shown when the picker has no window or the button is gone.
    if (!picker->window() || !button) return;
    picker->showOverWindow(window(), button);
    adjustEmoticonWindowPlacement();
}

void DirectoryChatController::adjustEmoticonWindowPlacement() {
    const EmoticonWindowController *picker = EmoticonWindowController::sharedInstance();
    QWidget *pickerWindow = picker ? picker->window() : nullptr;
    QWidget *main = window();
    if (!pickerWindow || !main) return;
    // 350 right of the window's lower left corner, resting on its lower edge.
    const QRect frame = main->frameGeometry();
    const QPoint inFrame =
        overlayplacement::topLeftFromBottomLeft(QPoint(350, 0), pickerWindow->height(), frame.height());
    pickerWindow->move(frame.topLeft() + inFrame);
}

void DirectoryChatController::insertEmoticon(const QString &text) {
    const EmoticonWindowController *picker = EmoticonWindowController::sharedInstance();
    QLineEdit *entry = chatEntryView_.data();
    // Text is inserted at the entry's cursor only when the open picker belongs to this room's
    // button.
    if (!picker || !entry || !emoticonButton_ || picker->parentButton() != emoticonButton_.data()) return;
    entry->insert(text);
}
