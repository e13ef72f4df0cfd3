#pragma once

#include "standin/MemberAccount.h"

#include <QHash>
#include <QList>
#include <QString>
#include <deque>
#include <optional>

// The members of the stand-in service and the web sessions it has issued. Members come from a small JSON
// file ({"members": [{"login", "password", "userID", "displayName", "pals": [login names]}]}) or from
// command-line entries "login:password:userID[:pal,pal...]".
class AccountBook {
public:
    // Each answers the reason the entry was refused, or nothing when it was added.
    std::optional<QString> add(MemberAccount member);
    std::optional<QString> loadFile(const QString &path);
    std::optional<QString> addArgument(const QString &entry);
    // Every pal names a member other than its owner.
    std::optional<QString> checkPals() const;

    const MemberAccount *byLoginName(const QString &loginName) const; // regardless of case
    const MemberAccount *byUserID(qint32 userID) const;
    qsizetype size() const { return qsizetype(members_.size()); }
    // Every member, in the order they were added.
    QList<const MemberAccount *> all() const;

    // The member's pals that are members, in order.
    QList<const MemberAccount *> palsOf(const MemberAccount &member) const;
    // The members whose pal lists hold this one: they hear of its state changes.
    QList<const MemberAccount *> watchersOf(const MemberAccount &member) const;

    // A login name and the password's digest as the client sends it (SHA-1, lower-case hex).
    const MemberAccount *authenticate(const QString &loginName, const QString &passwordDigest) const;
    // A new web session for the member; it replaces the one before.
    QString openSession(qint32 userID);
    // Keeps the web sessions in a file as well, so a stand-in started again on it knows them, as the
    // service's sessions outlive a restart of its servers. Reads the sessions the file holds; answers the
    // reason when the file cannot be read.
    std::optional<QString> keepSessionsIn(const QString &path);
    bool isSession(qint32 userID, const QString &sessionID) const;

private:
    std::deque<MemberAccount> members_; // keeps its entries in place as it grows
    // Lookups by lower-case login name and by user ID, kept with every add.
    QHash<QString, const MemberAccount *> byLogin_;
    QHash<qint32, const MemberAccount *> byUserID_;
    // Who watches whom, made on first use after an add: a state change tells its watchers at once.
    mutable QHash<const MemberAccount *, QList<const MemberAccount *>> watchers_;
    mutable bool watchersKnown_ = false;
    QHash<qint32, QString> sessions_;
    QString sessionFile_;
};
