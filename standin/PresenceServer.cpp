/*
 * Serves a line protocol to clients on localhost TCP. accept gives each connection an input
 * buffer, readFrom cuts "<ET>"-terminated messages out of that buffer, and dispatch logs each
 * message and hands it to a handler looked up by its upper-cased command word. A connection counts
 * as a member only after login puts it into online_, which maps user IDs to a socket, state and
 * addresses; memberOn reads that map in reverse. Every change others should see ends in
 * tellWatchers, which pushes a "PSU" update to each logged-in watcher. Logging a member off from
 * the server's side removes both map entries before the socket closes, so closed does not repeat
 * that work.
 */
#include "standin/PresenceServer.h"

#include "standin/AccountBook.h"
#include "standin/ControlInput.h"
#include "standin/RequestLog.h"

#include <QDateTime>
#include <QHostAddress>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUuid>

namespace {
// Source name under which every entry of this server is written to the request log.
const QString kServer = QStringLiteral("presence");

QString dotted(const QHostAddress &address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// Invisible ('d', 'g') and offline ('b') members are not to be seen.
bool isVisible(int state) {
    return state != 'b' && state != 'd' && state != 'g';
}

// Starts an answer whose status goes in "intReturnValue". relay builds its own answers with
// "intReturnCode" instead.
PresenceMessage reply(const char *command, int returnValue) {
    PresenceMessage message;
    message.command = QLatin1String(command);
    message.add(QStringLiteral("intReturnValue"), returnValue);
    return message;
}
} // namespace

PresenceServer::PresenceServer(const AccountBook &accounts, RequestLog &log, QObject *parent)
    : QObject(parent)
    , accounts_(accounts)
    , log_(log)
    , server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &PresenceServer::accept);
    // Keys are upper case because dispatch upper-cases the incoming command word before the
    // lookup, so "lgn" and "LGN" both reach login.
    handlers_ = {
        {QStringLiteral("LGN"), &PresenceServer::login},
        {QStringLiteral("COS"), &PresenceServer::checkUser},
        {QStringLiteral("CHK"), &PresenceServer::checkUsers},
        {QStringLiteral("GMT"), &PresenceServer::serverTime},
        {QStringLiteral("CNG"), &PresenceServer::stateChange},
        {QStringLiteral("SRD"), &PresenceServer::relay},
        {QStringLiteral("HBT"), &PresenceServer::heartbeat},
    };
}

// The sockets are children of this object and are deleted afterwards by QObject. Cutting their
// connections first keeps a readyRead or disconnected signal from reaching readFrom or closed once
// this body has run.
PresenceServer::~PresenceServer() {
    // The connections go with the server; nobody is left to be told.
    for (auto &[socket, input] : input_)
        socket->disconnect(this);
}

bool PresenceServer::listen(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

quint16 PresenceServer::port() const {
    return server_->serverPort();
}

QString PresenceServer::errorString() const {
    return server_->errorString();
}

void PresenceServer::accept() {
    // Drains every pending connection in one call, because a single newConnection signal can stand
    // for several.
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        // Creates the socket's empty buffer. readFrom ignores sockets that have no entry, so this
        // line is what makes a new connection readable.
        input_[socket];
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { closed(socket); });
    }
}

void PresenceServer::readFrom(QTcpSocket *socket) {
    const auto it = input_.find(socket);
    // A socket that was already forgotten, because a newer login or control logged it off, has its
    // incoming data dropped here.
    if (it == input_.end()) return;
    QByteArray &buffer = it->second;
    buffer += socket->readAll();
    const QByteArray terminator(PresenceMessage::kTerminator);
    // Loops until no terminator is left. For example, a buffer "HBT<ET>LG" dispatches "HBT" and
    // keeps "LG" for the next read.
    for (qsizetype end = buffer.indexOf(terminator); end >= 0; end = buffer.indexOf(terminator)) {
        const QByteArray text = buffer.left(end);
        buffer.remove(0, end + terminator.size());
        dispatch(socket, PresenceMessage::parse(text));
        // Once the entry is erased, `buffer` refers to freed storage, so the loop must stop before
        // it touches the buffer again.
        if (!input_.count(socket)) return; // the handler closed it
    }
    // Only the unterminated remainder is measured. Any number of complete messages in one read is
    // accepted, but a partial message past 64 KiB closes the connection.
    if (buffer.size() > kMaxMessageBytes) {
        log_.write(kServer, QStringLiteral("dropped"),
                   {{QStringLiteral("from"), dotted(socket->peerAddress())},
                    {QStringLiteral("reason"),
                     QStringLiteral("a message longer than %1 bytes").arg(kMaxMessageBytes)}});
        socket->abort();
    }
}

