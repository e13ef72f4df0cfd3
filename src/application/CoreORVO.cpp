/*
 * Drives the logged-in session from one facade. beginSession and endSession start and take down
 * the subsystems in a fixed order, changeOnlineState and changeBasePort pass a change on to every
 * client present, and video-chat invitations are checked against the call before any is sent. Most
 * subsystems are reached through their sharedInstance and passed over when there is none. One
 * CoreORVO is current at a time in s_instance; sharedInstance makes one on first use, and a later
 * constructor deletes that one. It also reports repaired message stores, builds web-page links
 * carrying the session ID, and plays the member's chosen sounds.
 */
#include "application/CoreORVO.h"

#include "application/AppController.h"
#include "application/CallSession.h"
#include "application/ChatRoomClient.h"
#include "application/CommunityPane.h"
#include "application/ConfirmationSheet.h"
#include "application/DirectoryClient.h"
#include "application/LANPresence.h"
#include "application/LoginWindowOpener.h"
#include "application/MainWindowOpener.h"
#include "application/MediaDevices.h"
#include "application/MemberWindowOpener.h"
#include "application/MyPlaceRooms.h"
#include "application/NetworkClients.h"
#include "application/PresenceClient.h"
#include "application/SetupWindows.h"
#include "application/WebServiceClient.h"
#include "messages/QMManager.h"
#include "messages/QuickMessageNotifications.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "protocols/AlertSheetPresenter.h"
#include "protocols/ServiceAddresses.h"
#include "session/ChatRooms.h"
#include "session/LoginSession.h"
#include "session/OnlineState.h"
#include "session/SessionFacade.h"
#include "session/SessionNotifications.h"
#include "ui/LinkHandler.h"

#include <QPointer>
#include <utility>

namespace invitekeys {
inline const QString uid = QStringLiteral("uid");
inline const QString name = QStringLiteral("name");
inline const QString ipAddress = QStringLiteral("ipAddress");
inline const QString localIPAddress = QStringLiteral("localIPAddress");
inline const QString basePort = QStringLiteral("basePort");
inline const QString isFirewall = QStringLiteral("isFirewall");
inline const QString isRendezvous = QStringLiteral("isRendezvous");
} // namespace invitekeys

namespace {
const QString kBasePortKey = QStringLiteral("basePort");
const QString kFirewallKey = QStringLiteral("firewall");

// Strips a trailing port so links can be matched on the name alone; for example "host:8080" gives
// "host". A host containing ']' is returned whole, port included, and a colon at position 0 is not
// treated as a port separator.
QString webHostName() {
    // The web host may carry a port; links are matched on the name alone.
    const QString host = ServiceAddresses::webHost();
    const qsizetype colon = host.lastIndexOf(QLatin1Char(':'));
    return (colon > 0 && !host.contains(QLatin1Char(']'))) ? host.left(colon) : host;
}

// Encodes every byte outside letters, digits and "-._~", so an '&' or '=' inside a value cannot
// split the query.
QString percentEncoded(const QString &text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}
} // namespace

const QString CoreORVO::kWebPageVersion = QStringLiteral("Orvo+VideoChat+9.1+EN+M");
CoreORVO *CoreORVO::s_instance = nullptr;
// True while s_instance was made by sharedInstance rather than by a caller; only then does dispose
// delete it.
bool CoreORVO::s_madeOnFirstUse = false;

// A new CoreORVO deletes an instance made on first use, whose destructor clears s_instance and the
// flag, and then becomes current. A caller-made instance is only displaced, not deleted.
CoreORVO::CoreORVO(const OptionalWindows &windows, QObject *parent)
    : QObject(parent)
    , windows_(windows)
    , browserOpener_(&LinkHandler::openInBrowser) {
    if (s_madeOnFirstUse) dispose();
    s_instance = this;
}

// Only the current instance clears the statics; a displaced one leaves them to its successor.
CoreORVO::~CoreORVO() {
    if (s_instance != this) return;
    s_instance = nullptr;
    s_madeOnFirstUse = false;
}

// Never returns null: with no current instance it makes one with no optional windows and marks it
// as made on first use.
CoreORVO *CoreORVO::sharedInstance() {
    if (!s_instance) {
        new CoreORVO(OptionalWindows{});
        s_madeOnFirstUse = true;
    }
    return s_instance;
}

