/*
 * Runs the client side of the presence server: on connecting it logs in, then the bytes it reads
 * are cut into messages by the framer, decoded as UTF-8, parsed and dispatched by command to the
 * recv handlers. Those handlers update the LoginSession's pals, profile ratings and server time
 * offset and post Will/Did change notifications. An idle timer sends heartbeats, adds a GMT
 * request on every fifth one, and reconnects to the default server after two go unanswered. Server
 * data relays carry call invitations and their answers between members; incoming invitations are
 * declined, auto-accepted or handed to the CallPrompt. Every socket callback holds a CallbackGuard
 * scope, so release() from inside a handler defers deletion until the read loop has returned.
 */
#include "protocols/DTSController.h"
#include "protocols/ServiceAddresses.h"

#include "foundation/OrvoUtils.h"
#include "foundation/StringUtils.h"
#include "foundation/URLEncoding.h"
#include "platform/DisplayNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/OutsideTexts.h"
#include "platform/UserDefaults.h"
#include "protocols/COSCache.h"
#include "protocols/CallPrompt.h"
#include "protocols/CallServices.h"
#include "protocols/CommunityServices.h"
#include "protocols/DTSMessage.h"
#include "protocols/DTSNotifications.h"
#include "protocols/DTSRequests.h"
#include "protocols/InviteCache.h"
#include "protocols/RelayPayloads.h"
#include "protocols/SessionServices.h"
#include "protocols/WebServiceServices.h"
#include "protocols/WindowServices.h"
#include "session/LoginSession.h"
#include "session/OnlineState.h"
#include "session/ProfileKeys.h"
#include "session/SessionNotifications.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <stdexcept>

