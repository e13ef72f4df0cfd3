/*
 * Runs the directory's protocol over TCP on the loopback address. accept registers each connection
 * with an empty input buffer, readFrom cuts its bytes into messages that end in "<ET>", and handle
 * dispatches each message by its first ";"-separated field. Only a connection that passed login is
 * in members_, and only members get INT and list answers or what control and sendServers push.
 * Each member's login and each member's departure send the fresh list to every member. Both maps
 * are keyed by socket pointer, and closed removes a socket from both before the socket is deleted.
 */
#include "standin/DirectoryServer.h"

#include "standin/AccountBook.h"
#include "standin/ControlInput.h"
#include "standin/RequestLog.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace {
const QString kServer = QStringLiteral("directory");
constexpr char kTerminator[] = "<ET>";
// sizeof counts the closing zero, so this is 4.
constexpr qsizetype kTerminatorLength = sizeof(kTerminator) - 1;
// The login's fields after "LGN;": user ID, name, e-mail, location, comment, 1, camera, YES, version,
// listed, YES, 1.2, base port, state.
constexpr qsizetype kLoginFields = 14;

// A text as one field of a message: a ";" would split it and a terminator would end the message.
QByteArray field(QString text) {
    // For example "a;b<ET>" becomes "a:b(ET)".
    text.replace(QLatin1Char(';'), QLatin1Char(':'));
    text.replace(QLatin1String("<ET>"), QLatin1String("(ET)"));
    return text.toUtf8();
}

QString dotted(const QHostAddress &address) {
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

// zlib's own stream: Qt's compressed form is a four-byte length followed by it.
QByteArray zlibStream(const QByteArray &text) {
    // Level 9 is the strongest compression; mid(4) drops the four-byte length that qCompress puts
    // in front.
    return qCompress(text, 9).mid(4);
}
} // namespace

DirectoryServer::DirectoryServer(const AccountBook &accounts, RequestLog &log, QObject *parent)
    : QObject(parent)
    , accounts_(accounts)
    , log_(log)
    , server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, &DirectoryServer::accept);
}

DirectoryServer::~DirectoryServer() {
    // Cutting the sockets' connections to this object keeps any socket that is still open from
    // calling readFrom or closed while the server is being destroyed.
    for (auto &[socket, input] : input_)
        socket->disconnect(this);
}

bool DirectoryServer::listen(quint16 port) {
    return server_->listen(QHostAddress::LocalHost, port);
}

bool DirectoryServer::isListening() const {
    return server_->isListening();
}

quint16 DirectoryServer::port() const {
    return server_->serverPort();
}

QString DirectoryServer::errorString() const {
    return server_->errorString();
}

void DirectoryServer::accept() {
    while (QTcpSocket *socket = server_->nextPendingConnection()) {
        // operator[] creates the empty buffer, which marks the socket as known to readFrom.
        input_[socket];
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { closed(socket); });
    }
}

void DirectoryServer::closed(QTcpSocket *socket) {
    input_.erase(socket);
    const bool wasMember = members_.erase(socket) > 0;
    socket->deleteLater();
    // Only a member's leaving changes the list, so a connection that never logged in sends nothing
    // when it closes.
    if (wasMember) sendListToAll();
}

void DirectoryServer::readFrom(QTcpSocket *socket) {
    QByteArray &input = input_[socket];
    input.append(socket->readAll());
    for (qsizetype end = input.indexOf(kTerminator); end >= 0; end = input.indexOf(kTerminator)) {
        const QByteArray message = input.left(end);
        input.remove(0, end + kTerminatorLength);
        handle(socket, message);
        // If handling the message led closed to erase this socket's buffer, the input reference is
        // no longer valid, so the loop stops here.
        if (!input_.count(socket)) return;
    }
    // What is left has no terminator; once it passes kMaxMessageBytes, the connection is aborted.
    if (input.size() > kMaxMessageBytes) {
        log_.write(kServer, QStringLiteral("oversized message"));
        socket->abort();
    }
}

void DirectoryServer::handle(QTcpSocket *socket, const QByteArray &message) {
    const QList<QByteArray> fields = message.split(';');
    // split always gives at least one element, even for an empty message, so first() has a field
    // to return.
    const QByteArray command = fields.first();
    log_.write(kServer, QString::fromLatin1(command));
    if (command == "LGN") {
        login(socket, fields.mid(1));
    } else if (!members_.count(socket)) {
        socket->write("MSG;Log in first;<ET>");
    } else if (command == "INT") {
        socket->write("INT;" + field(welcome_) + ";<ET>");
        socket->write("SVC;1;CHAT;<ET>");
    } else if (command == "LSC" || command == "LSA") {
        // LSC and LSA both get the same list of listed members.
        socket->write(listMessage());
    }
}