// Deletes only an instance made on first use; its destructor then clears s_instance, so the next
// sharedInstance call makes a fresh one.
void CoreORVO::dispose() {
    if (s_madeOnFirstUse) delete s_instance;
}

// ---- the session

void CoreORVO::beginSession() {
    // Runs only with a login session. The state is set to Running and the QM databases are opened
    // before the main window shows. The clients connect next, and the idle check and poll timer
    // start last. The staff item is added only for an access level above zero.
    auto *session = LoginSession::sharedInstance();
    if (!session) return;
    session->setLoginState(LoginSession::Running);
    session->openQMDatabases();
    startMediaDevices();
    if (auto *main = MainWindowOpener::sharedInstance()) main->showWindow();
    // Comes after the databases are opened, since watchStoreRepairs at once reports whatever
    // repairs the inbox and outbox already hold.
    sharedInstance()->watchStoreRepairs();
    if (auto *directory = DirectoryClient::sharedInstance()) directory->connectToServer();
    if (auto *chat = ChatRoomClient::sharedInstance()) chat->create();
    if (auto *places = sharedInstance()->windows_.myPlaces) places->resetMyPlace();
    if (auto *lan = LANPresence::sharedInstance()) {
        lan->startOrStopBroadcasting();
        lan->startListening();
    }
    if (auto *web = WebServiceClient::sharedInstance()) web->retrieveQMList();
    if (auto *app = AppController::sharedInstance()) {
        if (SessionFacade::userAccessLevel() > 0) app->insertCommunityConsoleItem();
        app->startIdleCheck();
    }
    sharedInstance()->startPollTimer();
}

// Camera first, then audio controller; with no media devices nothing is set up.
void CoreORVO::startMediaDevices() {
    auto *media = MediaDevices::sharedInstance();
    if (!media) return;
    media->configureCamera(2, 3);
    Log::line(QStringLiteral("Completed digitizer initialization"));
    Log::line(QStringLiteral("Initializing audio controller"));
    media->createAudioController();
}

// Undoes beginSession. The poll timer and the repair observer are dropped first, then the network
// clients and the call end, and the member, prompt, setup and preferences windows go. The login
// window shows before the main window closes. Then the session is set to NoSession, its databases
// close and it is reset, and finally the idle check stops and the icon and staff item are
// restored.
void CoreORVO::endSession() {
    if (s_instance) {
        s_instance->stopPollTimer();
        NotificationCenter::defaultCenter().removeObserver(
            s_instance, QString::fromLatin1(kMessageStoreRepairedNotification));
    }
    const OptionalWindows &windows = sharedInstance()->windows_;
    NetworkClients::endSession(windows);
    if (auto *call = CallSession::sharedInstance()) call->endCall();
    auto *members = MemberWindowOpener::sharedInstance();
    if (members) {
        members->disposeProfileWindows();
        members->disposeMessageWindows();
    }
    if (auto *call = CallSession::sharedInstance()) call->disposeCallPrompt();
    auto *main = MainWindowOpener::sharedInstance();
    if (main) main->disposeSetupPalsWindow();
    if (auto *setup = windows.setup) setup->disposePreferencesWindow();
    if (auto *login = LoginWindowOpener::sharedInstance()) login->showWindow();
    if (main) main->closeWindow();
    if (auto *session = LoginSession::sharedInstance()) {
        session->setLoginState(LoginSession::NoSession);
        session->closeQMDatabases();
    }
    if (members) members->resetAwaysMessageSentCache();
    if (auto *session = LoginSession::sharedInstance()) session->reset();
    if (auto *app = AppController::sharedInstance()) {
        app->stopIdleCheck();
        app->restoreApplicationIcon();
        app->removeCommunityConsoleItem();
    }
}

// Stores the state, informs presence, chat and LAN broadcasting, and refreshes the directory. The
// notification is posted last, so observers see every client already updated.
void CoreORVO::changeOnlineState(int state) {
    auto *session = LoginSession::sharedInstance();
    if (!session) return;
    session->setOnlineState(state);
    if (auto *presence = PresenceClient::sharedInstance()) presence->sendStateChange();
    if (auto *chat = ChatRoomClient::sharedInstance()) chat->setUserState();
    if (auto *lan = LANPresence::sharedInstance()) lan->startOrStopBroadcasting();
    refreshDirectory();
    // Any state other than Away clears the away-message cache; setting Away keeps it.
    if (state != onlinestate::Away)
        if (auto *members = MemberWindowOpener::sharedInstance()) members->resetAwaysMessageSentCache();
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kOnlineStateChangedNotification));
}