namespace {

// Prefix for log lines; the outside-text sanitizers also receive it so their own log lines carry
// the same tag.
const QString kLogPrefix = QStringLiteral("[DTS]");
// Not used as a key directly: it passes through LoginSession::userDefaultsKey first, and the key
// that comes back holds the auto-accept setting.
const QString kAutoAcceptCallsKey = QStringLiteral("autoAcceptCalls %@");
const QString kShowDebugVCStatusKey = QStringLiteral("showDebugVCStatus");

// Call-invitation trace lines reach the log only while the showDebugVCStatus default is on.
void debugVC(const QString &line) {
    if (UserDefaults::standardUserDefaults().boolForKey(kShowDebugVCStatusKey)) Log::line(line);
}

// One pal's fields from a state message before they are copied to the real pal.
struct PalPlaceholder {
    qint32 userID = 0;
    QString ipAddress;
    QString localIPAddress;
    quint16 basePort = 0;
    // A pal whose state field never arrives is applied as offline.
    int state = onlinestate::kOfflineCode;
};

// Applies one "lID"/"sIP"/"sLIP"/"lBP"/"iST" field; answers the rest of the key after the prefix,
// or nullopt when the key is none of them.
std::optional<QStringView> applyPalField(PalPlaceholder &pal, QStringView key, const QString &value) {
    static const struct {
        QLatin1StringView prefix;
        void (*apply)(PalPlaceholder &, const QString &);
    } prefixes[] = {
        {QLatin1StringView("lID"),
         [](PalPlaceholder &p, const QString &v) { p.userID = DTSMessage::intFromText(v); }},
        {QLatin1StringView("sIP"), [](PalPlaceholder &p, const QString &v) { p.ipAddress = v; }},
        {QLatin1StringView("sLIP"), [](PalPlaceholder &p, const QString &v) { p.localIPAddress = v; }},
        {QLatin1StringView("lBP"),
         [](PalPlaceholder &p, const QString &v) { p.basePort = quint16(DTSMessage::intFromText(v)); }},
        {QLatin1StringView("iST"),
         [](PalPlaceholder &p, const QString &v) { p.state = DTSMessage::intFromText(v); }},
    };
    // The first prefix that matches wins; none of the five is a prefix of another, so the order
    // never changes the result.
    for (const auto &entry : prefixes) {
        if (key.startsWith(entry.prefix, Qt::CaseInsensitive)) {
            entry.apply(pal, value);
            // The rest names the pal: "lBP12" gives "12", while a bare "iST" gives an empty view.
            return key.mid(entry.prefix.size());
        }
    }
    return std::nullopt;
}

// The prefix a numbered field starts with, or nullopt.
std::optional<QStringView> palFieldNumber(QStringView key) {
    // Only the rest of the key is wanted here; the field is applied to a throwaway placeholder
    // with an empty value, so nothing is kept.
    PalPlaceholder scratch;
    return applyPalField(scratch, key, QString());
}

// An address the server reports for a member, made fit to show as any address from outside.
QString addressField(const QString &text) {
    return outsidetexts::fromOutside(text, orvoutils::OutsideText::Address, kLogPrefix);
}

// The state is left out on purpose, because callers hand it to LoginSession::updatePalState
// together with a flag of their own.
void copyAddresses(PalUser &pal, const PalPlaceholder &from) {
    pal.setIpAddress(addressField(from.ipAddress));
    pal.setLocalIPAddress(addressField(from.localIPAddress));
    pal.setBasePort(from.basePort);
}

// "%m/%d/%Y %H:%M:%S" in UTC.
std::optional<QDateTime> parseServerTime(const QString &text) {
    // Captures month, day and year, then hours, minutes and seconds; blanks may surround the text,
    // and the year may have one to four digits.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(\d{1,2})/(\d{1,2})/(\d{1,4})\s+(\d{1,2}):(\d{1,2}):(\d{1,2})\s*$)"));
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch()) return std::nullopt;
    // QDate takes year, month, day, so the captures go in the order 3, 1, 2; a month of 13 or a
    // day of 32 gives an invalid date and nullopt below.
    const QDate date(m.captured(3).toInt(), m.captured(1).toInt(), m.captured(2).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

// QList::at needs an index within range; every caller checks the field count first.
QString textField(const QList<QByteArray> &fields, qsizetype index) {
    return orvoutils::stringWithDataBestEncoding(fields.at(index));
}

int numberField(const QList<QByteArray> &fields, qsizetype index) {
    return stringutils::intValue(fields.at(index));
}

} // namespace

// The presence host and port from ServiceAddresses become the defaults that every reconnect
// returns to.
DTSController::DTSController(const Collaborators &collaborators, QObject *parent)
    : DTSController(collaborators, ServiceAddresses::presenceHost(), ServiceAddresses::presencePort(),
                    parent) {}

// host_ and port_ start at the defaults; a login redirect changes only port_, and
// resetToDefaultServer puts both back. The delay timer reconnects once kReconnectDelay has passed,
// and the idle timer runs from construction on.
DTSController::DTSController(const Collaborators &collaborators, const QString &defaultHost,
                             quint16 defaultPort, QObject *parent)
    : QObject(parent)
    , with_(collaborators)
    , defaultHost_(defaultHost)
    , defaultPort_(defaultPort)
    , host_(defaultHost)
    , port_(defaultPort)
    , connection_(*this, kLogPrefix, kConnectTimeoutSeconds)
    , delayTimer_(kReconnectDelay, [this] { connectToServer(); }) {
    idleTimer_.setInterval(kIdleInterval);
    QObject::connect(&idleTimer_, &QTimer::timeout, this, &DTSController::idleTimer);
    idleTimer_.start();
}

// The timers are stopped so neither calls back into a half-destroyed object.
DTSController::~DTSController() {
    shutdownTimers();
}

// Called once, by dispose: stops everything at once; deletion waits while a callback is running so
// that no handler returns into a freed object, and nothing more is read from the socket.
void DTSController::playSound(const QString &key) {
    with_.facade.playSoundWithPrefsKey(key);
}

void DTSController::adminMessage(const QString &text) {
    // Admin lines go to the call's transcript with type 3; without a call service they are
    // dropped.
    if (with_.call) with_.call->processAdminMessage(text, 3);
}

void DTSController::removeFromCall(qint64 userID) {
    if (with_.call) with_.call->removeParticipantByUserID(userID);
}

// The timers stop first so that no heartbeat or delayed reconnect fires, then the connection is
// detached; after this, isReleased turns connectToServer and idleTimer into no-ops.
void DTSController::release() {
    shutdownTimers();
    connection_.detach();
    guard_.release(*this);
}

// Stopping the delay timer keeps a pending reconnect from opening a second connection; clearing
// the framer keeps a partial message from the old socket from being joined to the new stream.
void DTSController::connectToServer(QObject *) {
    if (guard_.isReleased()) return;
    delayTimer_.stop();
    framer_.clear();
    connection_.open(host_, port_);
}

// Order matters: close, mark server-reported pals offline, drop any redirect port, connect again.
// The heartbeat count is zeroed last, so the next idle tick sends a heartbeat instead of
// reconnecting again.
void DTSController::reconnect() {
    connection_.close();
    lostPresence();
    resetToDefaultServer();
    connectToServer();
    unansweredHeartbeats_ = 0;
}

bool DTSController::connected() const {
    return connection_.isConnected();
}

void DTSController::shutdownTimers() {
    delayTimer_.stop();
    idleTimer_.stop();
}

// A heartbeat counts as unanswered until recvHeartbeat arrives. Trace: tick 1 sends with 0
// outstanding, tick 2 sends with 1, tick 3 finds 2 and reconnects.
void DTSController::idleTimer() {
    if (guard_.isReleased()) return;
    if (unansweredHeartbeats_ < 2) {
        sendHeartbeat();
        if (++heartbeatCount_ >= 5) {
            sendGMT();
            heartbeatCount_ = 0;
        }
        return;
    }
    Log::line(kLogPrefix, QStringLiteral("no heartbeat reply, reconnecting"));
    reconnect();
}

void DTSController::resetToDefaultServer() {
    host_ = defaultHost_;
    port_ = defaultPort_;
}

// Used after a disconnect or timeout while the session is running: the next attempt goes to the
// default server, never to a redirect port.
void DTSController::startReconnectDelay() {
    resetToDefaultServer();
    delayTimer_.start();
}

void DTSController::postNetworkingState() {
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetworkingStateNotification));
}

