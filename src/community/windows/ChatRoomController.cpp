/*
 * Runs one chat room's window: it keeps the room's named participants, which the table shows, and
 * a capped list of members the server announced who still wait for their display name. IRC events
 * arrive as notifications once awakeFromNib has run, are matched to the current room by name
 * without regard to case, and move members between the two lists, write status lines and drive the
 * join button and status text. Transcript lines are queued and appended together when no event
 * batch is open, then recoloured for the transcript's background. The picture pane follows the
 * last speaker, asking for a member's picture at most once within a time window, and member
 * commands act on the selected row only while the table has the keyboard.
 */
#include "community/windows/ChatRoomController.h"

#include "application/AlertPresenter.h"
#include "application/AppController.h"
#include "application/CoreORVO.h"
#include "application/MainWindowOpener.h"
#include "community/IRCController.h"
#include "community/IRCEvent.h"
#include "community/windows/ChatParticipantsDataSource.h"
#include "community/windows/ChatTranscript.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/OpenDocumentWriter.h"
#include "platform/PictureReader.h"
#include "platform/UserDefaults.h"
#include "platform/windows/FirstResponder.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/DTSController.h"
#include "protocols/PreferencesWindow.h"
#include "protocols/ProfileNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "ui/ChatEntryValidator.h"
#include "ui/ContentView.h"
#include "ui/DocumentPrinter.h"
#include "ui/Emoticons.h"
#include "ui/LineSpellingHighlighter.h"
#include "ui/LinkHandler.h"
#include "ui/ReadableColors.h"
#include "ui/SaveSheet.h"
#include "ui/SystemFonts.h"
#include "ui/UINotifications.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QScrollBar>
#include <QTableView>
#include <QTextEdit>
#include <QUrl>
#include <QUrlQuery>
#include <utility>

namespace keys = chatparticipantkeys;
namespace ev = irceventkeys;

namespace {

// The picture shown when out of a room, after a reset, and whenever a member's picture is not
// publishable or does not decode.
const QString kPlaceholder = QStringLiteral(":/images/80x60placeholder.png");
// The picture pane's size.
constexpr QSize kPictureSize(80, 60);

// An absent key gives nullopt, so a missing id is told apart from an id of 0; a present value that
// is not a number still reads as 0.
std::optional<qint32> idOf(const QVariantMap &event, const QString &key) {
    if (!event.contains(key)) return std::nullopt;
    return event.value(key).toInt();
}

// Without a login session this is 0, and isOwn then answers true for the id 0.
qint32 ownUserID() {
    const LoginSession *session = LoginSession::sharedInstance();
    return session ? session->userID() : 0;
}

// The own name as it shows: in the own lines, the own row and the name under the picture.
QString ownDisplayName() {
    const LoginSession *session = LoginSession::sharedInstance();
    return session ? session->shownDisplayName() : QString();
}

// What every member command passes on; only the id and the name have to be stored, the other
// fields fall back to empty or 0.
struct MemberArguments {
    qint32 userID = 0;
    QString name;
    QString realIPAddress;
    quint16 basePort = 0;
    QString localIPAddress;
    bool isBehindFirewall = false;
};

// No record, or one still lacking its id or name, gives nullopt and the member command does
// nothing. The firewall flag is set only when a user state is stored and DTSController counts it
// as a firewall online state.
std::optional<MemberArguments> memberArguments(const ChatRoomController::Record &record) {
    if (!record || !record->contains(keys::userID) || !record->contains(keys::name)) return std::nullopt;
    MemberArguments a;
    a.userID = record->value(keys::userID).toInt();
    a.name = record->value(keys::name).toString();
    a.realIPAddress = record->value(keys::realIPAddress).toString();
    a.basePort = quint16(record->value(keys::basePort).toUInt());
    a.localIPAddress = record->value(keys::localIPAddress).toString();
    a.isBehindFirewall = record->contains(keys::userState) &&
                         DTSController::isFirewallOnlineState(record->value(keys::userState).toInt());
    return a;
}

} // namespace

// The data source holds a reference to participants_, so each change made here to the list is what
// the table reads and sorts after its next reload.
ChatRoomController::ChatRoomController(QObject *parent)
    : QObject(parent)
    , dataSource_(std::make_unique<ChatParticipantsDataSource>(participants_)) {}

// A derived room may supply a table of more columns; a maker that returns null stops the program,
// as the methods here use dataSource_ without checking it.
ChatRoomController::ChatRoomController(const DataSourceMaker &makeDataSource, QObject *parent)
    : QObject(parent)
    , dataSource_(makeDataSource(participants_)) {
    if (!dataSource_) qFatal("A chat room needs a data source for its participant table");
}

// Read by ChatRoomAccess: the room that made the last access request, or null, in which case the
// answers go to the window.
ChatRoomController *ChatRoomController::accessRequester() {
    return s_accessRequester.data();
}

// The room is marked before the request goes out, so the join and the lines of the answer come
// here; a later request from another room takes the mark over. Without a web controller the mark
// is set and nothing is sent.
void ChatRoomController::requestDirectoryChatAccess(const QString &hostName, qint64 portNumber,
                                                    const QString &name,
                                                    const std::optional<QString> &interest) {
    s_accessRequester = this;
    if (auto *web = ASPScriptsController::sharedInstance())
        web->authenticateDirectoryChat(hostName, portNumber, name, interest);
}

// Each observer was added with this as its owner; removing them keeps notifications from calling
// into a destroyed controller.
ChatRoomController::~ChatRoomController() {
    NotificationCenter::defaultCenter().removeObserver(this);
}

