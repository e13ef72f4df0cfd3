/*
 * Drives a plain IRC conversation over a QTcpSocket on loopback. logIn connects, sends PASS, NICK
 * and USER, and waits until a welcome (a line containing " 001 ") or an ERROR line is recorded;
 * enter builds on it to publish a display name and join a room. read() splits incoming bytes at
 * CRLF into the public lines list and answers PING as it goes. Every wait polls that list through
 * QTest::qWaitFor, which turns the event loop so readyRead can fire; read() only appends, so a
 * wait also matches lines that came before it began.
 */
#include "support/PlainIRCClient.h"
#include "support/EventWait.h"

#include <QTest>
#include <algorithm>

bool PlainIRCClient::logIn(quint16 port, const QByteArray &password, const QByteArray &nick) {
    // read() runs only from the event loop, which the waits below turn.
    QObject::connect(&socket_, &QTcpSocket::readyRead, this, [this] { read(); });
    socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket_.waitForConnected(kEventWaitMs)) return false;
    send("PASS " + password);
    send("NICK " + nick);
    send("USER plain 0 * :Plain Client");
    // Over once the server welcomes the member, or refuses it: it says why (ERROR) before it closes.
    const auto welcome = [](const QByteArray &line) { return line.contains(" 001 "); };
    // The wait's own result is not used: on a timeout or an ERROR the welcome check below returns
    // false.
    waitFor([&](const QByteArray &line) { return welcome(line) || line.startsWith("ERROR "); });
    return std::any_of(lines.cbegin(), lines.cend(), welcome);
}

bool PlainIRCClient::enter(quint16 port, const QMap<QString, QString> &access, qint32 userID,
                           const QString &displayName, const QString &room) {
    // The nick is the fixed prefix followed by the decimal user ID, so user 42 ends in "42".
    const QByteArray nick = "RE60_" + QByteArray::number(userID);
    // A reply without a server token gives an empty QString here, so PASS goes out with an empty
    // password.
    if (!logIn(port, access.value(QStringLiteral("strServerToken")).toUtf8(), nick)) return false;
    send("SET " + nick + " DisplayName " + displayName.toUtf8());
    send("JOIN #" + room.toUtf8() + ' ' + access.value(QStringLiteral("strRoomToken")).toUtf8());
    // For room "lobby" this waits for any line ending in " JOIN :#lobby".
    return waitForSuffix(" JOIN :#" + room.toUtf8());
}

void PlainIRCClient::send(const QByteArray &line) {
    // flush pushes the line out now rather than at the next event-loop turn.
    socket_.write(line + "\r\n");
    socket_.flush();
}

bool PlainIRCClient::waitFor(const std::function<bool(const QByteArray &)> &match, int timeoutMs) {
    return QTest::qWaitFor([&] { return std::any_of(lines.cbegin(), lines.cend(), match); }, timeoutMs);
}

bool PlainIRCClient::waitForSuffix(const QByteArray &suffix) {
    return waitFor([&](const QByteArray &line) { return line.endsWith(suffix); });
}

void PlainIRCClient::read() {
    input_.append(socket_.readAll());
    // A line without its CRLF yet stays in input_ until a later read completes it.
    for (qsizetype end = input_.indexOf("\r\n"); end >= 0; end = input_.indexOf("\r\n")) {
        const QByteArray line = input_.left(end);
        input_.remove(0, end + 2);
        // The PING's argument is echoed back, so "PING :x" gets "PONG :x"; the PING line is
        // recorded too.
        if (line.startsWith("PING ")) send("PONG " + line.mid(5));
        lines.append(line);
    }
}
