#pragma once

#include <QString>

// Posted for every chat-room event; the event record is the notification's user info.
inline constexpr char kIRCEventNotification[] = "ircEventNotification";
// Posted before and after the events of one pass over the lines the client has read (a pass ends after
// a few milliseconds, and the next one runs from the event loop): an observer may gather what the
// events between the two show and show it at the end, in one go.
inline constexpr char kIRCEventBatchBeginNotification[] = "ircEventBatchBeginNotification";
inline constexpr char kIRCEventBatchEndNotification[] = "ircEventBatchEndNotification";

// The `type` of a chat-room event record.
namespace irceventtype {
enum Type {
    LoggedIn = 0,
    Message = 1,
    Join = 2,
    Part = 3,
    Names = 4,
    UserState = 5,
    UserInfo = 6,
    DisplayName = 7,
    Version = 8,
    PicCacheID = 9,
    Quit = 10,
    Kick = 11,
    Error = 12,
    ConnectionLost = 13,
    // The server closed the connection before it took the login, saying why (`reason`): its token is
    // no longer good, and the client does not try it again.
    LoginRefused = 14,
};
} // namespace irceventtype

// How a member's action line is framed in a message: "\x01ACTION text\x01".
namespace ircaction {
inline const QString start = QStringLiteral("\x01"
                                            "ACTION ");
inline const QChar end(0x01);
} // namespace ircaction

// Keys of a chat-room event record.
namespace irceventkeys {
inline const QString type = QStringLiteral("type");
inline const QString source = QStringLiteral("source");
inline const QString message = QStringLiteral("message");
inline const QString room = QStringLiteral("room");
inline const QString user = QStringLiteral("user");
inline const QString users = QStringLiteral("users");
inline const QString userState = QStringLiteral("userState");
inline const QString hasAudio = QStringLiteral("hasAudio");
inline const QString hasVideo = QStringLiteral("hasVideo");
inline const QString localIPAddress = QStringLiteral("localIPAddress");
inline const QString basePort = QStringLiteral("basePort");
inline const QString realIPAddress = QStringLiteral("realIPAddress");
inline const QString location = QStringLiteral("location");
inline const QString name = QStringLiteral("name");
inline const QString version = QStringLiteral("version");
inline const QString picCacheID = QStringLiteral("picCacheID");
inline const QString target = QStringLiteral("target");
inline const QString reason = QStringLiteral("reason");
} // namespace irceventkeys