void PresenceServer::closed(QTcpSocket *socket) {
    // The member is looked up before the buffer entry goes. A connection that never logged in is
    // simply discarded.
    const qint32 userID = memberOn(socket);
    input_.erase(socket);
    socket->deleteLater();
    if (userID == 0) return;
    // The member is removed before tellWatchers runs, so watchers are told state 'b' with no
    // addresses.
    online_.remove(userID);
    log_.write(kServer, QStringLiteral("logoff"), {{QStringLiteral("userID"), userID}});
    tellWatchers(userID);
}

void PresenceServer::dispatch(QTcpSocket *socket, const PresenceMessage &message) {
    const qint32 userID = memberOn(socket);
    // Every request is logged, including unknown commands and requests from connections not logged
    // in. An unknown command gets no answer at all.
    log_.write(kServer, QStringLiteral("request"),
               {{QStringLiteral("from"), dotted(socket->peerAddress())},
                {QStringLiteral("userID"), userID},
                {QStringLiteral("command"), message.command},
                {QStringLiteral("fields"), RequestLog::fields(message.fields)}});
    const Handler handler = handlers_.value(message.command.toUpper());
    if (!handler) return;
    // Only a login and a heartbeat come before the member has logged in.
    if (userID == 0 && !message.is("LGN") && !message.is("HBT")) {
        // The refusal repeats the command word in upper case; for example, "cos" gets back "COS"
        // with kInvalidSession.
        send(socket, reply(message.command.toUpper().toLatin1().constData(), kInvalidSession));
        return;
    }
    (this->*handler)(socket, message);
}

void PresenceServer::login(QTcpSocket *socket, const PresenceMessage &message) {
    const qint32 userID = message.number(QStringLiteral("lngAccountID"));
    const MemberAccount *member = accounts_.byUserID(userID);
    // Three cases refuse the login and close the connection: an unknown account, a session ID the
    // account book rejects, and a connection already logged in as another member. Logging in again
    // as the same member on the same connection is allowed and replaces its presence.
    if (!member || !accounts_.isSession(userID, message.value(QStringLiteral("strSessionID"))) ||
        (memberOn(socket) != 0 && memberOn(socket) != userID)) {
        send(socket, reply("LGN", kInvalidSession));
        socket->disconnectFromHost();
        return;
    }
    if (const auto earlier = online_.constFind(userID);
        earlier != online_.constEnd() && earlier->socket && earlier->socket != socket) {
        // Logged in from somewhere else: the earlier connection is told and closed, and forgotten first so
        // its closing does not take the member offline.
        QTcpSocket *old = earlier->socket;
        // Because the old socket is taken out of both maps and its connections are cut before it
        // disconnects, closed never runs for it, and the member stays online under the new socket.
        online_.remove(userID);
        input_.erase(old);
        PresenceMessage logoff;
        logoff.command = QStringLiteral("FLF");
        send(old, logoff);
        old->disconnect(this);
        // Goes once the message is out: deleting it now would drop the unsent bytes.
        connect(old, &QTcpSocket::disconnected, old, &QObject::deleteLater);
        old->disconnectFromHost();
    }
    Presence presence;
    presence.socket = socket;
    presence.state = message.number(QStringLiteral("intOnlineStatus"));
    presence.basePort = quint16(message.number(QStringLiteral("lngBasePort")));
    // Others see the address the connection comes from; the local address is kept exactly as the
    // client reports it.
    presence.publicAddress = dotted(socket->peerAddress());
    presence.localAddress = message.value(QStringLiteral("strLocalIP"));
    // insert replaces any earlier presence of this member, including one on this same socket.
    online_.insert(userID, presence);
    // Every login answers with the client's address as seen from here and a fresh random session
    // ID.
    PresenceMessage answer = reply("LGN", 0);
    answer.add(QStringLiteral("strInternetIPAddress"), presence.publicAddress)
        .add(QStringLiteral("strDTSSessionID"), QUuid::createUuid().toString(QUuid::WithoutBraces));
    send(socket, answer);
    log_.write(kServer, QStringLiteral("login"),
               {{QStringLiteral("userID"), userID}, {QStringLiteral("address"), presence.publicAddress}});
    tellWatchers(userID);
}

