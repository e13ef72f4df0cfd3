#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <optional>

class AccountBook;
class ScriptTable;
struct MemberAccount;
struct ScriptRequest;
class ScriptReply;

// The pal, pal-group and refuse-list scripts. Each member's lists start as the login reply shows them
// (the account's pals in the group "Pals", nobody refused) and change as the member's client asks; a
// new login still answers the account's pals. An account just made through the service may carry over the
// pals and refusals of an earlier account, once each ("importPals", "importRefuses": the requests name the
// account by its user ID alone).
class PalScripts {
public:
    static constexpr int kInvalidSession = 101;
    static constexpr int kUserNotFound = 104;
    static constexpr int kGroupNameExists = 125;
    static constexpr int kGroupNotFound = 126;
    static constexpr int kPalExists = 127;
    static constexpr int kPalNotFound = 128;
    static constexpr int kGroupNotEmpty = 130;
    static constexpr int kAlreadyRefused = 135;
    static constexpr int kSelfRefusal = 136;

    explicit PalScripts(const AccountBook &accounts);
    void addTo(ScriptTable &table);
    // The member's pal groups, pals (renamed, moved and hidden as the scripts left them) and refusals, as
    // the login reply gives them.
    void addListsTo(ScriptReply &reply, const MemberAccount &member) const;

    // The next call of a script answers a code of the test's choosing:
    // {"cmd": "failScript", "script": "updatePal", "code": 128}. Answers the reason when it cannot.
    std::optional<QString> failScript(const QJsonObject &command);
    // {"cmd": "refuse", "login": "alice", "refused": ["brian", "carol"]}: the member has refused those
    // members, as if the member's client had asked. Answers the reason when it cannot.
    std::optional<QString> refuse(const QJsonObject &command);
    // {"cmd": "crowdPals", "login": "alice", "pals": 10005}: the member's pals list as many more made-up
    // members ("Crowd 1" on), in the first group, after the account's own. Answers the reason when it cannot.
    std::optional<QString> crowdPals(const QJsonObject &command);
    // The made-up pals' user IDs begin after this one; none is an account's.
    static constexpr qint32 kCrowdUserIDs = 2000000;

private:
    struct Pal {
        qint32 groupID = 0;
        QString name;
        bool hidden = false;
    };
    struct Book {
        QMap<qint32, QString> groups; // by group ID
        QMap<qint32, Pal> pals;       // by user ID
        QMap<qint32, QString> refused;
        qint32 nextGroupID = 0;
    };

    // The caller's book, or null for a request without a valid session.
    Book *bookOf(const ScriptRequest &request);
    Book startingBook(const MemberAccount &member) const;
    std::optional<int> failure(const QString &script);

    ScriptReply addPal(const ScriptRequest &request);
    ScriptReply removePal(const ScriptRequest &request);
    ScriptReply updatePal(const ScriptRequest &request);
    ScriptReply addPalGroup(const ScriptRequest &request);
    ScriptReply removePalGroup(const ScriptRequest &request);
    ScriptReply updatePalGroup(const ScriptRequest &request);
    ScriptReply addRefuse(const ScriptRequest &request);
    ScriptReply removeRefuse(const ScriptRequest &request);
    ScriptReply importPals(const ScriptRequest &request);
    ScriptReply importRefuses(const ScriptRequest &request);
    // The book of an account made through the service whose list of that kind was not carried over yet.
    Book *importingBook(const ScriptRequest &request, const QString &list);
    // The members the numbered entries of an import name ("<idField>1", "<nameField>1", ...), with the
    // names given; entries that name no other member are left out. No more than the request holds.
    QList<QPair<const MemberAccount *, QString>> importEntries(const ScriptRequest &request,
                                                               const QString &countField,
                                                               const QString &idField,
                                                               const QString &nameField) const;

    const AccountBook &accounts_;
    QHash<qint32, Book> books_;
    QHash<QString, int> failures_; // by lower-case script name
    QSet<QString> imported_;       // "<user ID> <list>", once carried over
};
