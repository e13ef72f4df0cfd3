/*
 * Keeps members in a deque with hash lookups by lower-case login name and by user ID. loadFile and
 * addArgument turn entries into MemberAccounts and pass each through add, which checks it and
 * answers the first reason it fails. Watchers are the pal lists turned around, rebuilt lazily
 * after any add. Logins compare SHA-1 hex digests, and web sessions map a user ID to one
 * upper-case UUID string. With a session file set, every openSession rewrites that file whole.
 */
#include "standin/AccountBook.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QUuid>

namespace {
constexpr qint64 kMaxFileBytes = 1024 * 1024;

bool isValidLoginName(const QString &name) {
    // Anchored, so the whole name must be 1 to 30 ASCII letters, digits, underscores, dots or
    // hyphens; compiled once.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.-]{1,30}$"));
    return pattern.match(name).hasMatch();
}
} // namespace

std::optional<QString> AccountBook::add(MemberAccount member) {
    if (!isValidLoginName(member.loginName))
        return QStringLiteral("\"%1\" is no login name (letters, digits, _ . - up to 30)")
            .arg(member.loginName);
    // Either a plain password or a stored digest will do; loadFile and addArgument fill only the
    // plain one.
    if (member.password.isEmpty() && member.passwordDigest.isEmpty())
        return QStringLiteral("%1 has no password").arg(member.loginName);
    if (member.userID <= 0) return QStringLiteral("%1 needs a positive user ID").arg(member.loginName);
    // Duplicates are found through the lower-case map, so "Ann" after "ann" is refused.
    if (byLoginName(member.loginName)) return QStringLiteral("%1 is listed twice").arg(member.loginName);
    if (byUserID(member.userID)) return QStringLiteral("user ID %1 is listed twice").arg(member.userID);
    if (member.displayName.isEmpty()) member.displayName = member.loginName;
    members_.push_back(std::move(member));
    // The maps point at the element in the deque, not at the moved-from parameter.
    const MemberAccount &added = members_.back();
    byLogin_.insert(added.loginName.toLower(), &added);
    byUserID_.insert(added.userID, &added);
    // Any add may change who watches whom, so the cache is rebuilt on the next watchersOf.
    watchersKnown_ = false;
    return std::nullopt;
}

std::optional<QString> AccountBook::loadFile(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
    if (file.size() > kMaxFileBytes)
        return QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(kMaxFileBytes);
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return QStringLiteral("%1: %2").arg(path, parseError.errorString());
    const QJsonValue members = document.object().value(QLatin1String("members"));
    if (!members.isArray()) return QStringLiteral("%1 has no \"members\" list").arg(path);
    for (const QJsonValue &entry : members.toArray()) {
        // A non-object entry gives an empty object, whose empty login add refuses; a missing or
        // non-numeric userID reads as 0 and is refused too.
        const QJsonObject object = entry.toObject();
        MemberAccount member;
        member.loginName = object.value(QLatin1String("login")).toString();
        member.password = object.value(QLatin1String("password")).toString();
        member.userID = object.value(QLatin1String("userID")).toInt();
        member.displayName = object.value(QLatin1String("displayName")).toString();
        for (const QJsonValue &pal : object.value(QLatin1String("pals")).toArray())
            member.pals << pal.toString();
        // Stops at the first bad entry; the entries before it stay added.
        if (auto error = add(std::move(member))) return QStringLiteral("%1: %2").arg(path, *error);
    }
    return std::nullopt;
}

std::optional<QString> AccountBook::addArgument(const QString &entry) {
    // A password holding ':' splits into too many pieces and is refused. Example:
    // "ann:pw:7:bob,,cy" gives user ID 7 and the pals bob and cy, the empty piece skipped.
    const QStringList pieces = entry.split(QLatin1Char(':'));
    if (pieces.size() < 3 || pieces.size() > 4)
        return QStringLiteral("\"%1\" is not login:password:userID[:pal,pal...]").arg(entry);
    MemberAccount member;
    member.loginName = pieces[0];
    member.password = pieces[1];
    bool ok = false;
    member.userID = pieces[2].toInt(&ok);
    if (!ok) return QStringLiteral("\"%1\": the user ID is not a number").arg(entry);
    if (pieces.size() == 4) member.pals = pieces[3].split(QLatin1Char(','), Qt::SkipEmptyParts);
    return add(std::move(member));
}

