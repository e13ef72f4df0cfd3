/*
 * Talks to a directory server over one TCP connection using ";"-separated, "<ET>"-terminated text
 * messages. On connect it sends the login and asks for the welcome text; the welcome reply
 * triggers the user-list request, and list and ping replies re-arm a watchdog whose expiry
 * reconnects, as a disconnect does after the retry interval. Incoming bytes collect in reader_,
 * and each complete message is dispatched by command to a recv handler; a handler that throws
 * loses only that message. After release, the guard turns reconnecting, writing and arming the
 * watchdog into no-ops.
 */
#include "protocols/QBSController.h"

#include "foundation/OrvoUtils.h"
#include "foundation/StringUtils.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/OutsideTexts.h"
#include "protocols/DTSNotifications.h"
#include "protocols/DirectoryServices.h"
#include "protocols/DirectoryUserRecords.h"
#include "protocols/QBSNotifications.h"
#include "session/LoginSession.h"
#include "session/OnlineState.h"
#include "session/SessionFacade.h"

#include <QCoreApplication>
#include <map>
#include <stdexcept>

namespace {
using orvoutils::OutsideText;
const QString kLogPrefix = QStringLiteral("[QBS]");
const QString kIPAddressKey = QStringLiteral("ip_address");
const QString kPortKey = QStringLiteral("port");
const QString kDescriptionKey = QStringLiteral("description");

// A text of the member's own as a field: a ";" would split it and a terminator would end the message.
QString fieldText(QString text) {
    // For example "a;b<ET>" goes out as "a:b(ET)".
    text.replace(QLatin1Char(';'), QLatin1Char(':'));
    text.replace(QLatin1String("<ET>"), QLatin1String("(ET)"));
    return text;
}

// message("LGN", {"5", "x"}) gives "LGN;5;x;<ET>": every field, the last one too, is followed by
// ";", and no fields gives "INT;<ET>".
QByteArray message(const char *command, const QStringList &fields) {
    QByteArray bytes = QByteArray(command) + ';';
    for (const QString &field : fields)
        bytes += field.toUtf8() + ';';
    return bytes + "<ET>";
}

const QByteArray &field(const QList<QByteArray> &fields, qsizetype index) {
    // Throws instead of reading past the end; dispatchCommand catches the exception and drops the
    // whole message.
    if (index >= fields.size()) throw std::out_of_range("too few fields");
    return fields[index];
}

QString textField(const QList<QByteArray> &fields, qsizetype index) {
    return orvoutils::stringWithDataBestEncoding(field(fields, index));
}

// A field from the server made fit to show as its kind of text.
QString textField(const QList<QByteArray> &fields, qsizetype index, orvoutils::OutsideText kind) {
    return outsidetexts::fromOutside(textField(fields, index), kind, kLogPrefix);
}

QList<QByteArray> fieldsOf(const QBSMessage &message) {
    return stringutils::componentsSeparatedByCString(message.data, ";");
}

bool isStaff() {
    // Staff, with an access level above zero, ask for the LSA list with their session ID and
    // ignore BSY.
    return SessionFacade::userAccessLevel() > 0;
}
} // namespace

QBSController::QBSController(const Collaborators &collaborators, QObject *parent)
    : QObject(parent)
    , session_(collaborators.session)
    , pane_(collaborators.pane)
    , connection_(*this, kLogPrefix, kConnectTimeoutSeconds)
    , watchdog_(kWatchdogInterval, [this] { pingTimer(); }) {
    // The first server is the session's home directory; if there is none, reconnect only closes
    // the connection.
    currentServer_ = session_.homeDirectory();
}

QBSController::~QBSController() {
    // Stopping the watchdog keeps its callback from reaching a destroyed controller.
    shutdownTimers();
}

// Deletion waits while a callback is running, so that no handler returns into a freed object.
void QBSController::release() {
    shutdownTimers();
    closeSocket();
    guard_.release(*this);
}

void QBSController::setWatchdogIntervals(std::chrono::milliseconds watchdog,
                                         std::chrono::milliseconds retry) {
    // New intervals take effect the next time the watchdog is armed.
    watchdogInterval_ = watchdog;
    retryInterval_ = retry;
}

// Connection.

void QBSController::reconnect(QObject *) {
    if (guard_.isReleased()) return;
    // The pane shows offline and the old socket is closed before the new one opens; without a
    // server the connection stays closed.
    if (DirectoryServices *p = pane_) p->showQBSStatus(false);
    closeSocket();
    if (!currentServer_) return;
    connection_.open(currentServer_->value(kIPAddressKey).toString(),
                     stringutils::intValue(currentServer_->value(kPortKey).toString().toUtf8()));
    // The server joins the recent list when the attempt starts, not when it succeeds.
    if (DirectoryServices *p = pane_) p->addRecentServer(*currentServer_);
}

void QBSController::connectToServer(const QVariantMap &server) {
    if (guard_.isReleased()) return;
    // Stored before reconnect, so later watchdog reconnects go to this server as well.
    currentServer_ = server;
    reconnect();
    if (DirectoryServices *p = pane_) {
        p->leaveChat();
        p->setupForInterest(std::nullopt);
    }
}