// Wires the views once they exist and has to run before any IRC event can reach the room, since
// only here are the notification observers added. The table gets the model, sorted by name; the
// entry is limited to kEntryLimitBytes and sends on Return; the transcript becomes read-only,
// keeps no undo history and gets the emoticon pictures.
void ChatRoomController::awakeFromNib() {
    if (QTableView *table = tableView()) {
        table->setModel(dataSource_.get());
        dataSource_->attachToTable(table);
        dataSource_->sortTable(table, ChatParticipantsDataSource::nameColumn, false);
        if (table->selectionModel())
            connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                    [this] { tableSelection(); });
    }
    // The name strip under the picture is black with white text in any look.
    if (ContentView *strip = userNameView()) strip->setFillColor(Qt::black);
    if (QLabel *name = userNameTextField()) {
        QPalette palette = name->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        name->setPalette(palette);
    }
    if (QLineEdit *entry = chatEntryView()) {
        ChatEntryValidator::install(*entry, kEntryLimitBytes);
        connect(entry, &QLineEdit::returnPressed, this, [this] { sendChat(); });
    }
    if (QTextEdit *transcript = chatTextView()) {
        transcript->setReadOnly(true);
        chattranscript::keepNoUndoHistory(transcript->document());
        emoticons::addResources(transcript->document());
        // The background the shown lines' colours were made readable for;
        // followTranscriptBackground recolours only when the palette's base differs from it.
        transcriptBase_ = transcript->palette().color(QPalette::Base);
        transcript->installEventFilter(this);
    }
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(this, QString::fromLatin1(kIRCEventNotification), nullptr,
                       [this](const Notification &n) { handleIRCEvent(n.userInfo); });
    // Begins and ends are counted rather than flagged, so with nested batches the lines are shown
    // only when the outermost one ends.
    center.addObserver(this, QString::fromLatin1(kIRCEventBatchBeginNotification), nullptr,
                       [this](const Notification &) { ++eventBatches_; });
    center.addObserver(this, QString::fromLatin1(kIRCEventBatchEndNotification), nullptr,
                       [this](const Notification &) { endEventBatch(); });
    // A profile that arrives may carry the picture the pane waits for; the user id in its info
    // says whose it is.
    center.addObserver(
        this, QString::fromLatin1(kProfileNotification), nullptr,
        [this](const Notification &n) { handleProfileImage(n.userInfo.value(profilekeys::userID)); });
    center.addObserver(this, QString::fromLatin1(kPreferencesSavedNotification), nullptr,
                       [this](const Notification &) { updatePreferences(); });
}

// Runs once: a second call finds spelling_ set and returns, so the preference observer is not
// added twice.
void ChatRoomController::setupSpellChecking() {
    QLineEdit *entry = chatEntryView();
    if (!entry || spelling_) return;
    spelling_ = new LineSpellingHighlighter(entry);
    NotificationCenter::defaultCenter().addObserver(
        this, AppController::kUpdateSpellingCheckerPreferenceNotification, nullptr,
        [this](const Notification &) { updateSpellingCheckerPreference(); });
    updateSpellingCheckerPreference();
}

// Without a highlighter, a session or a user name the checker is left as it is; the setting is
// stored per user name.
void ChatRoomController::updateSpellingCheckerPreference() {
    LineSpellingHighlighter *spelling = spelling_;
    const LoginSession *session = LoginSession::sharedInstance();
    if (!spelling || !session || session->userName().isEmpty()) return;
    spelling->setContinuousSpellCheckingEnabled(
        UserDefaults::standardUserDefaults().boolForKey(AppController::spellingKey(session->userName())));
}

// Brings the room back to its first state: both lists, the room, the password, the pending leaving
// and the queued part answers are emptied, the picture, name, transcript and entry cleared, and
// the join button disabled with its first title. The spelling setting is read again for the user
// now logged in.
void ChatRoomController::reset() {
    loginRefusals_ = 0;
    updateSpellingCheckerPreference();
    participants_.clear();
    newParticipants_.clear();
    roomName_.reset();
    password_.reset();
    leaving_.reset();
    partsToDrop_.clear();
    dataSource_->reloadModel();
    showPlaceholderPicture();
    if (QLabel *name = userNameTextField()) name->clear();
    clear();
    if (QLineEdit *entry = chatEntryView()) entry->clear();
    if (QAbstractButton *button = joinLeaveButton()) {
        button->setEnabled(false);
        button->setText(tr("Join Chat"));
    }
}

// ---- joining and leaving

void ChatRoomController::join(const QString &roomName, const QString &password, const QString &displayName) {
    // The room still joined is left first, while its name is still stored, so its members go and
    // any unanswered leaving is recorded before events start matching the new name.
    leaveForNextRoom();
    // A null name or password resets the stored value and nothing is joined, though the earlier
    // room has been left already; an empty but non-null string is kept.
    roomName_ = roomName.isNull() ? std::nullopt : std::optional(roomName);
    password_ = password.isNull() ? std::nullopt : std::optional(password);
    // Kept even when nothing is joined; the status, joined and left lines show this name, not the
    // room's own name.
    roomDisplayName_ = displayName;
    if (!roomName_ || !password_) return;
    if (IRCController *client = IRCController::sharedInstance()) client->joinRoom(*roomName_, *password_);
    processAdminMessage(tr("*** Connecting to Server... ***"), 0);
    // The button waits, disabled, for the own id in the room's names list, where handleNames
    // enables it as Leave Chat.
    if (QAbstractButton *button = joinLeaveButton()) button->setEnabled(false);
}

// Only sends the leaving and marks it in leaving_; the members stay until the server's part for
// the own id comes back to handlePart.
void ChatRoomController::leaveChat() {
    if (!roomName_) return;
    if (IRCController *client = IRCController::sharedInstance()) client->leaveRoom(*roomName_);
    leaving_ = roomName_;
    if (QAbstractButton *button = joinLeaveButton()) button->setEnabled(false);
}

// Forgets the room without touching the transcript, the picture or the buttons; each caller writes
// its own line and out-of-room state.
void ChatRoomController::leaveRoom() {
    participants_.clear();
    newParticipants_.clear();
    roomName_.reset();
    password_.reset();
    leaving_.reset();
    dataSource_->reloadModel();
}

// The room is left for the next one before the server answered the leaving: its members go now, as they
// would when the answer came, since every event from here on is matched against the next room and the
// answer, once it comes, would no longer find this one. The answer is then dropped, even when the next
// room has the same name.
void ChatRoomController::leaveForNextRoom() {
    if (!roomName_) return;
    // Example: leaveChat was sent for "Lobby" and join("Games", …) comes before the answer:
    // leaving_ equals roomName_, "Lobby" is queued in partsToDrop_, and the own part for "Lobby"
    // is later dropped in handlePart.
    const bool left = leaving_ == roomName_;
    if (left) partsToDrop_.append(*roomName_);
    const QString displayName = roomDisplayName_;
    leaveRoom();
    postValidate();
    if (left) {
        processAdminMessage(tr("You have left %1\n").arg(displayName), 2);
        showOutOfRoom(true);
    } else if (QLabel *count = userCountTextField()) {
        count->clear();
    }
}