// Reruns an interest search that is on show; otherwise the directory client reconnects.
void CoreORVO::refreshDirectory() {
    // The community pane fills its slot while the main window shows it.
    CommunityPane *community = CommunityPane::filledInstance();
    if (community && community->hasCurrentInterest())
        community->refreshDirectory();
    else if (auto *directory = DirectoryClient::sharedInstance())
        directory->connectToServer();
}

// An unchanged port returns true with no work. A new port is stored only after the peer data
// server has moved. For example, 5000 needs 5001 to be listenable; if movePeerDataServer fails,
// nothing is stored and the result is false. With no call session the port is stored without that
// check. The servers are told only while the session is Running.
bool CoreORVO::changeBasePort(int port) {
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    if (port == defaults.integerForKey(kBasePortKey)) return true;
    // The listener takes the port above the base port, so the base port leaves room for it.
    if (port < 1 || port > 65534) {
        Log::line(QStringLiteral("Refused base port %1: it must lie between 1 and 65534").arg(port));
        return false;
    }
    // The old listener stays until the new one listens: the servers only ever hear a port that answers.
    if (auto *call = CallSession::sharedInstance(); call && !call->movePeerDataServer(quint16(port))) {
        Log::line(
            QStringLiteral("Refused base port %1: port %2 cannot be listened on").arg(port).arg(port + 1));
        return false;
    }
    defaults.setInteger(port, kBasePortKey);
    auto *session = LoginSession::sharedInstance();
    if (!session || session->loginState() != LoginSession::Running) return true;
    if (auto *presence = PresenceClient::sharedInstance()) presence->reconnect();
    if (auto *directory = DirectoryClient::sharedInstance())
        directory->connectToServer(session->homeDirectory().value_or(QVariantMap()));
    if (auto *chat = ChatRoomClient::sharedInstance()) chat->setUserInfo();
    // Stopping first means startOrStopBroadcasting begins from a stopped state, not from the
    // broadcast already running.
    if (auto *lan = LANPresence::sharedInstance()) {
        lan->stopBroadcasting();
        lan->startOrStopBroadcasting();
    }
    return true;
}

// Any earlier timer is destroyed first, so at most one poll timer exists. The timer is its own
// connection context, so resetting it also drops the connection.
void CoreORVO::startPollTimer() {
    stopPollTimer();
    pollTimer_ = std::make_unique<QTimer>();
    pollTimer_->setInterval(kPollInterval);
    QObject::connect(pollTimer_.get(), &QTimer::timeout, pollTimer_.get(), [] { timer(); });
    pollTimer_->start();
}

void CoreORVO::stopPollTimer() {
    pollTimer_.reset();
}

// Static, so it can be asked with no facade; it answers false then.
bool CoreORVO::isPollTimerRunning() {
    return s_instance && s_instance->pollTimer_ && s_instance->pollTimer_->isActive();
}

// Each tick asks the web service for the periodic QM list; beginSession already fetched it once.
void CoreORVO::timer() {
    if (auto *web = WebServiceClient::sharedInstance()) web->retrieveQMListPeriodic();
}

// ---- per-member windows

void CoreORVO::showProfileForUser(qint32 userID, const QString &displayName, const QString &ipAddress,
                                  quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                                  bool isRendezvous) {
    // These per-member entry points pass straight to the member windows and do nothing when there
    // are none.
    if (auto *members = MemberWindowOpener::sharedInstance())
        members->showProfile(userID, displayName, ipAddress, basePort, localIPAddress, isBehindFirewall,
                             isRendezvous);
}

void CoreORVO::sendMessageToUser(qint32 userID, const QString &displayName, const QString &ipAddress,
                                 quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                                 const std::optional<QVariantMap> &inReplyTo, const QString &replySelection) {
    if (auto *members = MemberWindowOpener::sharedInstance())
        members->sendMessage(userID, displayName, ipAddress, basePort, localIPAddress, isBehindFirewall,
                             inReplyTo, replySelection);
}

void CoreORVO::sendVMail() {
    if (auto *members = MemberWindowOpener::sharedInstance()) members->sendVMail();
}

// ---- invitations

