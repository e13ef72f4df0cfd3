#pragma once

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>
#include <optional>

class AccountBook;
class QJsonObject;
class DirectoryServer;
class PalScripts;
class ProfileScripts;
class RoomScripts;
class ScriptTable;
struct ScriptRequest;
class ScriptReply;

// The login and account scripts: checks the login name and the password's digest, opens a web session and
// answers the member's settings, own profile, home directory server, pal groups, pals and refusals as the
// member's scripts left them; checks whether a login name is free and makes new accounts.
class LoginScripts {
public:
    static constexpr int kAuthenticationFailed = 102;
    static constexpr int kPalGroupID = 10;
    static constexpr int kLoginNameTaken = 107;
    static constexpr int kInvalidParameters = 999;
    static constexpr qint32 kFirstNewUserID = 50001;

    LoginScripts(AccountBook &accounts, const DirectoryServer &directory, const PalScripts &pals,
                 ProfileScripts &profiles, RoomScripts &rooms);
    void addTo(ScriptTable &table);

    ScriptReply authenticateUser(const ScriptRequest &request);
    // 107 for a name that is taken (regardless of case).
    ScriptReply checkLoginNameExists(const ScriptRequest &request);
    // A new member with the next free user ID and a web session, so that its profile can be uploaded; the
    // account keeps its e-mail address, its home directory and the earlier account it carries over.
    ScriptReply createUser(const ScriptRequest &request);
    // A change on the service's side: {"name": text} (ControlInput::textOf) names every member's home
    // directory server in the login replies from then on. Answers the reason when it cannot be made.
    std::optional<QString> homeRoom(const QJsonObject &command);
    // A change on the service's side: {"login": member, "fields": {field: text, ...}} (each text as
    // ControlInput::textOf reads it) has that member's login replies from then on carry these fields with
    // these texts, in place of what the service keeps: the member's own texts as another program of the
    // member's may have left them. Answers the reason when it cannot be made.
    std::optional<QString> loginReply(const QJsonObject &command);

private:
    AccountBook &accounts_;
    const DirectoryServer &directory_;
    const PalScripts &pals_;
    ProfileScripts &profiles_;
    RoomScripts &rooms_;
    QString homeRoomName_;
    QHash<qint32, QList<QPair<QString, QString>>> replyFields_; // by user ID
};