// std::exchange clears loggedIn_ and answers its old value, so a second call before the next
// successful login does nothing.
void DTSController::lostPresence() {
    const bool wasLoggedIn = std::exchange(loggedIn_, false);
    LoginSession &session = with_.session;
    if (!wasLoggedIn || !session.pals()) return;
    // Pals this server reported as present are no longer known to be: they show offline until the next
    // login brings their states again. Pals found on the local network stay.
    QList<PalUserPtr> shown;
    for (const PalUserPtr &pal : *session.pals())
        if (pal->onlineState() != onlinestate::kRendezvousCode && isVisibleOnlineState(pal->onlineState()))
            shown << pal;
    if (shown.isEmpty()) return;
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.post(QString::fromLatin1(kWillChangePalsNotification), this);
    for (const PalUserPtr &pal : std::as_const(shown))
        session.updatePalState(pal, onlinestate::kOfflineCode, false);
    center.post(QString::fromLatin1(kDidChangePalsNotification), this);
}

// Socket callbacks.

void DTSController::socketConnected(TCPSocket *) {
    // Login goes out first; the local address is recorded in the session afterwards.
    const CallbackGuard::Scope scope(guard_);
    sendLogin();
    with_.session.setLocalIPAddress(connection_.localAddress());
    postNetworkingState();
}

// Presence is dropped and the state posted even after release; reconnecting is scheduled only
// while not released and while the session's login state is Running.
void DTSController::socketDisconnected(TCPSocket *) {
    const CallbackGuard::Scope scope(guard_);
    lostPresence();
    postNetworkingState();
    if (guard_.isReleased()) return;
    if (with_.session.loginState() == LoginSession::Running) startReconnectDelay();
}

// The socket is closed before the delayed reconnect is scheduled, so no old connection stays open
// next to the new one.
void DTSController::socketTimedOut(TCPSocket *) {
    const CallbackGuard::Scope scope(guard_);
    lostPresence();
    postNetworkingState();
    if (guard_.isReleased()) return;
    connection_.close();
    if (with_.session.loginState() == LoginSession::Running) startReconnectDelay();
}

// All available bytes go into the framer, then complete messages are handled one by one until none
// is left.
void DTSController::socketDataAvailable(TCPSocket *socket) {
    const CallbackGuard::Scope scope(guard_);
    framer_.append(socket->read());
    // A handler may end the session or move to another socket; stop reading this one then.
    while (!guard_.isReleased() && connection_.isCurrent(socket)) {
        std::optional<QByteArray> message = framer_.next();
        if (!message) return;
        handle(*message);
    }
}

// A message that is not valid UTF-8 is dropped whole; nothing of it reaches the dispatcher.
void DTSController::handle(const QByteArray &bytes) {
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        Log::line(kLogPrefix, QStringLiteral("dropped a message that is not UTF-8"));
        return;
    }
    dispatchCommand(text);
}

// Dispatcher.

void DTSController::dispatchCommand(const QString &text) {
    // A second Scope nests inside the reader's, so deletion also waits when this is called from
    // elsewhere. A std::exception from parsing or from a handler, such as a status reply without
    // lngAccountID, drops only that message.
    const CallbackGuard::Scope scope(guard_);
    try {
        dispatch(DTSMessage::parse(text));
    } catch (const std::exception &e) {
        Log::line(kLogPrefix, QStringLiteral("dropped a message: %1").arg(QString::fromUtf8(e.what())));
    }
}

// Looks the command up with a linear, case-sensitive search; FLF and ALF both lead to the forced
// log-off handler.
void DTSController::dispatch(const DTSMessage &message) {
    // Every command the server sends and its handler, fixed at build time.
    struct Entry {
        const char *command;
        void (DTSController::*handle)(const DTSMessage &);
    };
    static constexpr std::array<Entry, 15> kHandlers = {{
        {"LGN", &DTSController::recvLoginResponse},
        {"COS", &DTSController::recvCheckUser},
        {"CHK", &DTSController::recvCheckUsers},
        {"GMT", &DTSController::recvGMT},
        {"URU", &DTSController::recvRatingUpdate},
        {"CNG", &DTSController::recvStateChange},
        {"FLF", &DTSController::recvForcedLogoff},
        {"ALF", &DTSController::recvForcedLogoff},
        {"RLV", &DTSController::recvRatingsRollover},
        {"NMS", &DTSController::recvMessageAvailable},
        {"RRD", &DTSController::recvServerDataRelay},
        {"SRD", &DTSController::recvServerDataRelayResponse},
        {"HBT", &DTSController::recvHeartbeat},
        {"PUP", &DTSController::recvProfileUpdate},
        {"PSU", &DTSController::recvPalStateUpdate},
    }};
    const QString &command = message.command();
    const auto entry = std::find_if(kHandlers.begin(), kHandlers.end(), [&command](const Entry &e) {
        return command == QLatin1String(e.command);
    });
    if (entry == kHandlers.end()) {
        Log::line(kLogPrefix, QStringLiteral("unknown DTS command received: %1").arg(command));
        return;
    }
    (this->*(entry->handle))(message);
}

// Senders.