void CoreORVO::inviteUserToVideoChat(qint32 userID, const QString &displayName, const QString &ipAddress,
                                     quint16 basePort, const QString &localIPAddress, bool isBehindFirewall,
                                     bool isRendezvous) {
    // A member who is not refused, or any member when there is no login session, is invited at
    // once. A refused member's invite is parked in videoChatInvite_ and the member is asked. While
    // that question is open, a further refused invite is dropped.
    CoreORVO *facade = sharedInstance();
    auto *session = LoginSession::sharedInstance();
    if (!session || !session->isUserRefused(userID)) {
        facade->sendVideoChatInvitationWithHost(ipAddress, localIPAddress, basePort, isBehindFirewall,
                                                displayName, userID);
        return;
    }
    if (!facade->videoChatInvite_.isEmpty()) return; // a warning is already waiting
    facade->videoChatInvite_ = {
        {invitekeys::uid, userID},
        {invitekeys::name, displayName},
        {invitekeys::ipAddress, ipAddress},
        {invitekeys::localIPAddress, localIPAddress},
        {invitekeys::basePort, basePort},
        {invitekeys::isFirewall, isBehindFirewall},
        {invitekeys::isRendezvous, isRendezvous},
    };
    auto *call = CallSession::sharedInstance();
    // The guard keeps the answer from reaching a facade deleted while the sheet was open.
    QPointer<CoreORVO> guard(facade);
    ConfirmationSheet::present(call ? call->window() : nullptr, tr("User is on Refuse List"),
                               tr("The user you are sending to is currently on your Refuse List.  Are you "
                                  "sure you wish to invite this "
                                  "user to VideoChat?"),
                               tr("Yes"), tr("No"), [guard](bool accepted) {
                                   if (guard) guard->dismissRefuseUserWarning(accepted);
                               });
}

// std::exchange empties the parked invite on either answer, so a later refused invite can be asked
// about again; No only clears it.
void CoreORVO::dismissRefuseUserWarning(bool accepted) {
    const QVariantMap invite = std::exchange(videoChatInvite_, {});
    if (!accepted || invite.isEmpty()) return;
    sendVideoChatInvitationWithHost(
        invite.value(invitekeys::ipAddress).toString(), invite.value(invitekeys::localIPAddress).toString(),
        quint16(invite.value(invitekeys::basePort).toUInt()), invite.value(invitekeys::isFirewall).toBool(),
        invite.value(invitekeys::name).toString(), invite.value(invitekeys::uid).toInt());
}

// Refusals are tested in order: not the host of a call that has participants; callee already in
// the call by ID or by address and port; callee is this member by address or ID; the same name;
// the call is full. The first match is shown as an alert and nothing is sent. For example, a call
// with participants hosted by someone else gets the not-host text before any other test.
void CoreORVO::sendVideoChatInvitationWithHost(const QString &host, const QString &localIPAddress,
                                               quint16 basePort, bool isBehindFirewall,
                                               const QString &calleeName, qint32 calleeID) {
    auto *call = CallSession::sharedInstance();
    auto *session = LoginSession::sharedInstance();
    if (!call || !session) {
        showAlert(tr("Sorry, you cannot invite users to VideoChat, you are not the host."));
        return;
    }
    const QString local =
        (localIPAddress.isEmpty() || localIPAddress == QLatin1String("0.0.0.0")) ? QString() : localIPAddress;
    auto participant = std::make_shared<VideoChatParticipant>(calleeID, calleeName, host, basePort, local,
                                                              isBehindFirewall, false, false);
    const QString notHost = tr("Sorry, you cannot invite users to VideoChat, you are not the host.");
    const QString alreadyIn = tr("Sorry, this user is already participating in this VideoChat.");
    const QString yourself = tr("Sorry, you can not VideoChat with yourself.");
    std::optional<QString> refusal;
    if (!call->participants().isEmpty() && !call->isHosting())
        refusal = notHost;
    else if (call->isUserAlreadyInVideoChat(calleeID) || call->isIPAddressAlreadyInUse(host, basePort))
        refusal = alreadyIn;
    else if (host == session->localIPAddress() || calleeID == session->userID())
        refusal = yourself;
    else if (calleeName == session->userName())
        refusal = tr("Sorry, you can not VideoChat with someone using the same name.");
    else if (!call->canAddParticipant(participant))
        refusal = call->isHosting()
                      ? tr("Sorry, you cannot invite users to VideoChat, the current session is full.")
                      : notHost;
    if (refusal) {
        showAlert(*refusal);
        return;
    }
    // addParticipant can still refuse; then no window opens and no invitation is sent.
    if (!call->addParticipant(participant)) return;
    if (auto *main = MainWindowOpener::sharedInstance()) main->showVideoChat();
    auto *presence = PresenceClient::sharedInstance();
    // With the firewall setting on, the callee goes through a relay node. If the call has another
    // participant whose ID is neither 0 nor the callee's, the callee takes that participant's
    // address and base port and gets a hosted invitation there; otherwise the conference manager
    // is asked for a node. With the setting off, a voice channel opens and its port goes into a
    // direct invitation.
    if (UserDefaults::standardUserDefaults().boolForKey(kFirewallKey)) {
        participant->setUsingConfNode(true);
        for (const auto &other : call->participants()) {
            if (other->userID() == 0 || other->userID() == calleeID) continue;
            // Join the relay node the call already uses.
            participant->setIPAddress(other->ipAddress());
            participant->setBasePort(other->basePort());
            if (presence)
                presence->sendHostedVideochatInvitation(calleeID, calleeName, other->ipAddress(),
                                                        other->basePort());
            return;
        }
        call->startConferenceManager(participant);
        return;
    }
    const quint16 voicePort = call->setupNonHostVoiceForParticipant(participant);
    if (presence) presence->sendInvitation(calleeID, calleeName, voicePort);
}