// Removes one matching entry per part, compared without regard to case, so two queued leavings of
// one room drop two answers, one each.
bool ChatRoomController::dropPartOfRoomLeft(const QVariantMap &event) {
    const QString room = event.value(ev::room).toString();
    for (qsizetype i = 0; i < partsToDrop_.size(); ++i) {
        if (QString::compare(partsToDrop_.at(i), room, Qt::CaseInsensitive) != 0) continue;
        partsToDrop_.removeAt(i);
        return true;
    }
    return false;
}

// resetPicture false keeps the last speaker's picture and name in the pane, as after the own quit.
void ChatRoomController::showOutOfRoom(bool resetPicture) {
    if (resetPicture) {
        showPlaceholderPicture();
        if (QLabel *name = userNameTextField()) name->clear();
    }
    if (QAbstractButton *button = joinLeaveButton()) {
        button->setEnabled(true);
        button->setText(tr("Join Chat"));
    }
    if (QLabel *status = statusTextField()) status->setText(tr("Not connected to a Chat Room"));
    if (QLabel *count = userCountTextField()) count->clear();
}

// Posted after membership and selection changes, for the toolbar to check its buttons again.
void ChatRoomController::postValidate() {
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kValidateToolbarButtons), this);
}

// ---- events

bool ChatRoomController::roomMatches(const QVariantMap &event) const {
    // No current room, or an event without a room, never matches; an event for "lobby" matches a
    // room stored as "Lobby".
    return roomName_ && event.contains(ev::room) &&
           QString::compare(*roomName_, event.value(ev::room).toString(), Qt::CaseInsensitive) == 0;
}

bool ChatRoomController::isOwn(qint32 userID) {
    return userID == ownUserID();
}

// The room's name, when it reads as a whole number, is its owner's user id: in a room named "1234"
// member 1234 is the owner; in "Lobby" no member is.
bool ChatRoomController::isOwnerID(qint32 userID) const {
    bool numeric = false;
    const qint32 owner = roomName_ ? roomName_->toInt(&numeric) : 0;
    return numeric && owner == userID;
}

// A linear search in which the first record with the id wins; a record without an id reads as 0.
ChatRoomController::Record ChatRoomController::findRecord(const QList<Record> &list, qint32 userID) {
    for (const Record &record : list)
        if (record->value(keys::userID).toInt() == userID) return record;
    return nullptr;
}

void ChatRoomController::handleIRCEvent(const QVariantMap &event) {
    using namespace irceventtype;
    switch (event.value(ev::type).toInt()) {
    // After a reconnect the stored room is joined again with its password, as join had asked.
    case LoggedIn:
        partsToDrop_.clear(); // a new connection: no answer of the last one comes any more
        if (roomName_ && password_)
            if (IRCController *client = IRCController::sharedInstance())
                client->joinRoom(*roomName_, *password_);
        break;
    case Message:
        handleMessage(event);
        break;
    case Join:
        handleJoin(event);
        break;
    case Part:
        handlePart(event);
        break;
    case Names:
        handleNames(event);
        break;
    // Set in both lists, since a member may still wait for a name; only the shown table reloads,
    // keeping its selection and scroll.
    case UserState:
        if (const auto source = idOf(event, ev::source)) {
            if (Record r = findRecord(participants_, *source)) {
                r->insert(keys::userState, event.value(ev::userState));
                reloadTableKeepingSelection();
            }
            if (Record r = findRecord(newParticipants_, *source))
                r->insert(keys::userState, event.value(ev::userState));
        }
        break;
    // Each key is copied only when the event carries it.
    case irceventtype::UserInfo:
        handleProperty(event, {ev::hasAudio, ev::hasVideo, ev::localIPAddress, ev::basePort,
                               ev::realIPAddress, ev::location});
        break;
    case DisplayName:
        handleDisplayName(event);
        break;
    case Version:
        // Stored without a reload: no column shows it, but a stored version is what enables Send
        // Private Message in validateMenuItem.
        if (const auto source = idOf(event, ev::source)) {
            if (Record r = findRecord(participants_, *source))
                r->insert(keys::version, event.value(ev::version));
            if (Record r = findRecord(newParticipants_, *source))
                r->insert(keys::version, event.value(ev::version));
        }
        break;
    case PicCacheID:
        handlePicCacheID(event);
        break;
    case Quit:
        handleQuit(event);
        break;
    case Kick:
        handleKick(event);
        break;
    case Error:
        processAdminMessage(tr("A server error occurred: %1").arg(event.value(ev::reason).toString()), 0);
        break;
    case ConnectionLost:
        handleConnectionLost();
        break;
    case LoginRefused:
        handleLoginRefused();
        break;
    default:
        break;
    }
}

// Takes a line for the current room, or a private line addressed to the own id whatever room it
// names. A sender not among the named participants, or one the member refused, is dropped without
// a line.
void ChatRoomController::handleMessage(const QVariantMap &event) {
    const bool isPrivate = event.contains(ev::user);
    if (!roomMatches(event) && !(isPrivate && isOwn(event.value(ev::user).toInt()))) return;
    const auto source = idOf(event, ev::source);
    if (!source) return;
    const std::optional<QString> name = nameForUserID(*source);
    if (!name) return;
    if (const LoginSession *session = LoginSession::sharedInstance();
        session && session->isUserRefused(*source))
        return;
    const QString message = event.value(ev::message).toString();
    if (message.startsWith(ircaction::start)) {
        // "\x01ACTION text\x01": the text without its closing character.
        const qsizetype start = ircaction::start.size();
        if (message.size() <= start + 1) return; // nothing after "ACTION ": the line is dropped
        processActionMessage(message.mid(start, message.size() - start - 1), *name, false, isPrivate);
    } else {
        processChatMessage(message, *name, false, isPrivate);
    }
    // The sender becomes the pane's last speaker, so a picture that arrives for them later is
    // shown.
    lastUserID_ = *source;
    lastName_ = *name;
    refreshPictureFor(*source);
}

// The own join answers the join request and adds no row; the own row comes from the names list.
// Another member waits, marked with showJoin, for a display name before its row and its joined
// line appear.
void ChatRoomController::handleJoin(const QVariantMap &event) {
    const auto source = idOf(event, ev::source);
    if (!roomMatches(event) || !source) return;
    if (isOwn(*source)) {
        // The server answers in order: whatever leaving went out before this room's join was answered.
        partsToDrop_.clear();
        return;
    }
    auto record = std::make_shared<QVariantMap>(QVariantMap{{keys::userID, *source}, {keys::showJoin, true}});
    if (isOwnerID(*source)) record->insert(keys::isOwner, true);
    addPendingParticipant(record);
}