void DTSController::sendLogin() {
    // Without a socket nothing is written; socketConnected runs this once the socket is there.
    const LoginSession &session = with_.session;
    if (!connection_.hasSocket()) return;
    connection_.write(dtsrequests::login({session.userID(), session.basePort(), session.OrvoOnlineState(),
                                          LoginSession::fingerprintString(), session.sessionID(),
                                          connection_.localAddress()}));
}

void DTSController::sendCheckUser(qint32 userID) {
    connection_.write(dtsrequests::checkUser(userID));
}

// No request is sent when there is no pal list or when it is empty.
void DTSController::sendCheckUsers() {
    const LoginSession &session = with_.session;
    if (!session.pals()) return;
    QList<qint32> userIDs;
    userIDs.reserve(session.pals()->size());
    for (const PalUserPtr &pal : *session.pals())
        userIDs.append(pal->userID());
    if (!userIDs.isEmpty()) connection_.write(dtsrequests::checkUsers(userIDs));
}

void DTSController::sendGMT() {
    connection_.write(dtsrequests::gmt());
}

void DTSController::sendStateChange() {
    if (!connection_.hasSocket()) return;
    connection_.write(dtsrequests::stateChange(with_.session.OrvoOnlineState(), connection_.localAddress()));
}

void DTSController::sendServerDataRelay(qint32 targetUserID, const QString &data) {
    connection_.write(dtsrequests::serverDataRelay(targetUserID, data));
}

// Counted before writing; only a reply in recvHeartbeat zeroes the count again.
void DTSController::sendHeartbeat() {
    ++unansweredHeartbeats_;
    connection_.write(dtsrequests::heartbeat());
}

bool DTSController::isVisibleOnlineState(int code) {
    return onlinestate::isVisible(code);
}

bool DTSController::isFirewallOnlineState(int code) {
    return onlinestate::isFirewall(code);
}

// Received messages.

void DTSController::recvLoginResponse(const DTSMessage &message) {
    // A reply without intReturnValue reads as -1, which takes the refusal path.
    const int code = message.intValue(u"intReturnValue", -1);
    const std::optional<QString> redirectPort = message.value(u"lngRedirectPort");
    const std::optional<QString> internetAddress = message.value(u"strInternetIPAddress");
    const std::optional<QString> dtsSessionID = message.value(u"strDTSSessionID");
    // The internet address and the DTS session ID are stored before the code is checked, so a
    // refused or redirected login updates them too.
    if (internetAddress) with_.session.setRealIPAddress(*internetAddress);
    if (dtsSessionID) with_.session.setDtsSessionID(*dtsSessionID);
    if (code == 0) {
        loggedIn_ = true;
        loginRefused_ = false;
        sendCheckUsers();
        sendGMT();
        NotificationCenter::defaultCenter().post(QString::fromLatin1(kDTSLoginNotification), this);
        postNetworkingState();
        return;
    }
    // No redirect port reads as 0; together with the 1 to 65535 check, "0" or "70000" falls
    // through to a refusal.
    const int port = redirectPort ? DTSMessage::intFromText(*redirectPort) : 0;
    connection_.close();
    lostPresence();
    // A redirect stays on the same host; a port that is no port counts as a refusal.
    if (code == 140 && internetAddress && port > 0 && port <= 65535) {
        // Only the port changes: the next connection goes to the same host_. A port of 8081 is
        // used as it stands.
        port_ = quint16(port);
        connectToServer();
        return;
    }
    Log::line(kLogPrefix, QStringLiteral("login refused, error %1").arg(code));
    // A refusal schedules no reconnect here; the flag stays set until a later login succeeds.
    loginRefused_ = true;
    postNetworkingState();
}

// A reply without lngAccountID throws, and dispatchCommand logs it and drops it.
void DTSController::recvCheckUser(const DTSMessage &message) {
    const std::optional<QString> userID = message.value(u"lngAccountID");
    if (!userID) throw std::runtime_error("status reply without lngAccountID");
    QVariantMap record;
    record.insert(presencekeys::userID, DTSMessage::intFromText(*userID));
    // The record is built before the return value is checked; addresses pass through the
    // outside-text filter before anyone sees them.
    if (auto v = message.value(u"strInternetIPAddress"))
        record.insert(presencekeys::ipAddress, addressField(*v));
    if (auto v = message.value(u"strLocalIP")) record.insert(presencekeys::localIPAddress, addressField(*v));
    if (auto v = message.value(u"lngBasePort"))
        record.insert(presencekeys::basePort, DTSMessage::intFromText(*v));
    if (auto v = message.value(u"intStatus")) record.insert(presencekeys::state, DTSMessage::intFromText(*v));
    // A nonzero or missing return value throws the record away; nothing is cached or posted.
    if (message.intValue(u"intReturnValue", -1) != 0) return;
    with_.presenceCache.addObject(record);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kCheckUserNotification), this, record);
}

