/*
 * A chat room in a window of its own. The window is built once from its form, and the controller
 * keeps the form's widgets and wires the room-name field, the join/leave button, the emoticon
 * button, the splitter and the participant table's menu. Joining asks the web service for
 * directory chat access, but only while the login session is running, and the base room does the
 * rest. Emoticons from the shared picker go into the entry field only when the picker was opened
 * from this window's button.
 */
#include "community/windows/ChatRoomWindowController.h"

#include "application/AppController.h"
#include "platform/NotificationCenter.h"
#include "platform/windows/ActionRouter.h"
#include "platform/windows/InterfaceForm.h"
#include "platform/windows/WindowActivation.h"
#include "session/LoginSession.h"
#include "ui/ContentView.h"
#include "ui/DWKTableView.h"
#include "ui/EmoticonWindowController.h"
#include "ui/SortingTableDelegate.h"
#include "ui/UINotifications.h"
#include "ui/URLTextView.h"
#include "ui_ChatRoomWindow.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTextCursor>

namespace {

// Height bounds of the splitter's second pane (the entry pane), applied in loadWindow.
constexpr int kEntryMinimum = 20;
constexpr int kEntryMaximum = 48;

} // namespace

ChatRoomWindowController::ChatRoomWindowController() = default;

// Clears this controller as the table's delegate and as the window's delegate, so neither holds a
// pointer to a destroyed controller.
ChatRoomWindowController::~ChatRoomWindowController() {
    if (auto *table = qobject_cast<DWKTableView *>(tableView_.data())) table->setDelegate(nullptr);
    if (window_) ActionRouter::setWindowDelegate(window_.get(), nullptr);
}

// Builds the window on the first call only; later calls return true and change nothing.
// awakeFromNib and reset run only after every widget pointer has been taken from the form, and the
// join button is enabled last.
bool ChatRoomWindowController::loadWindow() {
    if (window_) return true;
    window_ = std::make_unique<QWidget>();
    Ui::ChatRoomWindow form;
    InterfaceForm::setUp(form, window_.get());
    window_->setObjectName(kInterfaceName);
    roomNameField_ = form.roomNameField;
    tableView_ = form.tableView;
    chatTextView_ = form.chatTextView;
    chatEntryView_ = form.chatEntryView;
    imageView_ = form.imageView;
    userNameView_ = form.userNameView;
    userNameTextField_ = form.userNameTextField;
    joinLeaveButton_ = form.joinLeaveButton;
    statusTextField_ = form.statusTextField;
    userCountTextField_ = form.userCountTextField;
    emoticonButton_ = form.emoticonButton;
    splitView_ = form.splitView;
    if (tableView_)
        tableView_->setProperty(SortingTableDelegate::kAutosaveNameProperty, QStringLiteral("Chat Room"));
    // Actions routed to this window, such as the participant menu's, reach this controller.
    ActionRouter::setWindowDelegate(window_.get(), this);
    if (const AppController *app = AppController::sharedInstance()) app->installMenuBar(window_.get());
    buildParticipantMenu();
    // Return in the room's name joins it, as the button does while out of a room.
    if (roomNameField_)
        connect(roomNameField_, &QLineEdit::returnPressed, this, [this] {
            const QAbstractButton *button = joinLeaveButton_;
            if (!roomName() && button && button->isEnabled()) joinChat();
        });
    if (joinLeaveButton_)
        connect(joinLeaveButton_, &QAbstractButton::clicked, this, [this] { joinLeaveToggle(); });
    if (emoticonButton_)
        connect(emoticonButton_, &QAbstractButton::clicked, this, [this] { showEmoticonWindow(); });
    // Applied only when the splitter has exactly two panes; pane 1 is taken to be the entry.
    if (splitView_ && splitView_->count() == 2) {
        // The entry pane stays 20 to 48 points high; the transcript takes every change of the height.
        splitView_->widget(1)->setMinimumHeight(kEntryMinimum);
        splitView_->widget(1)->setMaximumHeight(kEntryMaximum);
        splitView_->setStretchFactor(0, 1);
        splitView_->setStretchFactor(1, 0);
    }
    // Every loaded room window observes this notification, so insertEmoticon decides whether the
    // text is meant for it.
    NotificationCenter::defaultCenter().addObserver(
        this, QString::fromLatin1(kInsertEmoticon), nullptr, [this](const Notification &n) {
            insertEmoticon(n.userInfo.value(QStringLiteral("text")).toString());
        });
    awakeFromNib();
    reset();
    if (joinLeaveButton_) joinLeaveButton_->setEnabled(true);
    return true;
}