void PresenceServer::checkUser(QTcpSocket *socket, const PresenceMessage &message) {
    const qint32 userID = message.number(QStringLiteral("lngAccountID"));
    // An unknown ID gets kUserNotFound. A known member who is offline or invisible gets intStatus
    // 'b' and no address fields.
    if (!accounts_.byUserID(userID)) {
        send(socket, reply("COS", kUserNotFound));
        return;
    }
    PresenceMessage answer = reply("COS", 0);
    answer.add(QStringLiteral("lngAccountID"), userID);
    if (const Presence *presence = visiblePresence(userID))
        answer.add(QStringLiteral("strInternetIPAddress"), presence->publicAddress)
            .add(QStringLiteral("strLocalIP"), presence->localAddress)
            .add(QStringLiteral("lngBasePort"), presence->basePort);
    answer.add(QStringLiteral("intStatus"), visibleState(userID));
    send(socket, answer);
}

void PresenceServer::checkUsers(QTcpSocket *socket, const PresenceMessage &message) {
    // The users asked for are the "lID<n>" fields present, whatever count the message claims.
    static const QRegularExpression numbered(QStringLiteral("^lID(\\d+)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    QList<qint32> asked;
    for (const auto &[key, value] : message.fields)
        if (numbered.match(key).hasMatch()) asked << value.toInt();
    PresenceMessage answer = reply("CHK", 0);
    answer.add(QStringLiteral("intUserCount"), asked.size());
    for (qsizetype i = 0; i < asked.size(); ++i) {
        const QString n = QString::number(i + 1);
        answer.add(QStringLiteral("lID") + n, asked[i]);
        if (const Presence *presence = visiblePresence(asked[i]))
            answer.add(QStringLiteral("sIP") + n, presence->publicAddress)
                .add(QStringLiteral("sLIP") + n, presence->localAddress)
                .add(QStringLiteral("lBP") + n, presence->basePort);
        // Unknown user IDs are answered too, as offline; checkUser, by contrast, refuses them.
        answer.add(QStringLiteral("iST") + n, visibleState(asked[i]));
    }
    send(socket, answer);
}

void PresenceServer::serverTime(QTcpSocket *socket, const PresenceMessage &) {
    PresenceMessage answer = reply("GMT", 0);
    // The time is UTC, written month first, with a four-digit year and a 24-hour clock.
    answer.add(QStringLiteral("dteSystemDateTime"),
               QDateTime::currentDateTimeUtc().toString(QStringLiteral("MM/dd/yyyy HH:mm:ss")));
    send(socket, answer);
}

void PresenceServer::stateChange(QTcpSocket *socket, const PresenceMessage &message) {
    const qint32 userID = memberOn(socket);
    // dispatch runs this handler only for a logged-in connection. So userID is nonzero, and
    // operator[] finds the existing entry instead of inserting a new one.
    Presence &presence = online_[userID];
    presence.state = message.number(QStringLiteral("intOnlineState"));
    // The local address is kept when the field is absent; a field that is present but empty clears
    // it.
    if (message.has(QStringLiteral("strLocalIP")))
        presence.localAddress = message.value(QStringLiteral("strLocalIP"));
    send(socket, reply("CNG", 0));
    tellWatchers(userID);
}

void PresenceServer::relay(QTcpSocket *socket, const PresenceMessage &message) {
    // The message goes to any logged-in member, including one shown as invisible or offline. The
    // sender is identified by its own connection, never by a field.
    const qint32 target = message.number(QStringLiteral("lngAccountID"));
    const auto found = online_.constFind(target);
    // A target who is not logged in and a missing strData both get kUserNotFound in
    // "intReturnCode".
    if (found == online_.constEnd() || !found->socket || !message.has(QStringLiteral("strData"))) {
        PresenceMessage answer;
        answer.command = QStringLiteral("SRD");
        answer.add(QStringLiteral("intReturnCode"), kUserNotFound);
        send(socket, answer);
        return;
    }
    PresenceMessage delivery;
    delivery.command = QStringLiteral("RRD");
    delivery.add(QStringLiteral("lngAccountID"), memberOn(socket))
        .add(QStringLiteral("strData"), message.value(QStringLiteral("strData")));
    send(found->socket, delivery);
    PresenceMessage answer;
    answer.command = QStringLiteral("SRD");
    answer.add(QStringLiteral("intReturnCode"), 0);
    send(socket, answer);
}

void PresenceServer::heartbeat(QTcpSocket *socket, const PresenceMessage &) {
    send(socket, reply("HBT", 0));
}

qint32 PresenceServer::memberOn(const QTcpSocket *socket) const {
    // This is a linear scan of online_. 0 doubles as "not logged in", so callers treat user ID 0
    // as having no member.
    for (auto it = online_.constBegin(); it != online_.constEnd(); ++it)
        if (it->socket == socket) return it.key();
    return 0;
}

int PresenceServer::visibleState(qint32 userID) const {
    const auto found = online_.constFind(userID);
    // A member sending 'd' or 'g', or not logged in at all, shows as 'b'.
    return found != online_.constEnd() && isVisible(found->state) ? found->state : kOffline;
}

const PresenceServer::Presence *PresenceServer::visiblePresence(qint32 userID) const {
    const auto found = online_.constFind(userID);
    // The pointer points into online_ and stays valid only until online_ next changes.
    return found != online_.constEnd() && isVisible(found->state) ? &*found : nullptr;
}

void PresenceServer::tellWatchers(qint32 userID) {
    const MemberAccount *member = accounts_.byUserID(userID);
    if (!member) return;
    PresenceMessage update;
    update.command = QStringLiteral("PSU");
    update.add(QStringLiteral("lID"), userID);
    // The update is built from the member's current visible presence, so calling this after
    // online_.remove reports the member as offline.
    if (const Presence *presence = visiblePresence(userID))
        update.add(QStringLiteral("sIP"), presence->publicAddress)
            .add(QStringLiteral("sLIP"), presence->localAddress)
            .add(QStringLiteral("lBP"), presence->basePort);
    update.add(QStringLiteral("iST"), visibleState(userID));
    for (const MemberAccount *watcher : accounts_.watchersOf(*member)) {
        const auto found = online_.constFind(watcher->userID);
        // Watchers who are not logged in miss the update; nothing is kept for them.
        if (found != online_.constEnd() && found->socket) send(found->socket, update);
    }
}

std::optional<QString> PresenceServer::control(const QJsonObject &command) {
    // Checks run in this order and the first failure is answered: "send" must be "FLF", the login
    // must name a member, the note must be text, and the member must be logged in.
    if (command.value(QLatin1String("send")).toString() != QLatin1String("FLF"))
        return QStringLiteral("no message \"%1\" to send")
            .arg(command.value(QLatin1String("send")).toString());
    const MemberAccount *member = accounts_.byLoginName(command.value(QLatin1String("login")).toString());
    if (!member) return QStringLiteral("no such member");
    const std::optional<QString> note = ControlInput::textOf(command.value(QLatin1String("note")));
    if (!note) return QStringLiteral("no note to send");
    const auto found = online_.constFind(member->userID);
    if (found == online_.constEnd() || !found->socket) return QStringLiteral("the member is not logged in");
    QTcpSocket *socket = found->socket;
    // Forgotten first, as for a login from somewhere else, so its closing does not tell the pals twice.
    online_.remove(member->userID);
    input_.erase(socket);
    PresenceMessage logoff;
    logoff.command = QStringLiteral("FLF");
    // The client decodes this field once more than the others.
    logoff.add(QStringLiteral("strMessage"), QString::fromLatin1(QUrl::toPercentEncoding(*note)));
    send(socket, logoff);
    // With its connections cut, closed never runs for this socket; deleteLater frees it once the
    // logoff message has gone out and the socket has disconnected.
    socket->disconnect(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
    // The log entry and the watcher update that closed would otherwise have made are made here
    // instead.
    log_.write(kServer, QStringLiteral("logoff"), {{QStringLiteral("userID"), member->userID}});
    tellWatchers(member->userID);
    return std::nullopt;
}

bool PresenceServer::push(qint32 userID, const PresenceMessage &message) {
    const auto found = online_.constFind(userID);
    const bool online = found != online_.constEnd() && found->socket;
    // The push is logged whether or not it is delivered; the "delivered" field tells which.
    log_.write(kServer, QStringLiteral("push"),
               {{QStringLiteral("userID"), userID},
                {QStringLiteral("command"), message.command},
                {QStringLiteral("fields"), RequestLog::fields(message.fields)},
                {QStringLiteral("delivered"), online}});
    if (online) send(found->socket, message);
    return online;
}

void PresenceServer::send(QTcpSocket *socket, const PresenceMessage &message) {
    // A QPointer nulled by deletion arrives here as null. Writes to a socket that is not connected
    // are dropped silently, so callers see no error.
    if (socket && socket->state() == QAbstractSocket::ConnectedState) socket->write(message.framed());
}
