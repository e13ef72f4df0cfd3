#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <optional>

class AccountBook;
class ChatServer;
class PresenceServer;
class ProfileScripts;
class ScriptTable;
struct MemberAccount;
struct ScriptRequest;
class ScriptReply;

// The MyPlace and interest scripts. Every member owns one MyPlace room, whose ID is the member's user ID;
// the owner sets its name, texts, password, picture and welcome clip. Entering a room with a password asks
// for it, except of the owner; anyone may look at a room, and only the owner is told the password back. The
// interest search lists the members whose profile names the interest, with their states as others see them.
class RoomScripts {
public:
    static constexpr int kInvalidSession = 101;
    static constexpr int kRoomNotFound = 110;
    static constexpr int kWrongPassword = 112;
    static constexpr int kMyPlaceNotFound = 113;

    RoomScripts(const AccountBook &accounts, const ChatServer &chat, const PresenceServer &presence,
                ProfileScripts &profiles);
    void addTo(ScriptTable &table);

    ScriptReply authenticateMyPlace(const ScriptRequest &request) const;
    ScriptReply retrieveMyPlace(const ScriptRequest &request);
    ScriptReply updateMyPlace(const ScriptRequest &request);
    ScriptReply getUsersByInterest(const ScriptRequest &request);
    // The member's own room as the login reply gives it.
    void addOwnRoomTo(ScriptReply &reply, const MemberAccount &owner);
    // A change the owner made elsewhere: {"login", "name", "welcome", "password"} (a non-empty password
    // turns the password on, an empty one off). Answers the reason when it cannot be made.
    std::optional<QString> editMyPlace(const QJsonObject &change);
    // {"cmd": "crowdInterest", "interest": "Kites", "members": 5005}: the search for the interest lists as
    // many more made-up members ("Kite flyer 1" on), offline, after the accounts that name it. Answers the
    // reason when it cannot.
    std::optional<QString> crowdInterest(const QJsonObject &command);

private:
    struct Room {
        QString name;
        QString welcomeMessage;
        QString hyperlink;
        QString password;
        bool passwordEnabled = false;
        bool imageEnabled = false;
        bool audioEnabled = false;
        QByteArray image;
        QByteArray audio; // as it travels: 331-byte records
    };

    const MemberAccount *caller(const ScriptRequest &request) const;
    Room &roomOf(const MemberAccount &owner);

    const AccountBook &accounts_;
    const ChatServer &chat_;
    const PresenceServer &presence_;
    ProfileScripts &profiles_;
    QHash<qint32, Room> rooms_;
    QHash<QString, qint64> crowds_; // made-up members by interest, in lower case
};