// Fields come numbered, as in "lID1", "iST1", "lID2". A count of 2 keeps numbers 1 and 2, and
// "sIP3" is logged and ignored.
void DTSController::recvCheckUsers(const DTSMessage &message) {
    const int returnValue = message.intValue(u"intReturnValue", -1);
    const int userCount = message.intValue(u"intUserCount", 0);
    // Only the numbers that occur get a placeholder: the count is the server's word, not a size.
    std::map<int, PalPlaceholder> placeholders;
    for (const DTSMessage::Field &field : message.fields()) {
        const std::optional<QStringView> number = palFieldNumber(field.key);
        if (!number) continue;
        const int k = DTSMessage::intFromText(*number);
        if (k < 1 || k > userCount) {
            Log::line(kLogPrefix, QStringLiteral("ignored pal field %1 beyond the count %2")
                                      .arg(field.key, QString::number(userCount)));
            continue;
        }
        // std::map creates the placeholder on first use, and a repeated field replaces the earlier
        // value; pals are later visited in ascending number order.
        applyPalField(placeholders[k], field.key, field.value);
    }
    LoginSession &session = with_.session;
    // Fields are parsed even when the reply failed, so out-of-range fields are still logged; a
    // failed reply changes no pal.
    if (returnValue != 0) return;
    auto &center = NotificationCenter::defaultCenter();
    center.post(QString::fromLatin1(kWillChangePalsNotification), this);
    for (const auto &[k, placeholder] : placeholders) {
        // Only members already on the pal list are updated; numbers whose user ID is not a pal are
        // skipped.
        if (const PalUserPtr pal = session.palForID(placeholder.userID)) {
            copyAddresses(*pal, placeholder);
            session.updatePalState(pal, placeholder.state, false);
        }
    }
    center.post(QString::fromLatin1(kDidChangePalsNotification), this);
}

// Scans the raw lines for "dteSystemDateTime:"; the key is matched case-insensitively, and when
// several lines match, the last valid one wins.
void DTSController::recvGMT(const DTSMessage &message) {
    for (const QString &line : message.lines()) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0 || line.left(colon).compare(u"dteSystemDateTime", Qt::CaseInsensitive) != 0) continue;
        const std::optional<QDateTime> serverTime = parseServerTime(line.mid(colon + 1));
        if (!serverTime) continue;
        // Positive when the server is ahead: 1500 ms ahead gives 1 second, 1500 ms behind gives
        // -1.
        const qint64 deltaMs = QDateTime::currentDateTimeUtc().msecsTo(*serverTime);
        const qint64 seconds = deltaMs / 1000; // cut towards zero
        // The clamp keeps a huge offset within the qint32 range the session receives.
        with_.session.setGMTDelta(std::clamp<qint64>(seconds, std::numeric_limits<qint32>::min(),
                                                     std::numeric_limits<qint32>::max()));
    }
}

// Values are stored only when a profile exists, yet the notification is always posted, with an
// empty map when there is no profile.
void DTSController::recvRatingUpdate(const DTSMessage &message) {
    const RecordPtr profile = with_.session.profile();
    auto store = [&profile](const QString &key, int value) {
        if (profile) profile->insert(key, value);
    };
    for (const DTSMessage::Field &field : message.fields()) {
        const int value = DTSMessage::intFromText(field.value);
        if (field.key.compare(u"lngOverallRating", Qt::CaseInsensitive) == 0) {
            store(profilekeys::overallRating, value);
        } else if (field.key.compare(u"lngDailyPosRating", Qt::CaseInsensitive) == 0) {
            const int stored = profile ? profile->value(profilekeys::positiveRating).toInt() : 0;
            // The sound plays only on a rise: with 4 stored, a new 5 plays it and a new 4 does
            // not. Without a profile the stored value counts as 0, so any positive value plays it.
            if (value > stored) playSound(QStringLiteral("positiveRatingSound"));
            store(profilekeys::positiveRating, value);
        } else if (field.key.compare(u"intRatingLevel", Qt::CaseInsensitive) == 0) {
            store(profilekeys::ratingLevel, value);
        }
    }
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kRatingsHaveChangedNotification), this,
                                             profile ? *profile : QVariantMap());
}

void DTSController::recvStateChange(const DTSMessage &message) {
    const int code = message.intValue(u"intReturnValue", -1);
    if (code != 0) Log::line(kLogPrefix, QStringLiteral("change state failed, error %1").arg(code));
}

// The default text applies unless strMessage is present; that text is URL-decoded, falling back to
// the raw text when decoding fails, then filtered as multi-line outside text.
void DTSController::recvForcedLogoff(const DTSMessage &message) {
    QString text = tr("You have been logged off the Orvo VideoChat system.  Your account has been logged in "
                      "from somewhere else.");
    if (const std::optional<QString> custom = message.value(u"strMessage"))
        text = outsidetexts::fromOutside(urlencoding::urlDecode(*custom).value_or(*custom),
                                         orvoutils::OutsideText::SeveralLines, kLogPrefix);
    Log::line(kLogPrefix, QStringLiteral("forced log-off"));
    // Ending the session disposes this client; deletion waits until the reader has unwound.
    WindowServices &windows = with_.windows;
    with_.facade.endSession();
    disposeIfLive();
    windows.runAlertPanel(tr("You have been logged off"), text);
}

