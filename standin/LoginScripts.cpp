/*
 * Answers the login scripts over the shared AccountBook. They check and create login names, and
 * authenticate a member into a reply built from the account, the profile, room and pal scripts,
 * and the directory server. Two service-side commands, homeRoom and loginReply, change state kept
 * here: the home room name and per-member field overrides. Every later authenticateUser reply
 * reads that state. addTo registers the three scripts with lambdas that capture this, so the
 * object must outlive the table.
 */
#include "standin/LoginScripts.h"

#include "standin/AccountBook.h"
#include "standin/ControlInput.h"
#include "standin/DirectoryServer.h"
#include "standin/PalScripts.h"
#include "standin/ProfileScripts.h"
#include "standin/RoomScripts.h"
#include "standin/ScriptTable.h"

#include <QJsonObject>
#include <algorithm>

LoginScripts::LoginScripts(AccountBook &accounts, const DirectoryServer &directory, const PalScripts &pals,
                           ProfileScripts &profiles, RoomScripts &rooms)
    : accounts_(accounts)
    , directory_(directory)
    , pals_(pals)
    , profiles_(profiles)
    , rooms_(rooms)
    , homeRoomName_(DirectoryServer::kName) {}

// Keeps the current name when the text cannot be read; a name that is read goes into both
// home-directory branches of authenticateUser.
std::optional<QString> LoginScripts::homeRoom(const QJsonObject &command) {
    const std::optional<QString> name = ControlInput::textOf(command.value(QLatin1String("name")));
    if (!name) return QStringLiteral("no name for the home directory");
    homeRoomName_ = *name;
    return std::nullopt;
}

// All fields are read before anything is stored, so one unreadable value leaves the member's
// earlier overrides as they were. A successful call replaces the member's whole earlier list
// rather than merging with it.
std::optional<QString> LoginScripts::loginReply(const QJsonObject &command) {
    const MemberAccount *member = accounts_.byLoginName(command.value(QLatin1String("login")).toString());
    if (!member) return QStringLiteral("no such member");
    const QJsonObject fields = command.value(QLatin1String("fields")).toObject();
    QList<QPair<QString, QString>> texts;
    for (auto it = fields.begin(); it != fields.end(); ++it) {
        const std::optional<QString> text = ControlInput::textOf(it.value());
        if (!text) return QStringLiteral("no text for %1").arg(it.key());
        texts.append({it.key(), *text});
    }
    replyFields_.insert(member->userID, texts);
    return std::nullopt;
}

void LoginScripts::addTo(ScriptTable &table) {
    table.add(QStringLiteral("authenticateUser"),
              [this](const ScriptRequest &r) { return authenticateUser(r); });
    table.add(QStringLiteral("checkLoginNameExists"),
              [this](const ScriptRequest &r) { return checkLoginNameExists(r); });
    table.add(QStringLiteral("createUser"), [this](const ScriptRequest &r) { return createUser(r); });
}

// Answers 107 with blnLoginNameExists true for a taken name, otherwise 0 with false. The lookup is
// byLoginName, the same one createUser uses to refuse a duplicate.
ScriptReply LoginScripts::checkLoginNameExists(const ScriptRequest &request) {
    const bool taken = accounts_.byLoginName(request.value(QStringLiteral("strLoginName"))) != nullptr;
    if (taken) return ScriptReply::code(kLoginNameTaken).add(QStringLiteral("blnLoginNameExists"), true);
    return ScriptReply::code(0).add(QStringLiteral("blnLoginNameExists"), false);
}

ScriptReply LoginScripts::createUser(const ScriptRequest &request) {
    const QString loginName = request.value(QStringLiteral("strLoginName"));
    if (accounts_.byLoginName(loginName)) return ScriptReply::code(kLoginNameTaken);
    // The new ID is one past the highest existing ID, but never below kFirstNewUserID: accounts
    // with IDs 3 and 12 give 50001, and accounts with 3 and 50007 give 50008.
    qint32 userID = kFirstNewUserID;
    for (const MemberAccount *member : accounts_.all())
        userID = std::max(userID, member->userID + 1);
    MemberAccount member;
    member.loginName = loginName;
    member.passwordDigest = request.value(QStringLiteral("strLoginPassword"));
    member.userID = userID;
    member.displayName = request.value(QStringLiteral("strDisplayName"));
    member.madeByScript = true;
    member.email = request.value(QStringLiteral("strEmail"));
    member.homeDirectoryHost = request.value(QStringLiteral("strHomeRoomHostname"));
    member.homeDirectoryPort = quint16(request.number(QStringLiteral("lngHomeRoomPort")));
    member.existingUserID = request.number(QStringLiteral("lngExistingUserID"));
    // add is only reached when the digest has exactly 40 characters, so a digest of another length
    // stores nothing. A true result from add is also answered as invalid parameters.
    if (member.passwordDigest.size() != 40 || accounts_.add(member))
        return ScriptReply::code(kInvalidParameters);
    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("lngUserID"), qint64(userID))
        .add(QStringLiteral("uidSessionID"), accounts_.openSession(userID));
    return reply;
}

ScriptReply LoginScripts::authenticateUser(const ScriptRequest &request) {
    const MemberAccount *member = accounts_.authenticate(request.value(QStringLiteral("strLoginName")),
                                                         request.value(QStringLiteral("strLoginPassword")));
    // Any null result from authenticate answers 102 and opens no session.
    if (!member) return ScriptReply::code(kAuthenticationFailed);
    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("lngUserID"), qint64(member->userID))
        .add(QStringLiteral("uidSessionID"), accounts_.openSession(member->userID))
        .add(QStringLiteral("strLoginName"), member->loginName)
        .add(QStringLiteral("strDisplayName"), member->displayName)
        // Every account of the service has an address; the General preferences insist on one.
        .add(QStringLiteral("strEmail"),
             member->email.isEmpty() ? member->loginName + QStringLiteral("@members.invalid") : member->email)
        .add(QStringLiteral("intUserAccessLevel"), qint64(0))
        .add(QStringLiteral("blnOnlyVCFromPals"), false)
        .add(QStringLiteral("blnOnlyQMFromPals"), false)
        .add(QStringLiteral("blnListUserInDirectory"), true);
    profiles_.addOwnProfileTo(reply, *member);
    rooms_.addOwnRoomTo(reply, *member);
    // The home directory an account chose when it was made, else the stand-in's own.
    if (!member->homeDirectoryHost.isEmpty() && member->homeDirectoryPort != 0)
        reply.add(QStringLiteral("strHomeRoomHostname"), member->homeDirectoryHost)
            .add(QStringLiteral("lngHomeRoomPort"), qint64(member->homeDirectoryPort))
            .add(QStringLiteral("strHomeRoomName"), homeRoomName_);
    else if (directory_.isListening())
        reply.add(QStringLiteral("strHomeRoomHostname"), directory_.host())
            .add(QStringLiteral("lngHomeRoomPort"), qint64(directory_.port()))
            .add(QStringLiteral("strHomeRoomName"), homeRoomName_);
    // The reply carries no strHomeRoom fields at all when the account has no complete home
    // directory and the directory server is not listening.
    pals_.addListsTo(reply, *member);
    // Applied last with set, so a stored override replaces a field that an earlier step added,
    // such as strDisplayName. A member without overrides gets an empty list from value.
    for (const auto &[field, text] : replyFields_.value(member->userID))
        reply.set(field, text);
    return reply;
}
