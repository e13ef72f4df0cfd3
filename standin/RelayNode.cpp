/*
 * Runs a conference relay on a free local port. ConnectionServer hands each accepted socket to
 * admit, each batch of bytes to readFrom, and each closed socket to remove. readFrom cuts the
 * input into messages ending in "<E>", and handle dispatches them. A member must publish (PUB)
 * before anything else counts; publishing binds the member's pair of voice sockets and exchanges
 * ADD messages with the published members. Video, VM4 and chat messages are copied unchanged to
 * every other published member, voice datagrams go out from each receiver's own voice sockets, and
 * a leaving published member is announced with REM.
 */
#include "standin/RelayNode.h"

#include "standin/ConnectionServer.h"
#include "standin/RequestLog.h"

#include <QJsonObject>
#include <QNetworkDatagram>
#include <QTcpSocket>
#include <QUdpSocket>
#include <algorithm>

namespace {
const QString kServer = QStringLiteral("node");
constexpr char kEnd[] = "<E>";

// Frames an outgoing message as command, semicolon, data and end marker: message("PAK", "50000")
// gives "PAK;50000<E>".
QByteArray message(const char *command, const QByteArray &data) {
    return command + (';' + data) + kEnd;
}
} // namespace

RelayNode::RelayNode(qint32 ownerID, RequestLog &log, QObject *parent)
    : QObject(parent)
    , ownerID_(ownerID)
    , log_(log)
    , connections_(new ConnectionServer(
          [this](QTcpSocket *socket, QByteArray &input) { readFrom(socket, input); }, this)) {
    connections_->setAcceptHandler([this](QTcpSocket *socket) { admit(socket); });
    connections_->setCloseHandler([this](QTcpSocket *socket) { remove(socket, QStringLiteral("left")); });
}

RelayNode::~RelayNode() = default;

bool RelayNode::listen() {
    return connections_->listen(0);
}

quint16 RelayNode::port() const {
    return connections_->port();
}

// Finds the member by socket, or null once it has been removed; callers look it up again rather
// than keep a Member pointer across calls that may remove it.
RelayNode::Member *RelayNode::memberOn(const QTcpSocket *socket) {
    const auto it = std::find_if(members_.begin(), members_.end(),
                                 [socket](const auto &m) { return m->socket == socket; });
    return it == members_.end() ? nullptr : it->get();
}

void RelayNode::admit(QTcpSocket *socket) {
    auto member = std::make_unique<Member>();
    member->socket = socket;
    member->address = socket->peerAddress();
    members_.push_back(std::move(member));
}

// A member removed on the way takes its input with it: the loop reads none once it is gone.
void RelayNode::readFrom(QTcpSocket *socket, QByteArray &input) {
    input += socket->readAll();
    while (memberOn(socket)) {
        Member &m = *memberOn(socket);
        // Only whole messages are handled. A partial one stays in input for the next read, and one
        // that grows past kMaxMessageBytes without an end marker gets the member removed.
        const qsizetype end = input.indexOf(kEnd);
        if (end < 0) {
            if (input.size() > kMaxMessageBytes) remove(socket, QStringLiteral("flooded"));
            return;
        }
        // For "SUB;42<E>" end is 6, so whole is all nine bytes including the marker and data is
        // "42". A message with fewer than three bytes before the marker has no command and is
        // dropped.
        const QByteArray whole = input.left(end + 3);
        input.remove(0, end + 3);
        if (end < 3) continue;
        const QByteArray command = whole.left(3);
        // VM4 carries its bytes right after the command; the others a separator first.
        const QByteArray data =
            command == "VM4" ? whole.mid(3, end - 3) : whole.mid(4, std::max<qsizetype>(0, end - 4));
        handle(m, command, data, whole);
    }
}

void RelayNode::handle(Member &member, const QByteArray &command, const QByteArray &data,
                       const QByteArray &whole) {
    // PUB is the only command taken from an unpublished member. Forwarded messages are sent as
    // whole, so they keep their end marker.
    if (command == "PUB") {
        publish(member, data.split(';'));
    } else if (member.userID == 0) {
        return; // nothing counts before the member has published itself
    } else if (command == "SUB") {
        log_.write(kServer, QStringLiteral("subscribe"),
                   {{QStringLiteral("userID"), member.userID}, {QStringLiteral("to"), data.toInt()}});
    } else if (command == "KCK") {
        kick(member, data.toInt());
    } else if (command == "VID" || command == "VM4" || command == "TXT") {
        forward(member, whole);
    }
}

