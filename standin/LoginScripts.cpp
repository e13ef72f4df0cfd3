#include "standin/LoginScripts.h"

#include "standin/AccountBook.h"
#include "standin/DirectoryServer.h"
#include "standin/PalScripts.h"
#include "standin/ProfileScripts.h"
#include "standin/RoomScripts.h"
#include "standin/ScriptTable.h"

LoginScripts::LoginScripts(AccountBook &accounts, const DirectoryServer &directory, const PalScripts &pals,
                           ProfileScripts &profiles, RoomScripts &rooms)
    : accounts_(accounts)
    , directory_(directory)
    , pals_(pals)
    , profiles_(profiles)
    , rooms_(rooms) {}

void LoginScripts::addTo(ScriptTable &table) {
    table.add(QStringLiteral("authenticateUser"),
              [this](const ScriptRequest &r) { return authenticateUser(r); });
}

ScriptReply LoginScripts::authenticateUser(const ScriptRequest &request) {
    const MemberAccount *member = accounts_.authenticate(request.value(QStringLiteral("strLoginName")),
                                                         request.value(QStringLiteral("strLoginPassword")));
    if (!member) return ScriptReply::code(kAuthenticationFailed);
    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("lngUserID"), qint64(member->userID))
        .add(QStringLiteral("uidSessionID"), accounts_.openSession(member->userID))
        .add(QStringLiteral("strLoginName"), member->loginName)
        .add(QStringLiteral("strDisplayName"), member->displayName)
        // Every account of the service has an address; the General preferences insist on one.
        .add(QStringLiteral("strEmail"), member->loginName + QStringLiteral("@members.invalid"))
        .add(QStringLiteral("intUserAccessLevel"), qint64(0))
        .add(QStringLiteral("blnOnlyVCFromPals"), false)
        .add(QStringLiteral("blnOnlyQMFromPals"), false)
        .add(QStringLiteral("blnListUserInDirectory"), true);
    profiles_.addOwnProfileTo(reply, *member);
    rooms_.addOwnRoomTo(reply, *member);
    if (directory_.isListening())
        reply.add(QStringLiteral("strHomeRoomHostname"), directory_.host())
            .add(QStringLiteral("lngHomeRoomPort"), qint64(directory_.port()))
            .add(QStringLiteral("strHomeRoomName"), DirectoryServer::kName);
    pals_.addListsTo(reply, *member);
    return reply;
}
