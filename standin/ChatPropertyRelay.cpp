/*
 * Stands between each member's chat client and the chat server, one Link per client: accept pairs
 * the accepted socket with a new connection to the server, fromMember passes the client's lines up
 * and fromServer the server's lines down. SET lines stop here instead and become per-nick
 * properties, sent as 357 lines to the other clients at once, and to a client later when their
 * owner joins its room or shows in a names reply. On request the member's own PART answers are
 * held until its next JOIN. drop tears a link down when either side disconnects.
 */
#include "standin/ChatPropertyRelay.h"

#include "standin/RequestLog.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QTcpSocket>

// One client's pair of sockets with their unfinished input, the nick from its last NICK line, its
// rooms, and the state for holding its leavings.
struct ChatPropertyRelay::Link {
    std::unique_ptr<QTcpSocket> member;
    std::unique_ptr<QTcpSocket> server;
    QByteArray memberInput;
    QByteArray serverInput;
    QByteArray nick;
    QList<QByteArray> rooms; // the rooms the member is in
    bool holdLeavings = false;
    QList<QByteArray> heldLeavings; // until the member's next JOIN
    // The rooms the member asked to leave, not yet answered: since its last JOIN, and before it. The server
    // answers in order, so the answer to a leaving asked for before the last JOIN still comes before that
    // JOIN's answer: it is late already and passes at once.
    QList<QByteArray> leavingsAsked;
    QList<QByteArray> leavingsBeforeJoin;
};

namespace {

// Unterminated input beyond this many bytes is thrown away.
constexpr qsizetype kMaxLine = 8192;
// Leavings held for one member; any beyond pass at once.
constexpr qsizetype kMaxHeldLeavings = 64;

// Takes the complete lines (without their line ends) off the front of the buffer; what has grown longer
// than a line may be is dropped, and overflowed tells so.
QList<QByteArray> takeLines(QByteArray &buffer, bool *overflowed = nullptr) {
    QList<QByteArray> lines;
    qsizetype end = 0;
    // Example: a buffer holding A, CR LF, B, LF, C yields A and B and keeps C for the next read.
    while ((end = buffer.indexOf('\n')) >= 0) {
        QByteArray line = buffer.left(end);
        if (line.endsWith('\r')) line.chop(1);
        lines << line;
        buffer.remove(0, end + 1);
    }
    const bool tooLong = buffer.size() > kMaxLine;
    if (tooLong) buffer.clear();
    if (overflowed) *overflowed = tooLong;
    return lines;
}

// Example: ":ann!a@host PART #r" gives ann; a line without a leading colon gives an empty nick.
QByteArray nickOfPrefix(const QByteArray &line) {
    if (!line.startsWith(':')) return {};
    const qsizetype end = line.indexOf(' ');
    QByteArray prefix = line.mid(1, end < 0 ? -1 : end - 1);
    const qsizetype bang = prefix.indexOf('!');
    return bang < 0 ? prefix : prefix.left(bang);
}

// The command of a server line and its parameters, the trailing one last.
QList<QByteArray> split(const QByteArray &line) {
    // Example: ":ann!a@host PRIVMSG #r :hi there" gives PRIVMSG, #r and "hi there".
    QList<QByteArray> words;
    QByteArray rest = line;
    if (rest.startsWith(':')) {
        const qsizetype end = rest.indexOf(' ');
        rest = end < 0 ? QByteArray() : rest.mid(end + 1);
    }
    while (!rest.isEmpty()) {
        if (rest.startsWith(':')) {
            words << rest.mid(1);
            break;
        }
        const qsizetype end = rest.indexOf(' ');
        words << rest.left(end);
        rest = end < 0 ? QByteArray() : rest.mid(end + 1);
    }
    return words;
}

// Takes the room off the list; false when it was not on it.
bool takeRoom(QList<QByteArray> &rooms, const QByteArray &room) {
    for (qsizetype i = 0; i < rooms.size(); ++i) {
        // Room names compare without case; only the first match is taken off.
        if (rooms.at(i).compare(room, Qt::CaseInsensitive) != 0) continue;
        rooms.removeAt(i);
        return true;
    }
    return false;
}

} // namespace

ChatPropertyRelay::ChatPropertyRelay(RequestLog &log, QObject *parent)
    : QObject(parent)
    , log_(log) {
    connect(&server_, &QTcpServer::newConnection, this, &ChatPropertyRelay::accept);
}

ChatPropertyRelay::~ChatPropertyRelay() {
    // A socket that goes reports its disconnection: nothing of the relay may run on it while the links go.
    server_.close();
    for (const auto &link : links_) {
        link->member->disconnect(this);
        link->server->disconnect(this);
    }
    links_.clear();
}

bool ChatPropertyRelay::listen(quint16 port, quint16 serverPort) {
    serverPort_ = serverPort;
    // Only local clients are taken; the server port is kept for the links accepted later.
    return server_.listen(QHostAddress::LocalHost, port);
}

QString ChatPropertyRelay::errorString() const {
    return server_.errorString();
}