// From "PUB;x;123;guest" the fields are x, 123 and guest, giving user ID 123 and name guest. The
// connection is closed on a second PUB, on a user ID of 0 or less or unreadable, on one another
// member already holds, or when no voice ports can be bound. Once published, the new member learns
// of each published member, and each of them learns of the new one.
void RelayNode::publish(Member &member, const QList<QByteArray> &fields) {
    const qint32 userID = fields.size() >= 3 ? fields.at(1).toInt() : 0;
    const bool taken = std::any_of(members_.begin(), members_.end(),
                                   [userID](const auto &m) { return m->userID == userID; });
    if (member.userID != 0 || userID <= 0 || taken || !openVoicePorts(member)) {
        log_.write(kServer, QStringLiteral("refused"), {{QStringLiteral("userID"), userID}});
        member.socket->abort();
        return;
    }
    member.userID = userID;
    member.name = QString::fromUtf8(fields.at(2));
    log_.write(kServer, QStringLiteral("publish"),
               {{QStringLiteral("userID"), userID},
                {QStringLiteral("name"), member.name},
                {QStringLiteral("voicePort"), member.voicePort},
                {QStringLiteral("port"), port()}});
    member.socket->write(message("PAK", QByteArray::number(member.voicePort)));
    for (const auto &other : members_) {
        if (other.get() == &member || other->userID == 0) continue;
        member.socket->write(message("ADD", QByteArray::number(other->userID) + ';' + other->name.toUtf8()));
        other->socket->write(message("ADD", QByteArray::number(userID) + ';' + member.name.toUtf8()));
    }
}

void RelayNode::kick(const Member &from, qint32 userID) {
    // Only the owner may kick, and never themself; refused kicks are logged too.
    const bool allowed = from.userID == ownerID_ && userID != from.userID;
    log_.write(kServer, QStringLiteral("kick"),
               {{QStringLiteral("from"), from.userID},
                {QStringLiteral("userID"), userID},
                {QStringLiteral("allowed"), allowed}});
    if (!allowed) return;
    for (const auto &m : members_) {
        if (m->userID == userID) {
            // The socket goes into a guarded pointer because remove destroys the member entry; it
            // is aborted only if it still exists afterwards.
            QPointer<QTcpSocket> socket = m->socket;
            remove(socket, QStringLiteral("kicked"));
            if (socket) socket->abort();
            return;
        }
    }
}

void RelayNode::forward(const Member &from, const QByteArray &bytes) {
    for (const auto &m : members_)
        if (m.get() != &from && m->userID != 0 && m->socket) m->socket->write(bytes);
}

bool RelayNode::openVoicePorts(Member &member) {
    // An even port for the voice datagrams and the one above it for their reports.
    for (int attempt = 0; attempt < 64; ++attempt) {
        auto rtp = std::make_unique<QUdpSocket>();
        if (!rtp->bind(QHostAddress::LocalHost, 0)) return false;
        const quint16 port = rtp->localPort();
        if (port % 2 != 0 || port == 65535) continue;
        auto rtcp = std::make_unique<QUdpSocket>();
        if (!rtcp->bind(QHostAddress::LocalHost, port + 1)) continue;
        member.voicePort = port;
        member.rtp = std::move(rtp);
        member.rtcp = std::move(rtcp);
        const QTcpSocket *socket = member.socket;
        // The handlers capture the TCP socket, not the Member, and look the member up on each
        // datagram, so a datagram arriving after the member is removed is ignored.
        connect(member.rtp.get(), &QUdpSocket::readyRead, this, [this, socket] {
            if (Member *m = memberOn(socket)) relayVoice(*m, false);
        });
        connect(member.rtcp.get(), &QUdpSocket::readyRead, this, [this, socket] {
            if (Member *m = memberOn(socket)) relayVoice(*m, true);
        });
        return true;
    }
    return false;
}

void RelayNode::relayVoice(const Member &from, bool control) {
    QUdpSocket &in = control ? *from.rtcp : *from.rtp;
    while (in.hasPendingDatagrams()) {
        const QNetworkDatagram datagram = in.receiveDatagram();
        // Only the member's own datagrams are carried.
        if (!datagram.isValid() || !datagram.senderAddress().isEqual(from.address)) continue;
        for (const auto &m : members_) {
            // Unpublished members have voicePort 0 and no voice sockets, so they are skipped. Each
            // receiver gets the datagram from its own socket pair, sent to its TCP peer address at
            // its voice port or the port above.
            if (m.get() == &from || m->voicePort == 0) continue;
            QUdpSocket &out = control ? *m->rtcp : *m->rtp;
            out.writeDatagram(datagram.data(), m->address, control ? m->voicePort + 1 : m->voicePort);
        }
    }
}

void RelayNode::remove(QTcpSocket *socket, const QString &why) {
    const auto it = std::find_if(members_.begin(), members_.end(),
                                 [socket](const auto &m) { return m->socket == socket; });
    if (it == members_.end()) return;
    // The entry is moved out before erasing, so the member and its voice sockets live until this
    // call ends. A member that never published leaves without a log line or REM.
    const std::unique_ptr<Member> gone = std::move(*it);
    members_.erase(it);
    if (gone->socket) connections_->drop(gone->socket);
    if (gone->userID == 0) return;
    log_.write(kServer, why, {{QStringLiteral("userID"), gone->userID}, {QStringLiteral("port"), port()}});
    for (const auto &m : members_)
        if (m->userID != 0 && m->socket) m->socket->write(message("REM", QByteArray::number(gone->userID)));
}