// Kept apart from add, as a pal may name a member added later; answers the first problem found.
std::optional<QString> AccountBook::checkPals() const {
    for (const MemberAccount &member : members_) {
        for (const QString &pal : member.pals) {
            const MemberAccount *other = byLoginName(pal);
            if (!other)
                return QStringLiteral("%1 lists the pal %2, who is no member").arg(member.loginName, pal);
            // Compared by pointer, so a pal spelled "ANN" in ann's own list is caught too.
            if (other == &member) return QStringLiteral("%1 lists itself as a pal").arg(member.loginName);
        }
    }
    return std::nullopt;
}

const MemberAccount *AccountBook::byLoginName(const QString &loginName) const {
    return byLogin_.value(loginName.toLower());
}

const MemberAccount *AccountBook::byUserID(qint32 userID) const {
    return byUserID_.value(userID);
}

QList<const MemberAccount *> AccountBook::palsOf(const MemberAccount &member) const {
    QList<const MemberAccount *> pals;
    QSet<const MemberAccount *> seen;
    for (const QString &name : member.pals) {
        const MemberAccount *pal = byLoginName(name);
        // Unknown names, the member itself and a second spelling of the same member ("bob" and
        // "Bob") are skipped, keeping first-seen order.
        if (pal && pal != &member && !seen.contains(pal)) {
            seen.insert(pal);
            pals << pal;
        }
    }
    return pals;
}

QList<const MemberAccount *> AccountBook::watchersOf(const MemberAccount &member) const {
    // Example: ann lists bob and cy lists bob, so bob's watchers are ann then cy, in the order the
    // members were added.
    if (!watchersKnown_) {
        watchers_.clear();
        for (const MemberAccount &watcher : members_)
            for (const MemberAccount *pal : palsOf(watcher))
                watchers_[pal].append(&watcher);
        watchersKnown_ = true;
    }
    // A member nobody lists gets an empty list.
    return watchers_.value(&member);
}

const MemberAccount *AccountBook::authenticate(const QString &loginName,
                                               const QString &passwordDigest) const {
    const MemberAccount *member = byLoginName(loginName);
    if (!member) return nullptr;
    // A plain password is hashed here, and toHex gives lower case; a stored digest is lower-cased,
    // as is the client's, so the case of the hex does not matter.
    const QByteArray expected =
        member->password.isEmpty()
            ? member->passwordDigest.toLatin1().toLower()
            : QCryptographicHash::hash(member->password.toUtf8(), QCryptographicHash::Sha1).toHex();
    return passwordDigest.toLatin1().toLower() == expected ? member : nullptr;
}

QString AccountBook::openSession(qint32 userID) {
    // Braced and upper-case, in the form {8-4-4-4-12 hex digits}.
    const QString id = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    sessions_.insert(userID, id);
    // The whole map is rewritten on every new session; when the file cannot be opened the session
    // still counts in memory.
    if (!sessionFile_.isEmpty()) {
        QJsonObject list;
        for (auto it = sessions_.cbegin(); it != sessions_.cend(); ++it)
            list.insert(QString::number(it.key()), it.value());
        // Written whole and renamed over the old file.
        QSaveFile file(sessionFile_);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(QJsonObject{{QStringLiteral("sessions"), list}}).toJson());
            file.commit();
        }
    }
    return id;
}

std::optional<QString> AccountBook::keepSessionsIn(const QString &path) {
    sessionFile_ = path;
    QFile file(path);
    // The path is kept even when the file is missing, so the first openSession creates it.
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("%1: %2").arg(path, file.errorString());
    // Malformed JSON gives an empty object: nothing is loaded and no reason is answered.
    const QJsonObject list =
        QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("sessions")).toObject();
    for (auto it = list.begin(); it != list.end(); ++it) {
        bool ok = false;
        const qint32 userID = it.key().toInt(&ok);
        // Sessions of user IDs that are not members yet are dropped, so this reads them all only
        // once the members are loaded.
        if (ok && byUserID(userID) && it.value().isString()) sessions_.insert(userID, it.value().toString());
    }
    return std::nullopt;
}

bool AccountBook::isSession(qint32 userID, const QString &sessionID) const {
    const auto found = sessions_.constFind(userID);
    // An empty session ID matches nothing.
    return found != sessions_.constEnd() && !sessionID.isEmpty() && *found == sessionID;
}

QList<const MemberAccount *> AccountBook::all() const {
    QList<const MemberAccount *> list;
    for (const MemberAccount &member : members_)
        list.append(&member);
    return list;
}