// The participants' menu: the actions on the selected member, validated and sent in this window.
void ChatRoomWindowController::buildParticipantMenu() {
    auto *table = qobject_cast<DWKTableView *>(tableView_.data());
    // Without a DWKTableView no menu is built and the table gets no delegate.
    if (!table) return;
    participantMenu_ = new QMenu(window_.get());
    participantMenu_->setObjectName(QStringLiteral("participantMenu"));
    // An entry with no action stands for a separator.
    const struct {
        QString title;
        const char *action;
    } items[] = {
        {tr("&View Profile"), "showFullProfile:"},
        {tr("Send &Quick Message"), "sendQuickMessage:"},
        {tr("&Invite to VideoChat"), "sendVideoChatInvitation:"},
        {QString(), nullptr},
        {tr("Send &Private Message"), "sendPrivateMessage:"},
        {tr("View Account In&fo"), "viewAccountInfo:"},
        {QString(), nullptr},
        {tr("&Refuse"), "refuseUser:"},
        {tr("&Kick Out"), "kickOut:"},
    };
    for (const auto &item : items) {
        if (!item.action) {
            participantMenu_->addSeparator();
            continue;
        }
        QAction *action = participantMenu_->addAction(item.title);
        // The action's object name is its action string, which both triggering and validation hand
        // to the router for this window.
        action->setObjectName(QLatin1String(item.action));
        connect(action, &QAction::triggered, this, [this, action] {
            ActionRouter::sharedRouter().sendAction(action->objectName(), action, window_.get());
        });
    }
    // Each item is validated just before the menu opens, so its enabled state follows the current
    // selection.
    connect(participantMenu_, &QMenu::aboutToShow, this, [this] {
        for (QAction *action : participantMenu_->actions())
            if (!action->isSeparator()) ActionRouter::sharedRouter().validate(action, window_.get());
    });
    table->setDelegate(this);
}

// The same menu serves every column and row.
QMenu *ChatRoomWindowController::contextMenuForTableColumn(DWKTableView *, int, int) {
    return participantMenu_;
}

void ChatRoomWindowController::showChatRoom() {
    if (!loadWindow()) return;
    windowactivation::bringForward(window_.get());
}

// Does nothing when the window was never loaded.
void ChatRoomWindowController::endSession() {
    if (!window_) return;
    leaveChat();
    reset();
    if (joinLeaveButton_) joinLeaveButton_->setEnabled(true);
    window_->hide();
}

// Not joined also covers a room dropped by a lost connection: leaveRoom forgets its name, token
// and members before the new join.
void ChatRoomWindowController::joinLeaveToggle() {
    if (isJoined()) {
        leaveChat();
        return;
    }
    // A room that a lost connection left behind is asked for afresh.
    leaveRoom();
    joinChat();
}

// Used when the chat server refuses the token: access is asked again only while the session is
// running, and requestAccessAgain repeats joinChat with the field's current text.
bool ChatRoomWindowController::canRequestAccessAgain() const {
    const LoginSession *session = LoginSession::sharedInstance();
    return session && session->loginState() == LoginSession::Running;
}

void ChatRoomWindowController::requestAccessAgain() {
    joinChat();
}

void ChatRoomWindowController::joinChat() {
    const LoginSession *session = LoginSession::sharedInstance();
    // For example, a field holding only spaces trims to empty, and the member joins "Lobby".
    if (!session || session->loginState() != LoginSession::Running) return;
    QString room = roomNameField_ ? roomNameField_->text().trimmed() : QString();
    if (room.isEmpty()) room = tr("Lobby");
    if (joinLeaveButton_) joinLeaveButton_->setEnabled(false);
    // The member's home directory server names the service's chat servers, when the login gave one.
    const QVariantMap home = session->homeDirectory().value_or(QVariantMap());
    requestDirectoryChatAccess(home.value(QStringLiteral("ip_address")).toString(),
                               home.value(QStringLiteral("port")).toInt(), room, std::nullopt);
}

void ChatRoomWindowController::showEmoticonWindow() {
    EmoticonWindowController *picker = EmoticonWindowController::create();
    QWidget *pickerWindow = picker->window();
    QAbstractButton *button = emoticonButton_;
    if (!pickerWindow || !window_ || !button) return;
    // Above the button, its right edge at the button's.
    const QPoint corner = button->mapToGlobal(QPoint(button->width(), 0));
    pickerWindow->move(corner.x() - pickerWindow->width(), corner.y() - pickerWindow->height());
    picker->showOverWindow(window_.get(), button);
}

void ChatRoomWindowController::insertEmoticon(const QString &text) {
    const EmoticonWindowController *picker = EmoticonWindowController::sharedInstance();
    QAbstractButton *button = emoticonButton_;
    QLineEdit *entry = chatEntryView_;
    // The picker is shared, so text is inserted only when its parent button is this window's; it
    // goes in at the entry's cursor.
    if (!picker || !button || !entry || picker->parentButton() != button) return;
    entry->insert(text);
}