bool QBSController::connected() const {
    return connection_.isConnected();
}

void QBSController::pingTimer() {
    // The watchdog fires when no list or ping arrives in time: the connection is dropped and
    // reopened to the same server.
    shutdownTimers();
    reconnect();
}

void QBSController::shutdownTimers() {
    watchdog_.stop();
}

void QBSController::startWatchdog(std::chrono::milliseconds interval) {
    if (!guard_.isReleased()) watchdog_.start(interval);
}

void QBSController::closeSocket() {
    // The buffer goes with the socket, so a partial message from the old connection never joins
    // bytes from the new one.
    reader_.reset();
    connection_.discard();
}

void QBSController::postNetworkingState() {
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kNetworkingStateNotification));
}

void QBSController::write(const QByteArray &bytes) {
    if (!guard_.isReleased()) connection_.write(bytes);
}

// Socket callbacks.

void QBSController::socketConnected(TCPSocket *) {
    const CallbackGuard::Scope scope(guard_);
    if (DirectoryServices *p = pane_) p->showQBSStatus(true);
    postNetworkingState();
    // The login goes out before the welcome request.
    sendLogin();
    sendGetWelcomeMessage();
}

void QBSController::socketDisconnected(TCPSocket *) {
    const CallbackGuard::Scope scope(guard_);
    closeSocket();
    if (DirectoryServices *p = pane_) p->showQBSStatus(false);
    postNetworkingState();
    // Only a disconnect arms the retry; socketTimedOut arms none.
    startWatchdog(retryInterval_);
}

void QBSController::socketTimedOut(TCPSocket *) {
    const CallbackGuard::Scope scope(guard_);
    closeSocket();
    if (DirectoryServices *p = pane_) p->showQBSStatus(false);
    postNetworkingState();
}

void QBSController::socketDataAvailable(TCPSocket *socket) {
    const CallbackGuard::Scope scope(guard_);
    reader_.append(socket->read());
    // A handler may move to another server or end the session; this socket is not read further then.
    while (!guard_.isReleased() && connection_.isCurrent(socket)) {
        // nullopt until a complete message is buffered; leftover bytes wait for the next read.
        std::optional<QBSMessage> next = reader_.next();
        if (!next) return;
        dispatchCommand(*next);
    }
}

// Senders.

void QBSController::sendLogin() {
    if (!connection_.hasSocket()) return;
    const LoginSession &session = session_;
    const DirectoryServices *media = pane_;
    const bool listed = session.showInDirectory() && session.onlineState() != onlinestate::Invisible;
    QString state = QString::number(session.OrvoOnlineState());
    const QString localAddress = connection_.localAddress();
    if (localAddress != session.realIPAddress()) state += QLatin1Char(':') + localAddress;
    const QString version = QCoreApplication::applicationVersion();
    // The version field repeats the application version, e.g. "3.0 (Mac v3.0)".
    write(message("LGN",
                  {QString::number(session.userID()), fieldText(session.displayName()),
                   fieldText(session.emailAddress()), fieldText(session.location()),
                   fieldText(session.directoryComment()), QStringLiteral("1"),
                   media && media->hasCamera() ? QStringLiteral("YES") : QStringLiteral("NO"),
                   QStringLiteral("YES"), fieldText(QStringLiteral("%1 (Mac v%2)").arg(version, version)),
                   listed ? QStringLiteral("YES") : QStringLiteral("NO"), QStringLiteral("YES"),
                   QStringLiteral("1.2"), QString::number(session.basePort()), fieldText(state)}));
}

void QBSController::sendGetWelcomeMessage() {
    write(message("INT", {}));
}

void QBSController::sendGetUserList() {
    // The list is cleared and the reload posted before asking, so windows show an empty list until
    // the reply arrives.
    session_.setDirectoryUsers(std::make_shared<RecordList>());
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kReloadDirectoryUsersNotification), this);
    if (isStaff())
        write(message("LSA", {fieldText(session_.dtsSessionID())}));
    else
        write(message("LSC", {}));
}

void QBSController::sendPing() {
    write(message("PNG", {}));
}

// Dispatcher.

void QBSController::dispatchCommand(const QBSMessage &message) {
    const CallbackGuard::Scope scope(guard_);
    using Handler = void (QBSController::*)(const QBSMessage &);
    // Built once; unknown commands are dropped silently, and LSC and LSA share one handler that
    // tells them apart by command.
    static const std::map<QByteArray, Handler> handlers = {
        {"INT", &QBSController::recvWelcomeMessage}, {"LSC", &QBSController::recvUserList},
        {"LSA", &QBSController::recvUserList},       {"VCL", &QBSController::recvServerList},
        {"SVC", &QBSController::recvServices},       {"MSG", &QBSController::recvServerMessage},
        {"CUI", &QBSController::recvChangeUserInfo}, {"PNG", &QBSController::recvPing},
        {"RDM", &QBSController::recvRedirect},       {"BSY", &QBSController::recvBusy},
    };
    const auto it = handlers.find(message.command);
    if (it == handlers.end()) return;
    try {
        (this->*(it->second))(message);
    } catch (const std::exception &e) {
        // Whatever a handler changed before throwing stays changed.
        Log::line(kLogPrefix, QStringLiteral("dropped a %1 message: %2")
                                  .arg(QString::fromLatin1(message.command), QString::fromUtf8(e.what())));
    }
}