void DirectoryServer::login(QTcpSocket *socket, const QList<QByteArray> &fields) {
    // Fewer than kLoginFields fields refuse the login, as does a user ID that byUserID does not
    // find; toInt of a non-number gives 0, which is looked up like any other ID.
    const MemberAccount *member =
        fields.size() >= kLoginFields ? accounts_.byUserID(fields[0].toInt()) : nullptr;
    if (!member) {
        log_.write(kServer, QStringLiteral("refused login"));
        socket->write("MSG;Unknown member;<ET>");
        socket->disconnectFromHost();
        return;
    }
    // The member's record as others see it: the address its connection comes from, and the local address
    // it sent after its state.
    Entry entry;
    entry.userID = member->userID;
    // Indices count from the user ID that follows "LGN;", so index 9 is the listed field.
    entry.listed = fields[9] == "YES";
    // Fields 1, 3 and 4 are kept so that CUI can send them back ahead of the note.
    entry.details = fields[1] + ';' + fields[3] + ';' + fields[4] + ';';
    // The record takes fields 0, 1 and 3, then the address this connection comes from, then field
    // 4, a literal 1, fields 6 and 7, and then field 13 before field 12. That makes the ten
    // fields; field 2, the e-mail, is left out.
    entry.record = fields[0] + ';' + fields[1] + ';' + fields[3] + ';' +
                   dotted(socket->peerAddress()).toUtf8() + ';' + fields[4] + ";1;" + fields[6] + ';' +
                   fields[7] + ';' + fields[13] + ';' + fields[12] + ';';
    // A second login on the same connection replaces the entry.
    members_[socket] = entry;
    // With what the member said of itself, as it came.
    log_.write(kServer, QStringLiteral("directoryLogin"),
               QJsonObject{{QStringLiteral("userID"), member->userID},
                           {QStringLiteral("listed"), entry.listed},
                           {QStringLiteral("displayName"), QString::fromUtf8(fields[1])},
                           {QStringLiteral("email"), QString::fromUtf8(fields[2])},
                           {QStringLiteral("location"), QString::fromUtf8(fields[3])},
                           {QStringLiteral("comment"), QString::fromUtf8(fields[4])}});
    sendListToAll();
}

QByteArray DirectoryServer::listMessage() const {
    // Keying by user ID sends the records in ascending ID order. Two connections with one user ID
    // give a single record, the one from the socket that sorts last.
    std::map<qint32, QByteArray> listed;
    for (const auto &[socket, entry] : members_)
        if (entry.listed) listed[entry.userID] = entry.record;
    QByteArray text;
    for (const auto &[userID, record] : listed)
        text += record;
    // The first count is every member logged in and the second only the listed ones; for example
    // three members with two listed give "LSC;3;2;", then the compressed records and "<ET>".
    return "LSC;" + QByteArray::number(qsizetype(members_.size())) + ';' +
           QByteArray::number(qsizetype(listed.size())) + ';' + zlibStream(text) + kTerminator;
}

void DirectoryServer::sendListToAll() {
    const QByteArray list = listMessage();
    for (const auto &[socket, entry] : members_)
        socket->write(list);
}

std::optional<QString> DirectoryServer::control(const QJsonObject &command) {
    // Keys are tried in a fixed order: welcome, then servers, then send. A command with several of
    // them does only the first.
    if (command.contains(QLatin1String("welcome"))) {
        const std::optional<QString> welcome = ControlInput::textOf(command.value(QLatin1String("welcome")));
        if (!welcome) return QStringLiteral("no welcome text");
        welcome_ = *welcome;
        return std::nullopt;
    }
    if (command.contains(QLatin1String("servers")))
        return sendServers(command.value(QLatin1String("servers")));
    const QString kind = command.value(QLatin1String("send")).toString();
    // Any other kind, an absent send included, is refused with the kind named.
    if (kind != QLatin1String("MSG") && kind != QLatin1String("CUI") && kind != QLatin1String("RDM"))
        return QStringLiteral("no message \"%1\" to send").arg(kind);
    const std::optional<QString> note = ControlInput::textOf(command.value(QLatin1String("note")));
    if (!note) return QStringLiteral("no note to send");
    // With no member logged in, nothing is sent, but the send is still logged and the command
    // succeeds.
    for (const auto &[socket, entry] : members_) {
        if (kind == QLatin1String("MSG"))
            socket->write("MSG;" + field(*note) + ";<ET>");
        else if (kind == QLatin1String("CUI"))
            socket->write("CUI;" + entry.details + field(*note) + ";<ET>");
        else
            socket->write("RDM;" + field(*note) + ';' + host().toUtf8() + ';' + QByteArray::number(port()) +
                          ';' + field(kName) + ";<ET>");
    }
    log_.write(kServer, QStringLiteral("sent %1").arg(kind));
    return std::nullopt;
}

std::optional<QString> DirectoryServer::sendServers(const QJsonValue &servers) {
    // toArray of a non-array gives an empty array, which is why isArray is checked alongside the
    // count.
    const QJsonArray list = servers.toArray();
    if (!servers.isArray() || list.size() > kMaxServers)
        return QStringLiteral("no list of at most %1 servers").arg(kMaxServers);
    QByteArray message = "VCL;";
    for (const QJsonValue &value : list) {
        const QJsonObject server = value.toObject();
        const QString address = server.value(QLatin1String("address")).toString();
        const int port = server.value(QLatin1String("port")).toInt();
        const std::optional<QString> description =
            ControlInput::textOf(server.value(QLatin1String("description")));
        // A missing or non-number port reads as 0 and is refused along with the rest.
        if (address.isEmpty() || port < 1 || port > 65535 || !description)
            return QStringLiteral("a server needs an address, a port and a description");
        message += field(address) + ';' + QByteArray::number(port) + ';' + field(*description) + ';';
        // The size is checked after each server, and a failing server refuses the whole list, so
        // nothing is sent unless the entire list is valid.
        if (message.size() > kMaxServerListBytes)
            return QStringLiteral("a list of more than %1 bytes").arg(kMaxServerListBytes);
    }
    message += kTerminator;
    // Only logged-in members get the list.
    for (const auto &[socket, entry] : members_)
        socket->write(message);
    log_.write(kServer, QStringLiteral("sent VCL"));
    return std::nullopt;
}