void DTSController::recvRatingsRollover(const DTSMessage &) {
    const RecordPtr profile = with_.session.profile();
    if (profile) {
        // A rollover zeroes both the positive and the negative rating; the overall rating and the
        // level stay.
        profile->insert(profilekeys::negativeRating, 0);
        profile->insert(profilekeys::positiveRating, 0);
    }
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kRatingsHaveChangedNotification), this,
                                             profile ? *profile : QVariantMap());
}

void DTSController::recvMessageAvailable(const DTSMessage &) {
    with_.webService.retrieveQMList();
}

void DTSController::recvHeartbeat(const DTSMessage &message) {
    // Any reply clears the outstanding count, even one with an error code, since the server has
    // answered.
    unansweredHeartbeats_ = 0;
    const int code = message.intValue(u"intReturnValue", -1);
    if (code != 0) Log::line(kLogPrefix, QStringLiteral("heartbeat failed, error %1").arg(code));
}

void DTSController::recvProfileUpdate(const DTSMessage &message) {
    // The picture cache ID is forwarded only when the chat-room client is registered; the profile
    // data is fetched again in every case.
    if (const std::optional<QString> picCacheID = message.value(u"strPicCacheID"))
        if (with_.community) with_.community->setPicCacheID(*picCacheID);
    with_.webService.retrieveProfileData(with_.session.userID(), true, true, true, QString(), QString(),
                                         QString());
}

// Numbered fields such as "lID1" are skipped; a repeated unnumbered field replaces the earlier
// value; an update for a user who is not a pal changes nothing.
void DTSController::recvPalStateUpdate(const DTSMessage &message) {
    PalPlaceholder placeholder;
    for (const DTSMessage::Field &field : message.fields()) {
        // Only the unnumbered forms belong to this message.
        PalPlaceholder scratch;
        const std::optional<QStringView> rest = applyPalField(scratch, field.key, field.value);
        if (rest && rest->isEmpty()) applyPalField(placeholder, field.key, field.value);
    }
    LoginSession &session = with_.session;
    const PalUserPtr pal = session.palForID(placeholder.userID);
    if (!pal) return;
    copyAddresses(*pal, placeholder);
    auto &center = NotificationCenter::defaultCenter();
    center.post(QString::fromLatin1(kWillChangePalsNotification), this);
    // The notification carries the pushed flag and the pal's user ID, so listeners can tell this
    // push from a bulk refresh.
    session.updatePalState(pal, placeholder.state, true);
    const QVariantMap pushed = {{QString::fromLatin1(kPalsChangePushedKey), true},
                                {QString::fromLatin1(kPalsChangePushedUserIDKey), pal->userID()}};
    center.post(QString::fromLatin1(kDidChangePalsNotification), this, pushed);
}

// Call invitation relay.

void DTSController::relay(qint32 targetUserID, const QString &payload, std::optional<qint32> invitedUserID) {
    // Only invitations record their user; answers pass nullopt, so a failed delivery reported
    // later cannot be blamed on the member who was answered.
    lastRelayInvitation_ = invitedUserID;
    sendServerDataRelay(targetUserID, payload);
}

void DTSController::sendInvitation(qint32 userID, const QString &name, quint16 voicePort) {
    const LoginSession &session = with_.session;
    debugVC(QStringLiteral("[VC] sending videochat invitation (p2p) to %1 (%2).")
                .arg(name, QString::number(userID)));
    // The invitation is recorded before it is sent, so an answer (RIN) or a failed delivery (SRD)
    // can look up the invited member's name.
    with_.invitations.addObject({{invitekeys::userID, userID}, {invitekeys::name, name}});
    relay(userID,
          relaypayloads::invitation(session.userID(), session.displayName(), session.realIPAddress(),
                                    session.basePort(), voicePort),
          userID);
}

// The address and port are the hosting node's, given by the caller, rather than our own real
// address and base port.
void DTSController::sendHostedVideochatInvitation(qint32 userID, const QString &name,
                                                  const QString &ipAddress, qint64 port) {
    const LoginSession &session = with_.session;
    debugVC(QStringLiteral("[VC] sending videochat invitation (server-hosted) to %1 (%2).")
                .arg(name, QString::number(userID)));
    with_.invitations.addObject({{invitekeys::userID, userID}, {invitekeys::name, name}});
    relay(userID, relaypayloads::hostedInvitation(session.userID(), session.displayName(), ipAddress, port),
          userID);
}

void DTSController::sendAcceptInvitation(const CallParticipantPtr &participant) {
    if (!participant) return;
    const qint32 ownID = with_.session.userID();
    auto *call = with_.call;
    // Without a call service, or when the call will not take the participant, a negative answer
    // goes out instead.
    if (!call || !call->addParticipant(participant)) {
        relay(participant->userID(), relaypayloads::answer(false, ownID), std::nullopt);
        return;
    }
    // The answer goes out before any link is opened; a relayed participant gets a conference node
    // link, a direct one a data link plus the host voice port.
    relay(participant->userID(), relaypayloads::answer(true, ownID), std::nullopt);
    if (participant->usingConfNode()) {
        call->openConferenceNodeLink(participant->ipAddress(), participant->basePort());
    } else {
        call->openDataLink(participant->ipAddress(), participant->basePort());
        call->setupHostVoicePort(participant->voicePort(), participant);
    }
}

