#pragma once

#include "standin/MemberProfile.h"

#include <QHash>
#include <QJsonObject>
#include <optional>

class AccountBook;
class PresenceServer;
class ScriptTable;
struct MemberAccount;
struct ScriptRequest;
class ScriptReply;

// The profile scripts: members fetch each other's profile texts and pictures (only the parts whose cache
// IDs they do not hold already), upload their own, and rate each other. Every member starts with a
// profile and pictures of the stand-in's own making. An upload, or a change made on the service's side,
// tells the member through the presence server ("PUP"); a rating tells the member rated ("URU").
class ProfileScripts {
public:
    static constexpr int kInvalidSession = 101;
    static constexpr int kUserNotFound = 104;
    static constexpr int kProfileDisabled = 138;
    static constexpr int kSelfRating = 146;
    // Ages travel as the codes of their bands: 0 no entry, 1 18-29, 2 30-39, ... 6 67 and over.
    static constexpr int kAge30To39 = 2;
    static constexpr int kLastAgeBand = 6;

    ProfileScripts(const AccountBook &accounts, PresenceServer &presence);
    void addTo(ScriptTable &table);

    ScriptReply retrieveProfileData(const ScriptRequest &request);
    ScriptReply updateProfile(const ScriptRequest &request);
    ScriptReply rateUser(const ScriptRequest &request);

    // A change to a member's profile made on the service's side (as its web pages would): any of
    // "location", "comment", "interests" (a list) and "newPicture" (true: a new picture). Answers the
    // reason when the change cannot be made.
    std::optional<QString> editProfile(const QJsonObject &change);
    // Positive ratings given to a member by others: {"login": ..., "positive": n}; the member is told
    // the new ratings ("URU"). Answers the reason when it cannot.
    std::optional<QString> rate(const QJsonObject &rating);

    // The member's profile, made on first use.
    MemberProfile &profileOf(const MemberAccount &member);
    // The member's own profile as the login reply gives it.
    void addOwnProfileTo(ScriptReply &reply, const MemberAccount &member);

private:
    const MemberAccount *caller(const ScriptRequest &request) const;
    void tellProfileChanged(qint32 userID);
    void tellRatings(qint32 userID, const MemberProfile &profile);

    const AccountBook &accounts_;
    PresenceServer &presence_;
    QHash<qint32, MemberProfile> profiles_;
};