// At the cap the oldest waiting member is dropped, so the list never grows past
// kMaxPendingParticipants.
void ChatRoomController::addPendingParticipant(const Record &record) {
    // A server that announces members and never names them would have the room keep them all.
    if (newParticipants_.size() >= kMaxPendingParticipants) {
        Log::line(QStringLiteral("[Chat]"),
                  QStringLiteral("dropped member %1, still unnamed among %2 waiting")
                      .arg(newParticipants_.constFirst()->value(keys::userID).toInt())
                      .arg(newParticipants_.size()));
        newParticipants_.removeFirst();
    }
    newParticipants_.append(record);
}

// A member still waiting for a name leaves silently; a named one gets the line, its name filling
// %1. The selection is taken before the row goes and restored after the reload.
void ChatRoomController::removeParticipant(qint32 userID, const QString &line) {
    if (Record pending = findRecord(newParticipants_, userID)) newParticipants_.removeOne(pending);
    Record record = findRecord(participants_, userID);
    if (!record) return;
    processAdminMessage(line.arg(record->value(keys::name).toString()), 2);
    QTableView *table = tableView();
    const auto selection = dataSource_->saveSelectionFromTable(table);
    participants_.removeOne(record);
    dataSource_->reloadModel();
    dataSource_->restoreSelection(selection, table, true);
    setupUserCount();
}

// The own part is checked against the queued leavings before the room is matched, since the room
// it answers may no longer be the current one.
void ChatRoomController::handlePart(const QVariantMap &event) {
    const auto source = idOf(event, ev::source);
    if (source && isOwn(*source) && dropPartOfRoomLeft(event)) return;
    if (!roomMatches(event)) return;
    // The own part for the current room: the leaving sent by leaveChat has been answered.
    if (source && isOwn(*source)) {
        leaveRoom();
        processAdminMessage(tr("You have left %1\n").arg(roomDisplayName_), 2);
        showOutOfRoom(true);
    } else if (source) {
        removeParticipant(*source, tr("%1 has left the room"));
    }
    processJoinLeaveChange();
    postValidate();
}

// For each listed id: the own id builds the own record at once from the session and completes the
// join; any other id waits as a pending member for its display name. A list without the own id
// only adds pending members.
void ChatRoomController::handleNames(const QVariantMap &event) {
    if (!roomMatches(event)) return;
    const LoginSession *session = LoginSession::sharedInstance();
    for (const QVariant &value : event.value(ev::users).toList()) {
        const qint32 userID = value.toInt();
        // Without a session the own id is skipped entirely, since the other branch excludes it
        // too.
        if (isOwn(userID) && session) {
            auto own = std::make_shared<QVariantMap>(
                QVariantMap{{keys::userID, userID},
                            {keys::name, session->shownDisplayName()},
                            {keys::userState, session->OrvoOnlineState()},
                            {keys::hasAudio, true},
                            {keys::hasVideo,
                             IRCController::sharedInstance() && IRCController::sharedInstance()->hasCamera()},
                            {keys::localIPAddress, session->localIPAddress()},
                            {keys::basePort, session->basePort()},
                            {keys::realIPAddress, session->realIPAddress()},
                            {keys::location, session->shownLocation()},
                            {keys::version, kOwnVersion}});
            if (isOwnerID(userID)) own->insert(keys::isOwner, true);
            participants_.append(own);
            reloadTableKeepingSelection();
            // A join that got through sets the refusal count back, so later refusals start their
            // tries anew.
            loginRefusals_ = 0;
            processAdminMessage(tr("*** Success! ***"), 0);
            processAdminMessage(tr("You have joined %1").arg(roomDisplayName_), 1);
            if (const QString welcome = welcomeMessage(); !welcome.isEmpty()) {
                const QString rule = QStringLiteral("=====================================");
                processAdminMessage(rule, 0);
                processAdminMessage(welcome, 0);
                processAdminMessage(rule, 0);
            }
            if (QAbstractButton *button = joinLeaveButton()) {
                button->setEnabled(true);
                button->setText(tr("Leave Chat"));
            }
            // A new room starts with no private receiver and the entry's plain background.
            privateReceiver_.reset();
            setEntryBackground(Qt::white);
            if (QLabel *status = statusTextField())
                status->setText(tr("Chatting in %1").arg(roomDisplayName_));
        } else if (!isOwn(userID)) {
            auto record = std::make_shared<QVariantMap>(QVariantMap{{keys::userID, userID}});
            if (isOwnerID(userID)) record->insert(keys::isOwner, true);
            addPendingParticipant(record);
        }
        // Called for each id, but the count shows named participants only, so pending members add
        // nothing to it.
        setupUserCount();
    }
    processJoinLeaveChange();
}

// A key the event lacks keeps the stored value. A named member's change also re-sorts the table; a
// pending member's needs no reload.
void ChatRoomController::handleProperty(const QVariantMap &event, const QStringList &eventKeys) {
    const auto source = idOf(event, ev::source);
    if (!source) return;
    auto apply = [&](const Record &record) {
        for (const QString &key : eventKeys)
            if (event.contains(key)) record->insert(key, event.value(key));
    };
    if (Record r = findRecord(participants_, *source)) {
        apply(r);
        refreshTable();
    }
    if (Record r = findRecord(newParticipants_, *source)) apply(r);
}

// A new name renames a listed member, or moves a pending one into the table; when that one came
// through a join, the joined line is written, a notice is given and it becomes the pane's last
// speaker. showJoin is removed once the line is written.
void ChatRoomController::handleDisplayName(const QVariantMap &event) {
    const auto source = idOf(event, ev::source);
    if (source) {
        const QString name = event.value(ev::name).toString(); // made fit to show where it came in
        if (Record r = findRecord(participants_, *source)) {
            r->insert(keys::name, name);
            refreshTable();
        }
        if (Record pending = findRecord(newParticipants_, *source)) {
            pending->insert(keys::name, name);
            participants_.append(pending);
            newParticipants_.removeOne(pending);
            refreshTable();
            setupUserCount();
            if (pending->value(keys::showJoin).toBool()) {
                processAdminMessage(tr("%1 has joined the room").arg(name), 1);
                performNotification();
                lastUserID_ = *source;
                lastName_ = name;
                refreshPictureFor(*source);
                if (QLabel *field = userNameTextField()) field->setText(name);
                pending->remove(keys::showJoin);
            }
        }
    }
    // Runs when one or no member still waits: with three waiting, the first name leaves two and
    // nothing runs, the second leaves one and it runs, the third leaves none and it runs again.
    if (newParticipants_.size() <= 1) processJoinLeaveChange();
}