void DTSController::sendDeclineInvitation(const CallParticipantPtr &participant) {
    if (!participant) return;
    relay(participant->userID(), relaypayloads::answer(false, with_.session.userID()), std::nullopt);
}

void DTSController::sendVideochatProtocolQueryResponse(qint32 userID) {
    const LoginSession &session = with_.session;
    relay(userID, relaypayloads::protocolAnswer(session.userID(), session.realIPAddress()), std::nullopt);
}

// The member the presence server says a relay delivery came from; none when it does not say.
static std::optional<qint32> relaySender(const DTSMessage &message) {
    // The account ID is trimmed and must be a positive integer; a missing field, "0", "-3" or
    // "abc" gives nullopt.
    const std::optional<QString> field = message.value(u"lngAccountID");
    bool ok = false;
    const qint32 userID = field ? field->trimmed().toInt(&ok) : 0;
    return ok && userID > 0 ? std::optional<qint32>(userID) : std::nullopt;
}

void DTSController::recvServerDataRelay(const DTSMessage &message) {
    const std::optional<QString> payload = message.value(u"strData");
    if (!payload) return;
    // The payload is split on ';' as UTF-8 bytes, and the kind is upper-cased, so "vci" counts as
    // "VCI".
    const QList<QByteArray> fields = stringutils::componentsSeparatedByCString(payload->toUtf8(), ";");
    if (fields.isEmpty()) return;
    const QByteArray kind = fields.first().toUpper();
    // VCP with two fields is a query and with four or more an answer; VCP with three fields, or
    // any other kind, is ignored without a log line.
    if (kind == "VCI")
        recvVideochatInvitation(fields, false, relaySender(message));
    else if (kind == "VCS")
        recvVideochatInvitation(fields, true, relaySender(message));
    else if (kind == "RIN")
        recvVideochatInvitationResponse(fields);
    else if (kind == "VCP" && fields.size() == 2)
        recvVideochatProtocolQuery(fields);
    else if (kind == "VCP" && fields.size() >= 4)
        recvVideochatProtocolQueryResponse(fields);
}

// Fields: kind, user ID, name, address, base port, and an optional voice port. At least five are
// needed, or the throw drops the message.
void DTSController::recvVideochatInvitation(const QList<QByteArray> &fields, bool isHosted,
                                            std::optional<qint32> sender) {
    if (fields.size() < 5) throw std::runtime_error("invitation with missing fields");
    const LoginSession &session = with_.session;
    const qint32 userID = numberField(fields, 1);
    const QString name = displaynames::fromOutside(textField(fields, 2), kLogPrefix);
    const QString address = addressField(textField(fields, 3));
    const auto basePort = quint16(numberField(fields, 4));
    debugVC(QStringLiteral("[VC] received videochat invitation (%1) from %2 (%3).")
                .arg(isHosted ? QStringLiteral("server-hosted") : QStringLiteral("p2p"), name,
                     QString::number(userID)));
    auto *call = with_.call;
    // Passed in the order of makeParticipant: no local IP, not behind a firewall, hosting, and a
    // conference node only for server-hosted invitations.
    const CallParticipantPtr participant =
        call ? call->makeParticipant(userID, name, address, basePort, QString(), false, true, isHosted)
             : std::make_shared<CallParticipant>(userID, name, address, basePort, QString(), false, true,
                                                 isHosted);
    if (fields.size() > 5) participant->setVoicePort(quint16(numberField(fields, 5)));

    // The checks run in order: decline reasons, a pending invitation, then the sound, auto-accept,
    // and finally the prompt.
    if (const std::optional<QString> reason = declineReason(session, participant)) {
        debugVC(*reason);
        sendDeclineInvitation(participant);
        return;
    }
    // One invitation at a time: the caller on screen keeps the prompt, a second caller is declined.
    if (const auto *prompt = with_.prompt; prompt && prompt->isInvitationInProgress()) {
        debugVC(QStringLiteral("[VC] refusing server invitation from %1.  another invitation is pending.")
                    .arg(name));
        sendDeclineInvitation(participant);
        return;
    }
    playSound(QStringLiteral("invitationSound"));
    // The setting is looked up under the key the session derives from kAutoAcceptCallsKey.
    const bool autoAccept =
        UserDefaults::standardUserDefaults().boolForKey(session.userDefaultsKey(kAutoAcceptCallsKey));
    if (autoAccept && mayAutoAccept(session, *participant, sender)) {
        sendAcceptInvitation(participant);
        return;
    }
    if (auto *prompt = with_.prompt) {
        prompt->setParticipant(participant);
        prompt->showWindow();
        return;
    }
    // Without a prompt nobody can answer: the invitation is left to run out at the inviter's end.
    Log::line(
        kLogPrefix,
        QStringLiteral("no incoming-call prompt: the invitation from user %1 stays unanswered").arg(userID));
}

