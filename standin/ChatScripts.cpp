/*
 * Serves the chat-room access script. addTo files authenticateDirectoryChat under its script name,
 * and that method checks the member's web session, then answers with the chat server's host, port,
 * token and a channel name built from the room's display name. A failed check answers with only an
 * error code.
 */
#include "standin/ChatScripts.h"

#include "standin/AccountBook.h"
#include "standin/ChatServer.h"
#include "standin/ScriptTable.h"

#include <QRegularExpression>

ChatScripts::ChatScripts(const AccountBook &accounts, const ChatServer &chat)
    : accounts_(accounts)
    , chat_(chat) {}

void ChatScripts::addTo(ScriptTable &table) {
    table.add(QStringLiteral("authenticateDirectoryChat"),
              [this](const ScriptRequest &r) { return authenticateDirectoryChat(r); });
}

// Removes every whitespace, comma, colon and control character, then keeps at most 40 characters.
// For example, "Main Room, 2" becomes "MainRoom2", and a name that ends up empty becomes "Lobby".
QString ChatScripts::channelName(const QString &roomDisplayName) {
    // IRC channel names hold no blanks, commas or control characters.
    static const QRegularExpression unfit(QStringLiteral("[\\s,:\\x00-\\x1f]"));
    QString name = roomDisplayName;
    name.remove(unfit);
    return name.isEmpty() ? QStringLiteral("Lobby") : name.left(40);
}

ScriptReply ChatScripts::authenticateDirectoryChat(const ScriptRequest &request) const {
    if (!accounts_.isSession(request.number(QStringLiteral("lngUserID")),
                             request.value(QStringLiteral("uidSessionID"))))
        return ScriptReply::code(kInvalidSession);
    // This is checked after the session, so a bad session still gets kInvalidSession while the
    // server is down.
    if (!chat_.isRunning()) return ScriptReply::code(kRoomNotFound);
    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("strServerIPAddress"), chat_.host())
        .add(QStringLiteral("lngServerPort"), qint64(chat_.port()))
        .add(QStringLiteral("strServerToken"), chat_.token())
        // Rooms on this server have no key; the token only has to be there.
        .add(QStringLiteral("strRoomToken"), QStringLiteral("open"))
        .add(QStringLiteral("strChannelName"), channelName(request.value(QStringLiteral("roomDisplayName"))));
    return reply;
}
