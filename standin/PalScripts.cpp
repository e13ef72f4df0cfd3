/*
 * Keeps a Book per member in books_, by user ID, holding the member's pal groups, pals and
 * refusals, and serves the pal scripts on it. A Book is made from the account's pals by
 * startingBook the first time a script, a test command or an import touches the member. Until then
 * addListsTo answers a freshly built starting book without storing it. Session scripts reach the
 * book through bookOf. Imports go through importingBook, which checks no session but allows each
 * list of a script-made account only once. Each registered script first consumes any failure code
 * that failScript queued.
 */
#include "standin/PalScripts.h"

#include "standin/AccountBook.h"
#include "standin/LoginScripts.h"
#include "standin/ScriptReply.h"
#include "standin/ScriptRequest.h"
#include "standin/ScriptTable.h"

#include <QJsonArray>

namespace {
// Tells a field that is absent from one given as 0, which request.number cannot do; the match on
// the name is exact, case included.
bool has(const ScriptRequest &request, const QString &name) {
    for (const auto &[key, value] : request.fields)
        if (key == name) return true;
    return false;
}

// Any non-empty value other than "0" counts as set, so "1" is true and a missing field is false.
bool flag(const ScriptRequest &request, const QString &name) {
    const QString value = request.value(name);
    return !value.isEmpty() && value != QLatin1String("0");
}

// Case-insensitive, so "pals" clashes with the starting group "Pals".
bool hasGroupNamed(const QMap<qint32, QString> &groups, const QString &name) {
    for (const QString &group : groups)
        if (group.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}
} // namespace

PalScripts::PalScripts(const AccountBook &accounts)
    : accounts_(accounts) {}

void PalScripts::addTo(ScriptTable &table) {
    const std::pair<const char *, ScriptReply (PalScripts::*)(const ScriptRequest &)> scripts[] = {
        {"addPal", &PalScripts::addPal},
        {"removePal", &PalScripts::removePal},
        {"updatePal", &PalScripts::updatePal},
        {"addPalGroup", &PalScripts::addPalGroup},
        {"removePalGroup", &PalScripts::removePalGroup},
        {"updatePalGroup", &PalScripts::updatePalGroup},
        {"addRefuse", &PalScripts::addRefuse},
        {"removeRefuse", &PalScripts::removeRefuse},
        {"importPals", &PalScripts::importPals},
        {"importRefuses", &PalScripts::importRefuses},
    };
    for (const auto &entry : scripts) {
        const QString script = QString::fromLatin1(entry.first);
        const auto handler = entry.second;
        // script and handler are captured by value because the array is local to addTo. The
        // wrapper checks failure before the handler, so a queued code stops the script without
        // touching any book.
        table.add(script, [this, script, handler](const ScriptRequest &r) {
            if (const std::optional<int> code = failure(script)) return ScriptReply::code(*code);
            return (this->*handler)(r);
        });
    }
}

std::optional<QString> PalScripts::failScript(const QJsonObject &command) {
    const QString script = command.value(QLatin1String("script")).toString();
    const int code = command.value(QLatin1String("code")).toInt();
    // A missing or non-numeric code reads as 0 and is refused along with an explicit 0.
    if (script.isEmpty() || code == 0) return QStringLiteral("failScript needs a script and a non-zero code");
    // Lower-cased to match failure's lookup; a second command for the same script replaces the
    // queued code rather than adding another.
    failures_.insert(script.toLower(), code);
    return std::nullopt;
}

std::optional<QString> PalScripts::refuse(const QJsonObject &command) {
    const MemberAccount *member = accounts_.byLoginName(command.value(QLatin1String("login")).toString());
    if (!member) return QStringLiteral("refuse needs a known login");
    auto book = books_.find(member->userID);
    if (book == books_.end()) book = books_.insert(member->userID, startingBook(*member));
    // Refusals are stored one by one, so a bad login in the list answers its reason after the
    // logins before it were already refused.
    for (const QJsonValue &login : command.value(QLatin1String("refused")).toArray()) {
        const MemberAccount *refused = accounts_.byLoginName(login.toString());
        if (!refused || refused == member) return QStringLiteral("cannot refuse %1").arg(login.toString());
        book->refused.insert(refused->userID, refused->displayName);
    }
    return std::nullopt;
}

std::optional<QString> PalScripts::crowdPals(const QJsonObject &command) {
    const MemberAccount *member = accounts_.byLoginName(command.value(QLatin1String("login")).toString());
    // A missing or non-integer "pals" reads as -1 and is refused by the range check.
    const qint64 count = command.value(QLatin1String("pals")).toInteger(-1);
    if (!member || count < 0 || count > 1000000)
        return QStringLiteral("crowdPals needs a known login and a number");
    auto book = books_.find(member->userID);
    if (book == books_.end()) book = books_.insert(member->userID, startingBook(*member));
    // Crowd pals go into the lowest group ID, which is 10 for a fresh book; only a book with no
    // groups left falls back to 10 itself.
    const qint32 group = book->groups.isEmpty() ? LoginScripts::kPalGroupID : book->groups.firstKey();
    // IDs are kCrowdUserIDs + n: pals 3 gives 2000001 to 2000003, named Crowd 1 to Crowd 3. A
    // repeat with a smaller count overwrites those entries and removes none.
    for (qint32 n = 1; n <= count; ++n)
        book->pals.insert(kCrowdUserIDs + n, {group, QStringLiteral("Crowd %1").arg(n), false});
    return std::nullopt;
}

// One-shot: the code is erased as it is returned, so only the next call of that script fails.
std::optional<int> PalScripts::failure(const QString &script) {
    const auto found = failures_.find(script.toLower());
    if (found == failures_.end()) return std::nullopt;
    const int code = *found;
    failures_.erase(found);
    return code;
}

// Null for a bad session or for a valid session whose ID has no account. The pointer points into
// books_, so it holds only until the next insert into books_; each script uses it within its own
// call.
PalScripts::Book *PalScripts::bookOf(const ScriptRequest &request) {
    const qint32 userID = request.number(QStringLiteral("lngUserID"));
    if (!accounts_.isSession(userID, request.value(QStringLiteral("uidSessionID")))) return nullptr;
    auto found = books_.find(userID);
    if (found != books_.end()) return &*found;
    const MemberAccount *member = accounts_.byUserID(userID);
    if (!member) return nullptr;
    return &*books_.insert(userID, startingBook(*member));
}

// The account's pals in the group "Pals", nobody refused.
PalScripts::Book PalScripts::startingBook(const MemberAccount &member) const {
    Book book;
    book.groups.insert(LoginScripts::kPalGroupID, QStringLiteral("Pals"));
    // Group IDs handed out by addPalGroup start at 11, one past the fixed group.
    book.nextGroupID = LoginScripts::kPalGroupID + 1;
    for (const MemberAccount *pal : accounts_.palsOf(member))
        book.pals.insert(pal->userID, {LoginScripts::kPalGroupID, pal->displayName, false});
    return book;
}

void PalScripts::addListsTo(ScriptReply &reply, const MemberAccount &member) const {
    const auto found = books_.constFind(member.userID);
    // A member never touched by a script gets a starting book that is built here and dropped,
    // leaving books_ unchanged in this const method.
    const Book book = found != books_.constEnd() ? *found : startingBook(member);
    reply.add(QStringLiteral("intPalGroupCount"), book.groups.size());
    qint64 n = 0;
    for (auto group = book.groups.cbegin(); group != book.groups.cend(); ++group) {
        const QString i = QString::number(++n);
        reply.add(QStringLiteral("lngPalGroupID") + i, qint64(group.key()))
            .add(QStringLiteral("strPalGroupName") + i, group.value());
    }
    // In the order the account lists them, then the ones added later.
    QList<qint32> order;
    QSet<qint32> ordered;
    for (const MemberAccount *pal : accounts_.palsOf(member))
        if (book.pals.contains(pal->userID) && !ordered.contains(pal->userID)) {
            order << pal->userID;
            ordered.insert(pal->userID);
        }
    // Pals not on the account follow in ascending user ID, as QMap iterates. For example, account
    // pals [7, 3] and a book of {3, 7, 2000001} list 7, 3, 2000001.
    for (auto pal = book.pals.cbegin(); pal != book.pals.cend(); ++pal)
        if (!ordered.contains(pal.key())) order << pal.key();
    reply.add(QStringLiteral("intPalCount"), order.size());
    for (qsizetype k = 0; k < order.size(); ++k) {
        const QString i = QString::number(k + 1);
        const Pal &pal = book.pals[order[k]];
        reply.add(QStringLiteral("lngPalUserID") + i, qint64(order[k]))
            .add(QStringLiteral("strPalDisplayName") + i, pal.name)
            .add(QStringLiteral("lngParentPalGroupID") + i, qint64(pal.groupID))
            .add(QStringLiteral("blnHideFromPal") + i, pal.hidden);
    }
    reply.add(QStringLiteral("lngRefuseCount"), book.refused.size());
    n = 0;
    // Refusals are numbered from 1 in ascending user ID.
    for (auto refused = book.refused.cbegin(); refused != book.refused.cend(); ++refused) {
        const QString i = QString::number(++n);
        reply.add(QStringLiteral("lngRefuseUserID") + i, qint64(refused.key()))
            .add(QStringLiteral("strRefuseDisplayName") + i, refused.value());
    }
}

ScriptReply PalScripts::addPal(const ScriptRequest &request) {
    Book *book = bookOf(request);
    if (!book) return ScriptReply::code(kInvalidSession);
    // lngPalUserID, when present even as 0, decides the lookup; strPalStringIdentifier is used as
    // a login name only when it is absent.
    const MemberAccount *member =
        has(request, QStringLiteral("lngPalUserID"))
            ? accounts_.byUserID(request.number(QStringLiteral("lngPalUserID")))
            : accounts_.byLoginName(request.value(QStringLiteral("strPalStringIdentifier")));
    // A member naming itself answers kUserNotFound, the same as an unknown ID or name.
    if (!member || member->userID == request.number(QStringLiteral("lngUserID")))
        return ScriptReply::code(kUserNotFound);
    if (book->pals.contains(member->userID)) return ScriptReply::code(kPalExists);
    const qint32 groupID = request.number(QStringLiteral("lngPalGroupID"));
    // Group IDs here start at 10, so an absent lngPalGroupID, read as 0, answers kGroupNotFound.
    if (!book->groups.contains(groupID)) return ScriptReply::code(kGroupNotFound);
    const QString given = request.value(QStringLiteral("strPalDisplayName"));
    const QString name = given.isEmpty() ? member->displayName : given;
    book->pals.insert(member->userID, {groupID, name, false});
    return ScriptReply::code(0)
        .add(QStringLiteral("lngPalUserID"), qint64(member->userID))
        .add(QStringLiteral("strPalDisplayName"), name);
}

ScriptReply PalScripts::removePal(const ScriptRequest &request) {
    Book *book = bookOf(request);
    if (!book) return ScriptReply::code(kInvalidSession);
    // QMap::remove returns the number removed, so a user ID not among the pals answers
    // kPalNotFound.
    return ScriptReply::code(
        book->pals.remove(request.number(QStringLiteral("lngPalUserID"))) ? 0 : kPalNotFound);
}

ScriptReply PalScripts::updatePal(const ScriptRequest &request) {
    Book *book = bookOf(request);
    if (!book) return ScriptReply::code(kInvalidSession);
    auto pal = book->pals.find(request.number(QStringLiteral("lngPalUserID")));
    if (pal == book->pals.end()) return ScriptReply::code(kPalNotFound);
    // Only a present lngPalGroupID moves the pal. The group is checked before any change, so a bad
    // group leaves the pal untouched.
    const bool moves = has(request, QStringLiteral("lngPalGroupID"));
    const qint32 groupID = request.number(QStringLiteral("lngPalGroupID"));
    if (moves && !book->groups.contains(groupID)) return ScriptReply::code(kGroupNotFound);
    if (moves) pal->groupID = groupID;
    if (const QString name = request.value(QStringLiteral("strPalDisplayName")); !name.isEmpty())
        pal->name = name;
    // Always written, so a request without blnHideFromPal unhides the pal.
    pal->hidden = flag(request, QStringLiteral("blnHideFromPal"));
    return ScriptReply::code(0);
}

ScriptReply PalScripts::addPalGroup(const ScriptRequest &request) {
    Book *book = bookOf(request);
    if (!book) return ScriptReply::code(kInvalidSession);
    const QString name = request.value(QStringLiteral("strPalGroupName"));
    if (name.isEmpty() || hasGroupNamed(book->groups, name)) return ScriptReply::code(kGroupNameExists);
    // IDs are never reused: with groups 10 and 11, removing 11 and then adding a group gives 12.
    const qint32 groupID = book->nextGroupID++;
    book->groups.insert(groupID, name);
    return ScriptReply::code(0).add(QStringLiteral("lngPalGroupID"), qint64(groupID));
}

ScriptReply PalScripts::removePalGroup(const ScriptRequest &request) {
    Book *book = bookOf(request);
    if (!book) return ScriptReply::code(kInvalidSession);
    const qint32 groupID = request.number(QStringLiteral("lngPalGroupID"));
    if (!book->groups.contains(groupID)) return ScriptReply::code(kGroupNotFound);
    // A group that holds any pal cannot be removed; its pals must first be moved or removed.
    for (const Pal &pal : book->pals)
        if (pal.groupID == groupID) return ScriptReply::code(kGroupNotEmpty);
    book->groups.remove(groupID);
    return ScriptReply::code(0);
}

ScriptReply PalScripts::updatePalGroup(const ScriptRequest &request) {
    Book *book = bookOf(request);
    if (!book) return ScriptReply::code(kInvalidSession);
    auto group = book->groups.find(request.number(QStringLiteral("lngPalGroupID")));
    if (group == book->groups.end()) return ScriptReply::code(kGroupNotFound);
    const QString name = request.value(QStringLiteral("strPalGroupName"));
    // The group's own current name counts as taken, so renaming a group to its own name, in any
    // case, answers kGroupNameExists.
    if (name.isEmpty() || hasGroupNamed(book->groups, name)) return ScriptReply::code(kGroupNameExists);
    *group = name;
    return ScriptReply::code(0);
}

ScriptReply PalScripts::addRefuse(const ScriptRequest &request) {
    Book *book = bookOf(request);
    if (!book) return ScriptReply::code(kInvalidSession);
    const qint32 userID = request.number(QStringLiteral("lngRefuseUserID"));
    // Checked before the account lookup, so refusing oneself answers kSelfRefusal rather than
    // kUserNotFound.
    if (userID == request.number(QStringLiteral("lngUserID"))) return ScriptReply::code(kSelfRefusal);
    const MemberAccount *member = accounts_.byUserID(userID);
    if (!member) return ScriptReply::code(kUserNotFound);
    if (book->refused.contains(userID)) return ScriptReply::code(kAlreadyRefused);
    // The display name is copied now and does not follow later renames of the account.
    book->refused.insert(userID, member->displayName);
    return ScriptReply::code(0).add(QStringLiteral("strRefuseUserName"), member->displayName);
}

ScriptReply PalScripts::removeRefuse(const ScriptRequest &request) {
    Book *book = bookOf(request);
    if (!book) return ScriptReply::code(kInvalidSession);
    const qint32 userID = request.number(QStringLiteral("lngRefuseUserID"));
    // Only an unknown account is an error; removing a known member who was not refused answers 0.
    if (!accounts_.byUserID(userID)) return ScriptReply::code(kUserNotFound);
    book->refused.remove(userID);
    return ScriptReply::code(0);
}

PalScripts::Book *PalScripts::importingBook(const ScriptRequest &request, const QString &list) {
    const qint32 userID = request.number(QStringLiteral("lngUserID"));
    const MemberAccount *member = accounts_.byUserID(userID);
    const QString key = QStringLiteral("%1 %2").arg(userID).arg(list);
    // No session is checked here: a script-made account is named by lngUserID alone.
    if (!member || !member->madeByScript || imported_.contains(key)) return nullptr;
    // Marked before the entries are read, so each list imports once per account under a key such
    // as "50001 pals"; a second import answers kInvalidSession.
    imported_.insert(key);
    if (!books_.contains(userID)) books_.insert(userID, startingBook(*member));
    return &books_[userID];
}

QList<QPair<const MemberAccount *, QString>> PalScripts::importEntries(const ScriptRequest &request,
                                                                       const QString &countField,
                                                                       const QString &idField,
                                                                       const QString &nameField) const {
    const qint32 owner = request.number(QStringLiteral("lngUserID"));
    // With a count of 1000000 and a request of 5 fields, the loop below runs at most 5 times.
    const int count = request.number(countField);
    QList<QPair<const MemberAccount *, QString>> entries;
    // The count alone sizes nothing: the loop ends with the request's fields.
    for (int i = 1; i <= count && i <= request.fields.size(); ++i) {
        const QString n = QString::number(i);
        // An entry that names an unknown ID or the owner is skipped but still uses up its number,
        // so later entries keep their own numbers.
        const MemberAccount *member = accounts_.byUserID(request.number(idField + n));
        if (!member || member->userID == owner) continue;
        const QString given = request.value(nameField + n);
        entries.append({member, given.isEmpty() ? member->displayName : given});
    }
    return entries;
}

ScriptReply PalScripts::importPals(const ScriptRequest &request) {
    Book *book = importingBook(request, QStringLiteral("pals"));
    if (!book) return ScriptReply::code(kInvalidSession);
    // Pals already in the book keep their group and name; new ones go to group 10, the starting
    // group.
    for (const auto &[member, name] :
         importEntries(request, QStringLiteral("intPalCount"), QStringLiteral("lngPalUserID"),
                       QStringLiteral("strPalDisplayName")))
        if (!book->pals.contains(member->userID))
            book->pals.insert(member->userID, {LoginScripts::kPalGroupID, name, false});
    return ScriptReply::code(0);
}

ScriptReply PalScripts::importRefuses(const ScriptRequest &request) {
    Book *book = importingBook(request, QStringLiteral("refusals"));
    if (!book) return ScriptReply::code(kInvalidSession);
    // Unlike importPals, an already refused member takes the imported name.
    for (const auto &[member, name] :
         importEntries(request, QStringLiteral("intRefuseCount"), QStringLiteral("lngRefuseUserID"),
                       QStringLiteral("strRefuseUserDispName")))
        book->refused.insert(member->userID, name);
    return ScriptReply::code(0);
}