// The reasons are checked in order: do not disturb or away, the refuse list, pals only, then our
// own name or ID, no call service, or a call that is full. The answer is the log text.
std::optional<QString> DTSController::declineReason(const LoginSession &session,
                                                    const CallParticipantPtr &participant) const {
    const QString &name = participant->name();
    const int state = session.onlineState();
    if (state == onlinestate::DoNotDisturb || state == onlinestate::Away)
        return QStringLiteral("[VC] refusing server invitation from %1 because our status is '%2'.")
            .arg(name, state == onlinestate::DoNotDisturb ? QStringLiteral("do not disturb")
                                                          : QStringLiteral("away"));
    if (session.isUserRefused(participant->userID()))
        return QStringLiteral("[VC] refusing server invitation from %1.  user is on our refuse list.")
            .arg(name);
    if (session.onlyVCFromPals() && !session.palForID(participant->userID()))
        return QStringLiteral("[VC] refusing server invitation from %1.  user is not on our pal list.")
            .arg(name);
    // Our own user ID counts like our own name: nobody may call us as ourselves.
    const auto *call = with_.call;
    // "Full" also covers having no call service and a caller who claims our name or our user ID.
    if (name == session.userName() || participant->userID() == session.userID() || !call ||
        !call->canAddParticipant(participant))
        return QStringLiteral("[VC] refusing server invitation from %1.  the videochat is full.").arg(name);
    return std::nullopt;
}

// The payload's own user ID is only a claim. A claimed pal is believed when the presence server names
// that pal as the delivery's sender, or when the invitation comes from the address the server reported
// for that pal (a relayed invitation names the node's address, so only the server's word can vouch).
bool DTSController::mayAutoAccept(const LoginSession &session, const CallParticipant &participant,
                                  std::optional<qint32> sender) const {
    // Trace for a claimed pal 42: sender 42 accepts; sender 7 refuses even when the address
    // matches; with no sender, only the pal's stored, non-empty address equal to the invitation's
    // address accepts.
    const PalUserPtr pal = session.palForID(participant.userID());
    if (!pal) return false;
    if (sender) return *sender == participant.userID();
    return !pal->ipAddress().isEmpty() && pal->ipAddress() == participant.ipAddress();
}

// The answering user's ID is field 3; an answer from someone we never invited is ignored.
void DTSController::recvVideochatInvitationResponse(const QList<QByteArray> &fields) {
    if (fields.size() < 4) throw std::runtime_error("invitation answer with missing fields");
    const qint32 userID = numberField(fields, 3);
    const std::optional<QVariantMap> record = with_.invitations.objectForUserID(userID);
    if (!record) return;
    const QString name = record->value(invitekeys::name).toString();
    // Anything but a case-insensitive "YES" counts as a decline, which posts a line and removes
    // the member from the call.
    if (fields.at(1).toUpper() != "YES") {
        adminMessage(tr("%1 has declined your invitation.").arg(name));
        removeFromCall(userID);
        return;
    }
    adminMessage(tr("%1 has accepted your invitation.").arg(name));
    playSound(QStringLiteral("enterVideoChat2Sound"));
    auto *call = with_.call;
    if (!call) return;
    // Guests of one relayed call share the node that the others already use.
    const QList<CallParticipantPtr> participants = call->participants();
    CallParticipantPtr source;
    // The last relayed participant with a nonzero ID other than the newcomer is the one whose node
    // is shared.
    for (const CallParticipantPtr &p : participants)
        if (p->usingConfNode() && p->userID() != 0 && p->userID() != userID) source = p;
    if (!source) return;
    for (const CallParticipantPtr &p : participants) {
        // Only the newcomer's relayed entries take over the node controller, address and base
        // port; direct participants keep their own.
        if (p->userID() == userID && p->usingConfNode()) {
            p->setConferenceNodeController(source->conferenceNodeController());
            p->setIPAddress(source->ipAddress());
            p->setBasePort(source->basePort());
        }
    }
}

void DTSController::recvVideochatProtocolQuery(const QList<QByteArray> &fields) {
    // Field 1 is the asker's user ID; the reply goes back through the relay.
    sendVideochatProtocolQueryResponse(numberField(fields, 1));
}

void DTSController::recvVideochatProtocolQueryResponse(const QList<QByteArray> &) {}

// Every nonzero intReturnCode field is checked against the most recent invitation record and the
// user of the last relayed invitation.
void DTSController::recvServerDataRelayResponse(const DTSMessage &message) {
    for (const DTSMessage::Field &field : message.fields()) {
        if (field.key.compare(u"intReturnCode", Qt::CaseInsensitive) != 0 ||
            DTSMessage::intFromText(field.value) == 0)
            continue;
        // Only an invitation can be blamed; a lost answer removes nobody from the call.
        const std::optional<QVariantMap> record = with_.invitations.mostRecentObject();
        // The member is blamed only when the latest recorded invitation and the last relayed
        // invitation name the same user; otherwise the code is skipped.
        if (!record || !lastRelayInvitation_ ||
            record->value(invitekeys::userID).toLongLong() != *lastRelayInvitation_)
            continue;
        adminMessage(tr("%1 was not available to receive your invitation.")
                         .arg(record->value(invitekeys::name).toString()));
        removeFromCall(*lastRelayInvitation_);
    }
}