// Only named members are checked. When the cached small picture already has this cache id nothing
// happens; otherwise the update line is written and picture and text are asked for with the new
// id.
void ChatRoomController::handlePicCacheID(const QVariantMap &event) {
    const QString picCacheID = event.value(ev::picCacheID).toString();
    const auto source = idOf(event, ev::source);
    if (picCacheID.isEmpty() || !source) return;
    for (const Record &record : std::as_const(participants_)) {
        if (record->value(keys::userID).toInt() != *source) continue;
        QString cached;
        const ProfileCache *cache = ProfileCache::sharedInstance();
        const bool known = cache && cache->getSmallImageForUser(*source, &cached).has_value();
        if (known && cached == picCacheID) continue;
        processAdminMessage(tr("%1's profile has been updated").arg(record->value(keys::name).toString()), 3);
        retrieveProfileData(*source, true, true, true, picCacheID);
    }
}

// No room check, unlike a part: a quit removes the member from this room's lists whatever room the
// event names. The own quit keeps the pane's picture.
void ChatRoomController::handleQuit(const QVariantMap &event) {
    const auto source = idOf(event, ev::source);
    if (source && isOwn(*source)) {
        leaveRoom();
        processAdminMessage(tr("You have left %1\n").arg(roomDisplayName_), 2);
        showOutOfRoom(false);
    } else if (source) {
        removeParticipant(*source, tr("%1 has left the room"));
    }
    processJoinLeaveChange();
    postValidate();
}

// The kicked member is the event's target; who kicked is not read.
void ChatRoomController::handleKick(const QVariantMap &event) {
    if (!roomMatches(event)) return;
    const auto target = idOf(event, ev::target);
    if (target && isOwn(*target)) {
        leaveRoom();
        postValidate();
        processAdminMessage(tr("You have been kicked out of %1\n").arg(roomDisplayName_), 2);
        showOutOfRoom(true);
    } else if (target) {
        removeParticipant(*target, tr("%1 has been kicked out of the room"));
    }
    processJoinLeaveChange();
    postValidate();
}

// The room name and password are kept, so the LoggedIn after reconnecting joins the room again;
// queued leavings are dropped, as the lost connection will not answer them.
void ChatRoomController::handleConnectionLost() {
    leaving_.reset();
    partsToDrop_.clear();
    participants_.clear();
    newParticipants_.clear();
    refreshTable();
    postValidate();
    showOutOfRoom(true);
    processAdminMessage(tr("Server connection lost... retrying in 15 seconds."), 0);
}

// Counts refusals in a row while a room is wanted. The count goes up before the check: with a
// limit of 2, the first two refusals ask for access again, the third leaves the room and sets the
// count back to 0, as a successful join in handleNames also does.
void ChatRoomController::handleLoginRefused() {
    if (!roomName_) return;
    participants_.clear();
    newParticipants_.clear();
    refreshTable();
    postValidate();
    if (++loginRefusals_ <= kMaxLoginRefusals && canRequestAccessAgain()) {
        processAdminMessage(tr("*** The chat server did not take the login. Asking for access again... ***"),
                            0);
        requestAccessAgain();
        return;
    }
    loginRefusals_ = 0;
    leaveRoom();
    showOutOfRoom(true);
    processJoinLeaveChange();
    processAdminMessage(
        tr("*** The chat server did not take the login, so you are out of the room. Join again to ask for "
           "new access. ***"),
        0);
}

// The own record enters participants_ only through handleNames, so a room asked for but not yet
// answered is not joined.
bool ChatRoomController::isJoined() const {
    return roomName_ && findRecord(participants_, ownUserID()) != nullptr;
}

// ---- participants

std::optional<QString> ChatRoomController::nameForUserID(qint32 userID) const {
    // Only named participants have a name here; a member still waiting for one gives nullopt.
    if (Record record = findRecord(participants_, userID)) return record->value(keys::name).toString();
    return std::nullopt;
}

// An owner is present when any named participant's id matches the room's numeric name.
bool ChatRoomController::ownerIsPresent() const {
    for (const Record &record : participants_)
        if (isOwnerID(record->value(keys::userID).toInt())) return true;
    return false;
}

// Unlike reloadTableKeepingSelection, this re-sorts the list itself, as a name or property may
// change a row's place.
void ChatRoomController::refreshTable() {
    QTableView *table = tableView();
    // The selection is taken before the rows change under it: a reload drops it.
    const auto selection = dataSource_->saveSelectionFromTable(table);
    dataSource_->sortData();
    dataSource_->reloadModel();
    dataSource_->restoreSelection(selection, table, true);
}

// A line sent, a state changed: the member's selected participant stays selected, without scrolling.
void ChatRoomController::reloadTableKeepingSelection() {
    QTableView *table = tableView();
    const auto selection = dataSource_->saveSelectionFromTable(table);
    dataSource_->reloadModel();
    dataSource_->restoreSelection(selection, table, false);
}

// Named participants only: 1 gives "1 User", 0 and 3 give "0 Users" and "3 Users".
void ChatRoomController::setupUserCount() {
    QLabel *count = userCountTextField();
    if (!count) return;
    count->setText(participants_.size() == 1 ? tr("1 User") : tr("%1 Users").arg(participants_.size()));
}

ChatRoomController::Record ChatRoomController::selectedParticipant() const {
    QTableView *table = tableView();
    // A member command acts on what the member chose last in the window: a row left selected while the
    // entry or the transcript took the keyboard since is no longer what they point at.
    if (!table || !table->selectionModel() || !FirstResponder::of(table)->isFirstResponder(table))
        return nullptr;
    // With several rows selected, the first of selectedRows is taken.
    const QModelIndexList rows = table->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : dataSource_->recordAt(rows.first().row());
}

// ---- transcript