void ChatPropertyRelay::accept() {
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        auto link = std::make_unique<Link>();
        link->member.reset(socket);
        // The socket comes parented to the QTcpServer; unparented, the Link's unique_ptr is its
        // only owner.
        socket->setParent(nullptr);
        link->server = std::make_unique<QTcpSocket>();
        // The lambdas hold the raw Link; drop disconnects them before the Link goes, so none runs
        // on a dead one.
        Link *raw = link.get();
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { fromMember(*raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] { drop(raw); });
        connect(raw->server.get(), &QTcpSocket::readyRead, this, [this, raw] { fromServer(*raw); });
        connect(raw->server.get(), &QTcpSocket::disconnected, this, [this, raw] { drop(raw); });
        raw->server->connectToHost(QHostAddress::LocalHost, serverPort_);
        links_.push_back(std::move(link));
    }
}

void ChatPropertyRelay::fromMember(Link &link) {
    link.memberInput += link.member->readAll();
    bool overflowed = false;
    const QList<QByteArray> lines = takeLines(link.memberInput, &overflowed);
    // The complete lines before the dropped part still go through.
    if (overflowed)
        log_.write(QStringLiteral("chat"), QStringLiteral("oversized line"),
                   {{QStringLiteral("nick"), QString::fromUtf8(link.nick)}});
    for (const QByteArray &line : lines) {
        // Split on single spaces, so "SET ann DisplayName Ann Lee" sets DisplayName to "Ann Lee".
        const QList<QByteArray> words = line.split(' ');
        const QByteArray command = words.value(0).toUpper();
        if (command == "USER" || command == "SET")
            log_.write(QStringLiteral("chat"), QStringLiteral("member line"),
                       {{QStringLiteral("command"), QString::fromUtf8(command)},
                        {QStringLiteral("line"), QString::fromUtf8(line)}});
        if (command == "SET" && words.size() >= 4) {
            setProperty(words[1], words[2], words.mid(3).join(' '), link);
            continue; // the chat server itself knows no properties
        }
        // The nick is taken from the client's request, before the server accepts it; linkOf and
        // setProperty go by it.
        if (command == "NICK" && words.size() >= 2) link.nick = words[1];
        // Each room of a comma list is noted as awaiting its answer, up to 64; further ones are
        // not tracked.
        if (command == "PART" && words.size() >= 2)
            for (const QByteArray &room : words[1].split(','))
                if (link.leavingsAsked.size() < kMaxHeldLeavings) link.leavingsAsked.append(room);
        if (command == "JOIN") {
            if (!link.heldLeavings.isEmpty())
                log_.write(QStringLiteral("chat"), QStringLiteral("held leavings passed"),
                           {{QStringLiteral("nick"), QString::fromUtf8(link.nick)},
                            {QStringLiteral("count"), link.heldLeavings.size()},
                            {QStringLiteral("beforeJoining"), QString::fromUtf8(words.value(1))}});
            // Held leavings reach the client before the JOIN is sent on, so they arrive ahead of
            // its answer.
            for (const QByteArray &held : std::as_const(link.heldLeavings))
                link.member->write(held + "\r\n");
            link.heldLeavings.clear();
            // Leavings still unanswered become ones asked before this JOIN, appended to older ones
            // and cut to the first 64.
            link.leavingsBeforeJoin = (link.leavingsBeforeJoin + link.leavingsAsked).mid(0, kMaxHeldLeavings);
            link.leavingsAsked.clear();
        }
        link.server->write(line + "\r\n");
    }
}

void ChatPropertyRelay::fromServer(Link &link) {
    link.serverInput += link.server->readAll();
    for (const QByteArray &line : takeLines(link.serverInput)) {
        const QList<QByteArray> words = split(line);
        const QByteArray command = words.value(0).toUpper();
        // Example: the client PARTs #a, then JOINs #b, so #a moves to leavingsBeforeJoin; the
        // server's PART #a then counts as late and goes to the client even while leavings are
        // held.
        const bool ownLeaving = command == "PART" && nickOfPrefix(line) == link.nick;
        const bool late = ownLeaving && takeRoom(link.leavingsBeforeJoin, words.value(1));
        if (ownLeaving && !late) takeRoom(link.leavingsAsked, words.value(1));
        // Held only while holding is on, for the member's own leaving that is not late, and while
        // fewer than 64 are held; every other line passes at once.
        const bool held =
            link.holdLeavings && ownLeaving && !late && link.heldLeavings.size() < kMaxHeldLeavings;
        if (held)
            link.heldLeavings.append(line);
        else
            link.member->write(line + "\r\n");
        if (link.holdLeavings && ownLeaving)
            log_.write(QStringLiteral("chat"),
                       held ? QStringLiteral("leaving held") : QStringLiteral("leaving passed"),
                       {{QStringLiteral("nick"), QString::fromUtf8(link.nick)},
                        {QStringLiteral("room"), QString::fromUtf8(words.value(1))}});
        followOwnRooms(link, words, line);
        if (command == "JOIN") {
            const QByteArray joiner = nickOfPrefix(line);
            // Someone else joined one of this member's rooms, so the member gets the joiner's
            // properties; for the member's own JOIN the names reply below does this.
            if (joiner != link.nick) sendProperties(link, joiner);
        } else if (command == "353" && words.size() >= 5) {
            // A names reply is 353, the member's nick, the room type, the room and the names,
            // hence at least five words; @ and + marks are stripped before the lookup.
            for (QByteArray name : words.last().split(' ')) {
                while (name.startsWith('@') || name.startsWith('+'))
                    name.remove(0, 1);
                if (!name.isEmpty() && name != link.nick) sendProperties(link, name);
            }
        }
    }
}