// Received messages.

void QBSController::recvWelcomeMessage(const QBSMessage &message) {
    const QList<QByteArray> fields = fieldsOf(message);
    // An empty welcome text is still a welcome: the list is asked for after it.
    if (DirectoryServices *p = pane_)
        p->setDirectoryMessage(fields.isEmpty() ? QString()
                                                : textField(fields, 0, OutsideText::SeveralLines));
    sendGetUserList();
}

void QBSController::recvUserList(const QBSMessage &message) {
    auto users = std::make_shared<RecordList>();
    // Without list text the list becomes empty, but the counts are still taken; LSA text is parsed
    // with the staff flag.
    if (message.listText)
        *users = directoryusers::usersFromListText(*message.listText, message.command == "LSA");
    session_.setOnlineUsersCount(message.onlineCount);
    session_.setListedUsersCount(message.listedCount);
    session_.setDirectoryUsers(users);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kReloadDirectoryUsersNotification), this);
    startWatchdog(watchdogInterval_);
}

void QBSController::recvServerList(const QBSMessage &message) {
    const QList<QByteArray> fields = fieldsOf(message);
    auto servers = std::make_shared<RecordList>();
    // Fields are read in triples of address, port and description; seven fields give two servers
    // and the leftover field is ignored.
    for (qsizetype i = 0; i + 3 <= fields.size(); i += 3)
        servers->append({{kIPAddressKey, textField(fields, i, OutsideText::OneLine)},
                         {kPortKey, stringutils::intValue(fields[i + 1])},
                         {kDescriptionKey, textField(fields, i + 2, OutsideText::OneLine)}});
    session_.setDirectoryServers(servers);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kReloadDirectoryServersNotification), this);
}

void QBSController::recvServices(const QBSMessage &message) {
    const QList<QByteArray> fields = fieldsOf(message);
    // The first field counts the services that follow; "2;CHAT;FILE" gives count 2 and chat
    // available. A count larger than what was sent drops the message.
    const int count = stringutils::intValue(field(fields, 0));
    if (count < 0 || count > fields.size() - 1) throw std::out_of_range("more services counted than sent");
    bool chat = false;
    for (int i = 1; i <= count; ++i)
        chat = chat || fields[i] == "CHAT";
    if (DirectoryServices *p = pane_) p->setIsChatAvailable(chat);
}

void QBSController::recvServerMessage(const QBSMessage &message) {
    const QString text = textField(fieldsOf(message), 0, OutsideText::SeveralLines);
    if (DirectoryServices *p = pane_) p->showServerMessage(text);
}

// The member's own texts come back as the member typed them and are sent so again (the next login here,
// the chat login, invitations, the General pane's next save): only where they show are they made safe.
void QBSController::recvChangeUserInfo(const QBSMessage &message) {
    const QList<QByteArray> fields = fieldsOf(message);
    // Index 3 is read first, so a message with fewer than four fields throws before any session
    // text changes.
    const QString note = textField(fields, 3, OutsideText::SeveralLines);
    const auto own = [&fields](qsizetype index, OutsideText kind) {
        return outsidetexts::ownFromOutside(textField(fields, index), kind, kLogPrefix);
    };
    session_.setDisplayName(own(0, OutsideText::DisplayName));
    session_.setLocation(own(1, OutsideText::OneLine));
    session_.setDirectoryComment(own(2, OutsideText::OneLine));
    if (DirectoryServices *p = pane_) p->showServerMessage(note);
    // Reconnecting makes the next login carry the new texts.
    reconnect();
}

void QBSController::recvPing(const QBSMessage &) {
    sendPing();
    startWatchdog(watchdogInterval_);
}

void QBSController::recvRedirect(const QBSMessage &message) {
    const QList<QByteArray> fields = fieldsOf(message);
    const QString note = textField(fields, 0, OutsideText::SeveralLines);
    const QString host = textField(fields, 1, OutsideText::OneLine);
    const int port = stringutils::intValue(field(fields, 2));
    const QString description = textField(fields, 3, OutsideText::OneLine);
    // A port outside 1–65535, e.g. 0 or 70000, or an empty host, drops the message.
    if (host.isEmpty() || port < 1 || port > 65535) throw std::invalid_argument("no server to move to");
    if (DirectoryServices *p = pane_) p->showServerMessage(note);
    // The new server replaces the current one; the old socket stops being current, so the read
    // loop stops.
    connectToServer({{kIPAddressKey, host}, {kPortKey, port}, {kDescriptionKey, description}});
}

void QBSController::recvBusy(const QBSMessage &) {
    if (isStaff()) return;
    if (DirectoryServices *p = pane_) p->showQBSStatus(false);
    // No watchdog is armed, so the connection stays closed until something reconnects.
    closeSocket();
    if (DirectoryServices *p = pane_) p->showServerBusyAlert();
}