QFont ChatRoomController::font(bool bold) const {
    // A stored size outside 9 to 48, including the 0 read when none is stored, falls back to the
    // small system size: 12 is used, 60 is not.
    qreal size = systemfonts::smallSystemFontSize();
    if (const LoginSession *session = LoginSession::sharedInstance()) {
        const double stored = UserDefaults::standardUserDefaults().doubleForKey(
            session->userDefaultsKey(userkeys::chatFontSize));
        if (stored >= 9 && stored <= 48) size = stored;
    }
    return bold ? systemfonts::boldSystemFont(size) : systemfonts::systemFont(size);
}

// A burst of lines from the server costs one edit of the transcript per pass of the client, not one
// per line, each of which would cut its front and lay it out again.
void ChatRoomController::addToChatScroll(std::unique_ptr<QTextDocument> line, bool forceScroll) {
    if (!chatTextView() || !line) return;
    pendingLines_.push_back(std::move(line));
    // The queued lines force the scroll to the end if any one of them asked for it.
    pendingForceScroll_ = pendingForceScroll_ || forceScroll;
    if (eventBatches_ == 0) showPendingLines();
}

void ChatRoomController::endEventBatch() {
    // A room made during a pass hears its end only.
    if (eventBatches_ > 0) --eventBatches_;
    if (eventBatches_ == 0) showPendingLines();
}

void ChatRoomController::showPendingLines() {
    // The queue and the scroll request are taken before anything else, so an early return for a
    // missing view still empties them.
    const std::vector<std::unique_ptr<QTextDocument>> lines = std::exchange(pendingLines_, {});
    const bool forceScroll = std::exchange(pendingForceScroll_, false);
    QTextEdit *view = chatTextView();
    if (!view || lines.empty()) return;
    QScrollBar *bar = view->verticalScrollBar();
    const int position = bar->value();
    // Being at the end is read before the append changes the maximum.
    const bool atEnd = position >= bar->maximum();
    emoticons::addResources(view->document()); // emptying the transcript drops its pictures
    std::vector<const QTextDocument *> added;
    added.reserve(lines.size());
    for (const auto &line : lines)
        added.push_back(line.get());
    // The lines are laid in one edit; start is where the first of them begins, so only the new
    // text is recoloured.
    const int start = chattranscript::append(view->document(), added, font(false));
    // The lines' fixed colours are made readable on the transcript's background, whatever the look: the new
    // lines end the transcript.
    readablecolors::makeReadable(view->document(), view->palette().color(QPalette::Base), start);
    // The view stays at the end when it was there or a line forced it; otherwise the reader's
    // place is kept.
    bar->setValue(forceScroll || atEnd ? bar->maximum() : position);
}

bool ChatRoomController::eventFilter(QObject *watched, QEvent *event) {
    // The type is asked first: a transcript being destroyed still sends its events here.
    if (event->type() == QEvent::PaletteChange) {
        QTextEdit *view = chatTextView();
        if (view && watched == view) followTranscriptBackground();
    }
    return QObject::eventFilter(watched, event);
}

// Each line took colours that read on the transcript's background of its time; in another look the lines
// already shown are coloured again from the colours they were given, in one walk and one edit.
void ChatRoomController::followTranscriptBackground() {
    QTextEdit *view = chatTextView();
    const QColor base = view->palette().color(QPalette::Base);
    // An unchanged base does nothing, so palette events that keep the background cost no walk of
    // the transcript.
    if (base == transcriptBase_) return;
    transcriptBase_ = base;
    readablecolors::makeReadable(view->document(), base);
}

void ChatRoomController::processAdminMessage(const QString &text, int type) {
    // Status lines are bold and never force the scroll; type picks their look in chattranscript.
    addToChatScroll(chattranscript::statusLine(text, type, font(true)), false);
}

void ChatRoomController::processChatMessage(const QString &message, const QString &from, bool isSelf,
                                            bool isPrivate) {
    // The own lines force the scroll to the end; any line, own or not, gives a notice.
    addToChatScroll(chattranscript::chatLine(message, from, isSelf, isPrivate, font(false), font(true)),
                    isSelf);
    performNotification();
}

void ChatRoomController::processActionMessage(const QString &action, const QString &from, bool isSelf,
                                              bool isPrivate) {
    addToChatScroll(chattranscript::actionLine(action, from, isPrivate, font(false)), isSelf);
    performNotification();
}

void ChatRoomController::updatePreferences() {
    QTextEdit *view = chatTextView();
    const LoginSession *session = LoginSession::sharedInstance();
    if (!view || !session) return;
    // Queued lines are shown first so they are resized with the rest; unlike font(), any positive
    // size is applied to the shown lines.
    showPendingLines();
    // The stored size itself, without the bounds new lines get.
    const double size =
        UserDefaults::standardUserDefaults().doubleForKey(session->userDefaultsKey(userkeys::chatFontSize));
    if (size > 0) chattranscript::resizeFonts(view->document(), size);
}

void ChatRoomController::clear() {
    // Queued lines are dropped too, so none appear after the transcript was emptied.
    pendingLines_.clear();
    pendingForceScroll_ = false;
    if (QTextEdit *view = chatTextView()) view->clear();
}

bool ChatRoomController::saveTranscript(const QString &path, QString *error) const {
    QTextEdit *view = chatTextView();
    if (!view) return false;
    // error is filled by OpenDocumentWriter when writing fails.
    return OpenDocumentWriter::write(*view->document(), path, error);
}

void ChatRoomController::printTranscript(QPrinter *printer) const {
    if (QTextEdit *view = chatTextView()) DocumentPrinter::print(*view->document(), printer);
}

void ChatRoomController::customPrint() {
    QTextEdit *view = chatTextView();
    if (!view) return;
    // The callback runs only for a printer error and opens a sheet on this window.
    DocumentPrinter::runPrintPanel(window(), *view->document(), [this] {
        AlertPresenter::openSheet(window(), tr("The transcript was not printed"),
                                  tr("The printer reported an error."));
    });
}

void ChatRoomController::saveDocumentAs() {
    SaveSheet::open(window(), tr("Chat Text"), this, [this](const QString &path) { saveTranscriptTo(path); });
}

void ChatRoomController::saveTranscriptTo(const QString &path) {
    QString error;
    if (saveTranscript(path, &error)) return;
    // The writer's error text ends the message, with the path in the platform's separators.
    AlertPresenter::openSheet(
        window(), tr("The transcript was not saved"),
        tr("It could not be written to %1: %2.").arg(QDir::toNativeSeparators(path), error));
}