void ChatPropertyRelay::followOwnRooms(Link &link, const QList<QByteArray> &words, const QByteArray &line) {
    const QByteArray command = words.value(0).toUpper();
    const QByteArray room = words.value(1);
    // Until the client has sent a NICK, no rooms are followed.
    if (room.isEmpty() || link.nick.isEmpty()) return;
    // The room is the second word and compares exactly here; a KICK's third word is the kicked
    // nick, and a PART or KICK drops every entry of that room name.
    if (command == "JOIN" && nickOfPrefix(line) == link.nick && !link.rooms.contains(room))
        link.rooms.append(room);
    else if ((command == "PART" && nickOfPrefix(line) == link.nick) ||
             (command == "KICK" && words.value(2) == link.nick))
        link.rooms.removeAll(room);
}

QList<QByteArray> ChatPropertyRelay::roomsOf(const QByteArray &nick) const {
    const Link *link = linkOf(nick);
    // A copy; empty for an unknown nick.
    return link ? link->rooms : QList<QByteArray>();
}

bool ChatPropertyRelay::sendError(const QByteArray &nick, const QByteArray &text) {
    Link *link = linkOf(nick);
    // Answers false, writing nothing, when the nick has no link or its client is no longer
    // connected.
    if (!link || link->member->state() != QAbstractSocket::ConnectedState) return false;
    link->member->write("ERROR :" + text + "\r\n");
    return true;
}

bool ChatPropertyRelay::holdLeavings(const QByteArray &nick) {
    Link *link = linkOf(nick);
    // False when no client has sent that nick.
    if (!link) return false;
    link->holdLeavings = true;
    return true;
}

ChatPropertyRelay::Link *ChatPropertyRelay::linkOf(const QByteArray &nick) const {
    for (const auto &link : links_)
        if (!nick.isEmpty() && link->nick == nick) return link.get();
    return nullptr;
}

void ChatPropertyRelay::setProperty(const QByteArray &nick, const QByteArray &property,
                                    const QByteArray &value, const Link &from) {
    // A member sets only its own properties.
    if (nick != from.nick) return;
    // A member's properties keep the order they were first set; a new value replaces every entry
    // named the same regardless of case, keeping the first spelling.
    auto &list = properties_[nick];
    bool replaced = false;
    for (auto &entry : list)
        if (entry.first.compare(property, Qt::CaseInsensitive) == 0) {
            entry.second = value;
            replaced = true;
        }
    if (!replaced) list.append({property, value});
    // Every other client hears at once, whatever rooms it shares; the setter gets no echo.
    for (const auto &link : links_)
        if (link.get() != &from && link->member) link->member->write(propertyLine(nick, property, value));
}

void ChatPropertyRelay::sendProperties(Link &to, const QByteArray &nick) {
    for (const auto &[property, value] : properties_.value(nick))
        to.member->write(propertyLine(nick, property, value));
}

QByteArray ChatPropertyRelay::propertyLine(const QByteArray &nick, const QByteArray &property,
                                           const QByteArray &value) {
    // Example: ann setting DisplayName to Ann Lee gives ":chat.standin.local 357 ann DisplayName
    // :Ann Lee" and a line end.
    return ":chat.standin.local 357 " + nick + ' ' + property + " :" + value + "\r\n";
}

void ChatPropertyRelay::drop(Link *link) {
    const auto found =
        std::find_if(links_.begin(), links_.end(), [link](const auto &l) { return l.get() == link; });
    // Once dropped, the link is gone from links_, so a further call for it does nothing.
    if (found == links_.end()) return;
    // Moved out first, so the Link lives to the end of this method while linkOf no longer finds
    // it.
    std::unique_ptr<Link> gone = std::move(*found);
    links_.erase(found);
    properties_.remove(gone->nick);
    gone->member->disconnect(this);
    gone->server->disconnect(this);
    // What the server said last, why it closed (a refused login's ERROR), still reaches the member.
    if (gone->server->bytesAvailable() > 0) fromServer(*gone);
    gone->member->flush();
    gone->member->disconnectFromHost();
    gone->server->abort();
    // Deleted later because drop runs inside one of these sockets' own disconnected signal.
    gone->member.release()->deleteLater();
    gone->server.release()->deleteLater();
}