// ---- damaged message stores

void CoreORVO::watchStoreRepairs() {
    // The earlier observer is removed first, so a repeated session start registers only one. The
    // immediate report covers repairs held before the observer existed.
    auto &center = NotificationCenter::defaultCenter();
    const QString name = QString::fromLatin1(kMessageStoreRepairedNotification);
    center.removeObserver(this, name);
    center.addObserver(this, name, nullptr, [](const Notification &) { reportStoreRepairs(); });
    reportStoreRepairs();
}

// Each box with repairs gives one alert, titled by its first repair's box name, with one paragraph
// per repair; the same text is logged.
void CoreORVO::reportStoreRepairs() {
    const LoginSession *session = LoginSession::sharedInstance();
    if (!session) return;
    for (const std::shared_ptr<QMManager> &box : {session->inbox(), session->outbox()}) {
        const QList<StoreRepair> repairs = box ? box->takeRepairs() : QList<StoreRepair>();
        if (repairs.isEmpty()) continue;
        const QString title = repairs.first().box == QLatin1String("Outbox") ? tr("Your Outbox was damaged")
                                                                             : tr("Your Inbox was damaged");
        QStringList paragraphs;
        for (const StoreRepair &repair : repairs)
            paragraphs << storeRepairText(repair);
        const QString message = paragraphs.join(QStringLiteral("\n\n"));
        Log::line(QStringLiteral("%1: %2").arg(title, message));
        auto *main = MainWindowOpener::sharedInstance();
        if (auto *presenter = AlertSheetPresenter::sharedInstance())
            presenter->showAlertSheet(main ? main->window() : nullptr, title, message);
    }
}

// An unknown file type falls back to the first kind's words. Example: type "Images", kept 1, lost
// 3 gives "A damaged file was repaired: 1 picture was kept. At least 3 pictures could not be read.
// The damaged file is kept unchanged at:" followed by the path on its own line. Kept 0 uses the
// plural, "0 pictures were kept".
QString CoreORVO::storeRepairText(const StoreRepair &repair) {
    // What a record of each file is to the member.
    const struct {
        const char *type;
        const char *one;
        const char *many;
    } kinds[] = {
        {"Headers", QT_TR_NOOP("message"), QT_TR_NOOP("messages")},
        {"Text", QT_TR_NOOP("message text"), QT_TR_NOOP("message texts")},
        {"Images", QT_TR_NOOP("picture"), QT_TR_NOOP("pictures")},
        {"Audio", QT_TR_NOOP("sound clip"), QT_TR_NOOP("sound clips")},
    };
    const auto *kind = &kinds[0];
    for (const auto &k : kinds)
        if (repair.type == QLatin1String(k.type)) kind = &k;
    // QT_TR_NOOP only marks the words; tr translates them here, when the count is formatted.
    const auto count = [&](int n) {
        return QStringLiteral("%1 %2").arg(n).arg(tr(n == 1 ? kind->one : kind->many));
    };
    QString text = repair.kept == 1
                       ? tr("A damaged file was repaired: %1 was kept.").arg(count(1))
                       : tr("A damaged file was repaired: %1 were kept.").arg(count(repair.kept));
    if (repair.lost > 0)
        text += QLatin1Char(' ') + tr("At least %1 could not be read.").arg(count(repair.lost));
    text += QLatin1Char(' ') + tr("The damaged file is kept unchanged at:") + QLatin1Char('\n') +
            repair.asidePath;
    return text;
}

