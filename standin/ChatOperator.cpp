#include "standin/ChatOperator.h"

#include <QHostAddress>

namespace {
// Lines the server sends without ending them are not kept beyond this.
constexpr qsizetype kMaxInputBytes = 64 * 1024;
} // namespace

ChatOperator::ChatOperator(Login login, QObject *parent)
    : QObject(parent)
    , login_(std::move(login)) {
    connect(&socket_, &QTcpSocket::readyRead, this, &ChatOperator::read);
    socket_.connectToHost(QHostAddress::LocalHost, login_.port);
    // Written at once: the socket keeps them until it is connected.
    socket_.write("PASS " + login_.serverPassword + "\r\nNICK " + login_.nick + "\r\nUSER " + login_.nick +
                  " 0 * :" + login_.nick + "\r\n");
}

ChatOperator::~ChatOperator() {
    socket_.disconnect(this);
    socket_.abort();
}

bool ChatOperator::say(const QByteArray &room, const QString &text) {
    const QByteArray line = "PRIVMSG " + room + " :" + text.toUtf8();
    if (!fits(line) || !fits("JOIN " + room)) return false;
    join(room);
    send(line);
    return true;
}

bool ChatOperator::kick(const QByteArray &room, const QByteArray &nick, const QString &reason) {
    const QByteArray line = "KICK " + room + ' ' + nick + " :" + reason.toUtf8();
    if (!fits(line) || !fits("MODE " + room + " +o " + login_.nick)) return false;
    join(room);
    // A server operator may make itself a room operator, who may kick.
    send("MODE " + room + " +o " + login_.nick);
    send(line);
    return true;
}

void ChatOperator::join(const QByteArray &room) {
    if (rooms_.contains(room)) return;
    rooms_.insert(room);
    send("JOIN " + room);
}

void ChatOperator::send(const QByteArray &line) {
    if (welcomed_)
        socket_.write(line + "\r\n");
    else
        waiting_.append(line);
}

void ChatOperator::read() {
    input_ += socket_.readAll();
    for (qsizetype end = input_.indexOf('\n'); end >= 0; end = input_.indexOf('\n')) {
        QByteArray line = input_.left(end);
        input_.remove(0, end + 1);
        if (line.endsWith('\r')) line.chop(1);
        if (line.startsWith("PING ")) {
            socket_.write("PONG " + line.mid(5) + "\r\n");
        } else if (!welcomed_ && line.contains(" 001 ")) {
            welcomed_ = true;
            // The name goes to the relay before any room hears of the member, and the operator's rights
            // come before anything that needs them.
            socket_.write("SET " + login_.nick + " DisplayName " + login_.displayName.toUtf8() + "\r\nOPER " +
                          login_.operatorName + ' ' + login_.operatorPassword + "\r\n");
            for (const QByteArray &waiting : std::as_const(waiting_))
                socket_.write(waiting + "\r\n");
            waiting_.clear();
        }
    }
    if (input_.size() > kMaxInputBytes) input_.clear();
}