// ---- picture pane

void ChatRoomController::showPlaceholderPicture() {
    if (QLabel *image = imageView()) image->setPixmap(QPixmap(kPlaceholder));
}

// A cached picture is shown at once; when it has expired, none is cached or there is no cache, the
// small picture is asked for again, throttled by askForPicture and with the cached id when there
// is one.
void ChatRoomController::refreshPictureFor(qint32 userID) {
    QString cacheID;
    std::optional<QVariantMap> record;
    const ProfileCache *cache = ProfileCache::sharedInstance();
    if (cache) record = cache->getSmallImageForUser(userID, &cacheID);
    if (record) setupProfileImage(*record);
    const bool expired = !cache || cache->isExpired(record);
    if (expired && askForPicture(userID)) retrieveProfileData(userID, false, true, false, cacheID);
}

// A member who says much in a short time, as a burst from the server does, would have the room ask for
// the same picture once for every line.
bool ChatRoomController::askForPicture(qint32 userID) {
    // The clock starts on first use, so the first request reads about 0 ms.
    if (!clock_.isValid()) clock_.start();
    const qint64 now = clock_.elapsed();
    // Example: a picture asked at 1000 ms is not asked again while now minus 1000 is under
    // kPictureRequestMs.
    if (const auto asked = picturesAsked_.constFind(userID);
        asked != picturesAsked_.cend() && now - *asked < kPictureRequestMs)
        return false;
    // Once the map holds kMaxPendingParticipants members, entries older than the window are
    // dropped before the new one goes in; younger ones stay.
    if (picturesAsked_.size() >= kMaxPendingParticipants)
        picturesAsked_.removeIf(
            [now](const auto &asked) { return now - asked.value() >= kPictureRequestMs; });
    picturesAsked_.insert(userID, now);
    return true;
}

void ChatRoomController::retrieveProfileData(qint32 userID, bool largePic, bool smallPic, bool textData,
                                             const QString &smallPicCacheID) {
    if (auto *web = ASPScriptsController::sharedInstance())
        web->retrieveProfileData(userID, largePic, smallPic, textData, QString(), smallPicCacheID, QString());
}

// An arrival clears the member's throttle, so the next line from them may ask again at once if the
// picture is still expired.
void ChatRoomController::handleProfileImage(const QVariant &userID) {
    if (!userID.isValid()) return;
    picturesAsked_.remove(userID.toInt());
    if (const ProfileCache *cache = ProfileCache::sharedInstance())
        if (auto record = cache->getSmallImageForUser(userID.toInt())) setupProfileImage(*record);
}

// Only the last speaker's picture is shown; one for anyone else is ignored. A picture shows when
// enabled and, for another member, reviewed and approved; the own picture needs no review. One
// that does not decode shows the placeholder.
void ChatRoomController::setupProfileImage(const QVariantMap &record) {
    const qint32 userID = record.value(profilekeys::userID).toInt();
    if (!lastUserID_ || userID != *lastUserID_) return;
    if (QLabel *name = userNameTextField()) name->setText(lastName_);
    QLabel *image = imageView();
    if (!image) return;
    const bool publishable = record.value(profilekeys::enabled).toBool() &&
                             (isOwn(userID) || (record.value(profilekeys::reviewed).toBool() &&
                                                record.value(profilekeys::approved).toBool()));
    const QImage picture = publishable
                               ? PictureReader::decode(record.value(profilekeys::smallImage).toByteArray(),
                                                       PictureReader::still(kPictureSize, false))
                               : QImage();
    image->setPixmap(picture.isNull() ? QPixmap(kPlaceholder) : QPixmap::fromImage(picture));
}

// ---- sending

void ChatRoomController::sendChat() {
    // Text of only spaces sends nothing, but the private receiver, the table and the entry are
    // reset all the same.
    QLineEdit *entry = chatEntryView();
    const QString text = entry ? entry->text() : QString();
    if (QString(text).remove(u' ').size() > 0) {
        // "/action " is 8 characters: "/action waves" is sent as the action "waves". A private
        // line is never an action.
        const bool isAction = !privateReceiver_ && text.startsWith(QLatin1String("/action "));
        const QString action = isAction ? text.mid(8) : QString();
        // Without a room the line is only written to the transcript.
        if (roomName_)
            if (IRCController *client = IRCController::sharedInstance())
                client->sendMessage(isAction ? ircaction::start + action + ircaction::end : text,
                                    privateReceiver_, *roomName_);
        QString from = ownDisplayName();
        // In a private line the shown name is the receiver's, not the own; a receiver no longer
        // among the named participants gives an empty name.
        if (privateReceiver_) from = nameForUserID(*privateReceiver_).value_or(QString());
        if (isAction)
            processActionMessage(action, from, true, privateReceiver_.has_value());
        else
            processChatMessage(text, from, true, privateReceiver_.has_value());
        // The picture pane shows the own picture; the last speaker stays who it was.
        QImage own;
        if (const LoginSession *session = LoginSession::sharedInstance(); session && session->profile())
            own = PictureReader::decode(session->profile()->value(profilekeys::smallImage).toByteArray(),
                                        PictureReader::still(kPictureSize, false));
        if (QLabel *image = imageView())
            image->setPixmap(own.isNull()
                                 ? QPixmap(kPlaceholder)
                                 : QPixmap::fromImage(own.scaled(kPictureSize, Qt::KeepAspectRatio)));
        if (QLabel *name = userNameTextField()) name->setText(ownDisplayName());
    }
    // A private receiver lasts for one line.
    clearPrivateReceiver();
    reloadTableKeepingSelection();
    setEntryBackground(Qt::white);
    if (entry) {
        entry->clear();
        entry->setFocus(Qt::OtherFocusReason);
    }
}

void ChatRoomController::clearPrivateReceiver() {
    // Both the flag each record carries for the table's red and the id used when sending are
    // cleared.
    for (const Record &record : std::as_const(participants_))
        record->remove(keys::privateReceiver);
    privateReceiver_.reset();
}

// The entry's white (or a private message's pink) comes with a text colour that reads on it: a dark
// palette's light text would vanish there.
void ChatRoomController::setEntryBackground(const QColor &color) {
    if (QLineEdit *entry = chatEntryView()) readablecolors::setBase(*entry, color);
}

// ---- actions on the selected participant