// With no alert presenter, the text only goes to the log.
void CoreORVO::showAlert(const QString &title) const {
    auto *main = MainWindowOpener::sharedInstance();
    if (auto *presenter = AlertSheetPresenter::sharedInstance())
        presenter->showAlertSheet(main ? main->window() : nullptr, title, QString());
    else
        Log::line(title);
}

// ---- web pages

QString CoreORVO::getURL(const QString &pageKey) {
    const QString base = QStringLiteral("http://%1/direct.asp?").arg(ServiceAddresses::webHost());
    const QString dtsSessionID =
        LoginSession::sharedInstance() ? LoginSession::sharedInstance()->dtsSessionID() : QString();
    if (dtsSessionID.isEmpty())
        return base + QStringLiteral("Version=%1&Page=%2").arg(kWebPageVersion, percentEncoded(pageKey));
    return base + QStringLiteral("Version=%1&Page=%2&Auth=%3")
                      .arg(kWebPageVersion, percentEncoded(pageKey), percentEncoded(dtsSessionID));
}

void CoreORVO::showWebPage(const QString &pageKey) {
    // StrictMode leaves a malformed link invalid rather than repairing it.
    sharedInstance()->browserOpener_(QUrl(getURL(pageKey), QUrl::StrictMode));
}

// Auth is added only when a session ID exists, the URL is valid, the scheme is http or https and
// the host is the web host or one of its subdomains. It is added only once: a query piece starting
// "auth=" in any letter case leaves the link as it is. A host counts as a subdomain only when a
// dot comes before the web host name, so "x.<web host>" matches and "x<web host>" does not.
QUrl CoreORVO::urlWithAuth(const QUrl &url) {
    const QString dtsSessionID =
        LoginSession::sharedInstance() ? LoginSession::sharedInstance()->dtsSessionID() : QString();
    const QString scheme = url.scheme().toLower();
    const QString host = url.host();
    const QString webHost = webHostName();
    // Only the service's own pages get the ID; a look-alike host must not.
    const bool isServiceHost = host.compare(webHost, Qt::CaseInsensitive) == 0 ||
                               host.endsWith(QLatin1Char('.') + webHost, Qt::CaseInsensitive);
    if (dtsSessionID.isEmpty() || !url.isValid() || !isServiceHost ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return url;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString &piece : query.split(QLatin1Char('&')))
        if (piece.startsWith(QLatin1String("auth="), Qt::CaseInsensitive)) return url;
    QUrl extended = url;
    const QString auth = QStringLiteral("Auth=") + percentEncoded(dtsSessionID);
    extended.setQuery(query.isEmpty() ? auth : query + QLatin1Char('&') + auth, QUrl::StrictMode);
    return extended;
}

void CoreORVO::showUrl(const QUrl &url) {
    sharedInstance()->browserOpener_(urlWithAuth(url));
}

// An empty opener puts LinkHandler::openInBrowser back.
void CoreORVO::setBrowserOpener(BrowserOpener opener) {
    sharedInstance()->browserOpener_ =
        opener ? std::move(opener) : BrowserOpener(&LinkHandler::openInBrowser);
}

// ---- sounds

void CoreORVO::playSoundWithPrefsKey(const QString &key) {
    // Stays silent without a session or in DoNotDisturb. Both keys carry the user name: for key K
    // and user name U they are "KEnabled U" and "KName U". The sound plays only when it is enabled
    // and has a name.
    auto *session = LoginSession::sharedInstance();
    if (!session || session->onlineState() == onlinestate::DoNotDisturb) return;
    const UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString enabledKey = QStringLiteral("%1Enabled %2").arg(key, session->userName());
    const QString nameKey = QStringLiteral("%1Name %2").arg(key, session->userName());
    const QString name = defaults.stringForKey(nameKey);
    if (!defaults.boolForKey(enabledKey) || name.isEmpty()) return;
    if (auto *media = MediaDevices::sharedInstance()) media->playSoundNamed(name);
}
