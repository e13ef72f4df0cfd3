#include "standin/LoginScripts.h"

#include "standin/AccountBook.h"
#include "standin/DirectoryServer.h"
#include "standin/ScriptTable.h"

LoginScripts::LoginScripts(AccountBook &accounts, const DirectoryServer &directory)
    : accounts_(accounts)
    , directory_(directory) {}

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
        .add(QStringLiteral("intUserAccessLevel"), qint64(0))
        .add(QStringLiteral("blnOnlyVCFromPals"), false)
        .add(QStringLiteral("blnOnlyQMFromPals"), false)
        .add(QStringLiteral("blnListUserInDirectory"), true)
        .add(QStringLiteral("intPalGroupCount"), qint64(1))
        .add(QStringLiteral("lngPalGroupID1"), qint64(kPalGroupID))
        .add(QStringLiteral("strPalGroupName1"), "Pals");
    if (directory_.isListening())
        reply.add(QStringLiteral("strHomeRoomHostname"), directory_.host())
            .add(QStringLiteral("lngHomeRoomPort"), qint64(directory_.port()))
            .add(QStringLiteral("strHomeRoomName"), DirectoryServer::kName);
    const QList<const MemberAccount *> pals = accounts_.palsOf(*member);
    reply.add(QStringLiteral("intPalCount"), pals.size());
    for (qsizetype i = 0; i < pals.size(); ++i) {
        const QString n = QString::number(i + 1);
        reply.add(QStringLiteral("lngPalUserID") + n, qint64(pals[i]->userID))
            .add(QStringLiteral("strPalDisplayName") + n, pals[i]->displayName)
            .add(QStringLiteral("lngParentPalGroupID") + n, qint64(kPalGroupID));
    }
    reply.add(QStringLiteral("lngRefuseCount"), qint64(0));
    return reply;
}