void ChatRoomController::showFullProfile() {
    // Each member command goes through memberArguments, so no selected row, or a row without id or
    // name, does nothing.
    if (const auto a = memberArguments(selectedParticipant()))
        CoreORVO::showProfileForUser(a->userID, a->name, a->realIPAddress, a->basePort, a->localIPAddress,
                                     a->isBehindFirewall, false);
}

void ChatRoomController::sendQuickMessage() {
    if (const auto a = memberArguments(selectedParticipant()))
        CoreORVO::sendMessageToUser(a->userID, a->name, a->realIPAddress, a->basePort, a->localIPAddress,
                                    a->isBehindFirewall, std::nullopt, QString());
}

void ChatRoomController::sendVideoChatInvitation() {
    if (const auto a = memberArguments(selectedParticipant()))
        CoreORVO::inviteUserToVideoChat(a->userID, a->name, a->realIPAddress, a->basePort, a->localIPAddress,
                                        a->isBehindFirewall, false);
}

void ChatRoomController::refuseUser() {
    if (const auto a = memberArguments(selectedParticipant()))
        if (auto *main = MainWindowOpener::sharedInstance())
            main->addRefuseUser(a->userID, a->name, window());
}

void ChatRoomController::viewAccountInfo() {
    const Record record = selectedParticipant();
    if (!record || !record->contains(keys::userID)) return;
    // The account page's address from CoreORVO gets the member's id appended as a UserID
    // parameter.
    const QUrl url(
        QStringLiteral("%1&UserID=%2")
            .arg(CoreORVO::getURL(QStringLiteral("Account")), record->value(keys::userID).toString()));
    LinkHandler::openInBrowser(url);
}

// Toggles: choosing the receiver again ends the private line; choosing another member moves it
// there and colours the entry pink.
void ChatRoomController::sendPrivateMessage() {
    const Record record = selectedParticipant();
    if (!record) return;
    const bool wasReceiver = record->value(keys::privateReceiver).toBool();
    clearPrivateReceiver();
    if (wasReceiver) {
        setEntryBackground(Qt::white);
    } else {
        record->insert(keys::privateReceiver, true);
        privateReceiver_ = record->value(keys::userID).toInt();
        setEntryBackground(QColor::fromRgbF(1.0f, 0.8f, 0.8f));
    }
    reloadTableKeepingSelection();
    if (QLineEdit *entry = chatEntryView()) entry->setFocus(Qt::OtherFocusReason);
}

void ChatRoomController::kickOut() {
    const Record record = selectedParticipant();
    if (!record || !roomName_) return;
    // Only sends the kick with the own id as kicker; the row goes when the server's Kick event
    // comes back.
    if (IRCController *client = IRCController::sharedInstance())
        client->kickOut(record->value(keys::userID).toInt(), *roomName_, ownUserID());
}

void ChatRoomController::tableSelection() {
    postValidate();
}

// ---- responder

namespace {
// Commands that need only a selected member with an id and a name.
const QStringList kMemberActions{QStringLiteral("showFullProfile:"), QStringLiteral("sendQuickMessage:"),
                                 QStringLiteral("sendMyPlaceInvitation:"),
                                 QStringLiteral("sendVideoChatInvitation:"),
                                 QStringLiteral("viewAccountInfo:")};
} // namespace

bool ChatRoomController::respondsToAction(const QString &action) const {
    static const QStringList own{QStringLiteral("showFullProfile:"),
                                 QStringLiteral("sendQuickMessage:"),
                                 QStringLiteral("sendVideoChatInvitation:"),
                                 QStringLiteral("refuseUser:"),
                                 QStringLiteral("viewAccountInfo:"),
                                 QStringLiteral("sendPrivateMessage:"),
                                 QStringLiteral("kickOut:"),
                                 QStringLiteral("sendMyPlaceInvitation:"),
                                 QStringLiteral("customPrint:"),
                                 QStringLiteral("saveDocumentAs:"),
                                 QStringLiteral("clear:")};
    return own.contains(action);
}

// An unknown action does nothing; the sender is not read.
void ChatRoomController::performAction(const QString &action, QObject *) {
    if (action == QLatin1String("showFullProfile:"))
        showFullProfile();
    else if (action == QLatin1String("sendQuickMessage:"))
        sendQuickMessage();
    else if (action == QLatin1String("sendVideoChatInvitation:"))
        sendVideoChatInvitation();
    else if (action == QLatin1String("refuseUser:"))
        refuseUser();
    else if (action == QLatin1String("viewAccountInfo:"))
        viewAccountInfo();
    else if (action == QLatin1String("sendPrivateMessage:"))
        sendPrivateMessage();
    else if (action == QLatin1String("kickOut:"))
        kickOut();
    else if (action == QLatin1String("sendMyPlaceInvitation:"))
        sendMyPlaceInvitation();
    else if (action == QLatin1String("customPrint:"))
        customPrint();
    else if (action == QLatin1String("saveDocumentAs:"))
        saveDocumentAs();
    else if (action == QLatin1String("clear:"))
        clear();
}

// Only member commands are checked; any other item is enabled. A member command needs a selected
// row while the table has the keyboard.
bool ChatRoomController::validateMenuItem(QAction &item) {
    const QString action = item.objectName();
    const bool memberAction = kMemberActions.contains(action) || action == QLatin1String("refuseUser:") ||
                              action == QLatin1String("sendPrivateMessage:") ||
                              action == QLatin1String("kickOut:");
    if (!memberAction) return true;
    const Record record = selectedParticipant();
    if (!record) return false;
    const bool hasMember = record->contains(keys::userID) && record->contains(keys::name);
    const qint32 userID = record->value(keys::userID).toInt();
    if (kMemberActions.contains(action)) return hasMember;
    if (action == QLatin1String("refuseUser:")) {
        const LoginSession *session = LoginSession::sharedInstance();
        return hasMember && !(session && session->isUserRefused(userID));
    }
    if (action == QLatin1String("sendPrivateMessage:")) {
        // The item's title follows the toggle, offering to stop when this row is already the
        // receiver.
        item.setText(record->value(keys::privateReceiver).toBool() ? tr("Don't Send Private Message")
                                                                   : tr("Send Private Message"));
        // A version is stored once a Version event came, so a member who never sent one cannot get
        // private lines.
        return record->contains(keys::version);
    }
    // kickOut: only the room's owner kicks, never the own row.
    return !isOwn(userID) && isOwnerID(ownUserID());
}
