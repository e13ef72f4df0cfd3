/*
 * Answers the web scripts retrieveProfileData, updateProfile and rateUser, which addTo registers,
 * and the server-side changes rate and editProfile. All of them work on profiles kept in memory
 * per user ID. profileOf creates a member's profile on first use, with fixed defaults and drawn
 * pictures, so every known member has one. A change raises the profile's text or picture version
 * and is pushed through the presence server to the member itself: "PUP" carries the new cache IDs
 * and "URU" the new rating counts. A member who is not logged in simply misses the push.
 */
#include "standin/ProfileScripts.h"

#include "standin/AccountBook.h"
#include "standin/PresenceServer.h"
#include "standin/ProfilePictures.h"
#include "standin/ScriptReply.h"
#include "standin/ScriptRequest.h"
#include "standin/ScriptTable.h"

#include <QJsonArray>

namespace {
// Flags arrive as the digits 1 and 0.
bool flag(const ScriptRequest &request, const QString &name) {
    // An absent value or "0" reads as false; "1" or any other text reads as true.
    const QString value = request.value(name);
    return !value.isEmpty() && value != QLatin1String("0");
}

// Unlike request.value, this tells an absent field from an empty one, so updates touch only the
// fields actually sent. Keys compare case-sensitively.
bool has(const ScriptRequest &request, const QString &name) {
    for (const auto &[key, value] : request.fields)
        if (key == name) return true;
    return false;
}

// Comments are stored with LF line ends and sent with CRLF; for example, "a\nb" goes out as
// "a\r\nb", and lf undoes this on upload.
QString crlf(QString text) {
    return text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

QString lf(QString text) {
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Returns the first uploaded file with the given name, or empty bytes when there is none.
QByteArray fileOf(const ScriptRequest &request, const QString &name) {
    for (const auto &[key, bytes] : request.files)
        if (key == name) return bytes;
    return {};
}

// The state letter a member shows in a profile: online.
constexpr int kUserStateOnline = 'e';
} // namespace

ProfileScripts::ProfileScripts(const AccountBook &accounts, PresenceServer &presence)
    : accounts_(accounts)
    , presence_(presence) {}

void ProfileScripts::addTo(ScriptTable &table) {
    table.add(QStringLiteral("retrieveProfileData"),
              [this](const ScriptRequest &r) { return retrieveProfileData(r); });
    table.add(QStringLiteral("updateProfile"), [this](const ScriptRequest &r) { return updateProfile(r); });
    table.add(QStringLiteral("rateUser"), [this](const ScriptRequest &r) { return rateUser(r); });
}

MemberProfile &ProfileScripts::profileOf(const MemberAccount &member) {
    auto found = profiles_.find(member.userID);
    if (found != profiles_.end()) return *found;
    // The first lookup of a member creates its profile, which draws both pictures, so that lookup
    // costs two JPEG encodings.
    MemberProfile profile;
    profile.location = QStringLiteral("Loopback");
    profile.hyperlink = QStringLiteral("http://127.0.0.1/~%1").arg(member.loginName);
    profile.comment =
        QStringLiteral("Hello, I am %1.\nI live on the stand-in service.").arg(member.displayName);
    profile.interests = {QStringLiteral("Video chat"), QStringLiteral("Music")};
    profile.age = kAge30To39;
    profile.gender = 1;
    profile.connectionType = 3;
    profile.created = QDateTime(QDate(2008, 3, 7), QTime(14, 5), Qt::UTC);
    profile.largePicture =
        ProfilePictures::draw(member.userID, profile.pictureVersion, ProfilePictures::kLarge);
    profile.smallPicture =
        ProfilePictures::draw(member.userID, profile.pictureVersion, ProfilePictures::kSmall);
    // insert returns an iterator to the stored copy, so the reference points at the profile in the
    // hash rather than at the local.
    return *profiles_.insert(member.userID, profile);
}

void ProfileScripts::addOwnProfileTo(ScriptReply &reply, const MemberAccount &member) {
    const MemberProfile &profile = profileOf(member);
    // Approval, review and rating display are always reported as true; blnHasPicture follows
    // whether the small picture has any bytes.
    reply.add(QStringLiteral("blnProfileEnabled"), profile.enabled)
        .add(QStringLiteral("blnProfileApproved"), true)
        .add(QStringLiteral("blnProfileReviewed"), true)
        .add(QStringLiteral("blnShowRating"), true)
        .add(QStringLiteral("blnHasPicture"), !profile.smallPicture.isEmpty())
        .add(QStringLiteral("intAge"), qint64(profile.age))
        .add(QStringLiteral("intGender"), qint64(profile.gender))
        .add(QStringLiteral("intEthnicity"), qint64(profile.ethnicity))
        .add(QStringLiteral("intConnectionType"), qint64(profile.connectionType))
        .add(QStringLiteral("intStatus"), qint64(profile.status))
        .add(QStringLiteral("intRatingLevel"), qint64(profile.ratingLevel()))
        .add(QStringLiteral("lngOverallRating"), qint64(profile.overallRating))
        .add(QStringLiteral("lngDailyPositiveRating"), qint64(profile.dailyPositive))
        .add(QStringLiteral("lngDailyNegativeRating"), qint64(profile.dailyNegative))
        .add(QStringLiteral("strLocation"), profile.location)
        .add(QStringLiteral("strProfileHyperlink"), profile.hyperlink)
        .add(QStringLiteral("strProfileComment"), crlf(profile.comment))
        .add(QStringLiteral("lngMyPlaceID"), qint64(member.userID));
    // Interests are numbered from 1, as strInterest1, strInterest2 and so on.
    for (qsizetype i = 0; i < profile.interests.size(); ++i)
        reply.add(QStringLiteral("strInterest%1").arg(i + 1), profile.interests[i]);
}

const MemberAccount *ProfileScripts::caller(const ScriptRequest &request) const {
    const qint32 userID = request.number(QStringLiteral("lngUserID"));
    // The session is checked before the lookup. A mismatched session gives null, which the scripts
    // answer with kInvalidSession.
    return accounts_.isSession(userID, request.value(QStringLiteral("uidSessionID")))
               ? accounts_.byUserID(userID)
               : nullptr;
}

ScriptReply ProfileScripts::retrieveProfileData(const ScriptRequest &request) {
    const MemberAccount *asker = caller(request);
    if (!asker) return ScriptReply::code(kInvalidSession);
    const MemberAccount *member = accounts_.byUserID(request.number(QStringLiteral("lngProfileUserID")));
    if (!member) return ScriptReply::code(kUserNotFound);
    const MemberProfile &profile = profileOf(*member);
    // A disabled profile is shown only to its owner; anyone else gets kProfileDisabled with
    // blnEnabled false.
    if (!profile.enabled && member != asker)
        return ScriptReply::code(kProfileDisabled).add(QStringLiteral("blnEnabled"), false);

    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("blnEnabled"), profile.enabled);
    const bool large = flag(request, QStringLiteral("blnLargePic"));
    const bool small = flag(request, QStringLiteral("blnSmallPic"));
    const QString picID = profile.picCacheID(member->userID);
    // The cache fields go out whenever either picture is asked for, even when the picture bytes
    // themselves are left out.
    if (large || small)
        reply.add(QStringLiteral("blnPicApproved"), true)
            .add(QStringLiteral("blnPicReviewed"), true)
            .add(QStringLiteral("strPicCacheID"), picID);
    // What the caller holds already is not sent again.
    if (large && request.value(QStringLiteral("strLargePicCacheID")) != picID)
        reply.addBytes(QStringLiteral("binLargePic"), profile.largePicture, "image/jpeg");
    if (small && request.value(QStringLiteral("strSmallPicCacheID")) != picID)
        reply.addBytes(QStringLiteral("binSmallPic"), profile.smallPicture, "image/jpeg");
    const QString textID = profile.textCacheID(member->userID);
    // The text block is skipped when it was not asked for or when the caller's text cache ID
    // already matches. Picture fields already added stay in the reply.
    if (!flag(request, QStringLiteral("blnTextData")) ||
        request.value(QStringLiteral("strTextCacheID")) == textID)
        return reply;
    reply.add(QStringLiteral("strDisplayName"), member->displayName)
        .add(QStringLiteral("strLocation"), profile.location)
        .add(QStringLiteral("strHyperlink"), profile.hyperlink)
        .add(QStringLiteral("strProfileComment"), crlf(profile.comment))
        .add(QStringLiteral("intAge"), qint64(profile.age))
        .add(QStringLiteral("intGender"), qint64(profile.gender))
        .add(QStringLiteral("intEthnicity"), qint64(profile.ethnicity))
        .add(QStringLiteral("intConnectionType"), qint64(profile.connectionType))
        .add(QStringLiteral("intStatus"), qint64(profile.status))
        .add(QStringLiteral("intUserState"), qint64(kUserStateOnline))
        .add(QStringLiteral("lngOverallRating"), qint64(profile.overallRating))
        .add(QStringLiteral("lngDailyPosRating"), qint64(profile.dailyPositive))
        .add(QStringLiteral("lngDailyNegRating"), qint64(profile.dailyNegative))
        .add(QStringLiteral("intRatingLevel"), qint64(profile.ratingLevel()))
        .add(QStringLiteral("blnRegistered"), true)
        .add(QStringLiteral("dteUserCreated"), profile.created.toString(QStringLiteral("MM/dd/yyyy HH:mm")))
        .add(QStringLiteral("intUserTimeUTCBias"), qint64(0))
        .add(QStringLiteral("lngMyPlaceID"), qint64(member->userID)) // every member owns one room
        .add(QStringLiteral("strTextCacheID"), textID);
    for (qsizetype i = 0; i < profile.interests.size(); ++i)
        reply.add(QStringLiteral("strInterest%1").arg(i + 1), profile.interests[i]);
    return reply;
}

ScriptReply ProfileScripts::updateProfile(const ScriptRequest &request) {
    const MemberAccount *member = caller(request);
    if (!member) return ScriptReply::code(kInvalidSession);
    MemberProfile &profile = profileOf(*member);
    // A field is overwritten only when the request carries it, so fields left out keep their
    // stored values.
    const auto number = [&](const char *field, int &into) {
        if (has(request, QLatin1String(field))) into = request.number(QLatin1String(field));
    };
    number("intAge", profile.age);
    // An age band's code (0 "No Entry" to 6 "67+"); anything else is no entry.
    if (profile.age < 0 || profile.age > kLastAgeBand) profile.age = 0;
    number("intGender", profile.gender);
    number("intEthnicity", profile.ethnicity);
    number("intConnectionType", profile.connectionType);
    number("intStatus", profile.status);
    if (has(request, QStringLiteral("strLocation")))
        profile.location = request.value(QStringLiteral("strLocation"));
    if (has(request, QStringLiteral("strHyperlink")))
        profile.hyperlink = request.value(QStringLiteral("strHyperlink"));
    if (has(request, QStringLiteral("strProfileComment")))
        profile.comment = lf(request.value(QStringLiteral("strProfileComment")));
    if (has(request, QStringLiteral("blnProfileEnabled")))
        profile.enabled = flag(request, QStringLiteral("blnProfileEnabled"));
    // The upload carries the whole list, up to the first number missing: none means none. The fields are
    // read once, so a list of any length costs no more than its size.
    QHash<QString, QString> interests;
    // For example, strInterest1, strInterest2 and strInterest4 keep only the first two, and no
    // interest fields at all leave an empty list.
    for (const auto &[key, value] : request.fields)
        if (key.startsWith(QLatin1String("strInterest"))) interests.insert(key, value);
    profile.interests.clear();
    for (int i = 1; interests.contains(QStringLiteral("strInterest%1").arg(i)); ++i)
        profile.interests << interests.value(QStringLiteral("strInterest%1").arg(i));
    const QByteArray large = fileOf(request, QStringLiteral("binLargePicture"));
    const QByteArray small = fileOf(request, QStringLiteral("binSmallPicture"));
    // Pictures are replaced only as a pair, with both within their size limits. Otherwise the old
    // pictures are kept without notice, and the script still succeeds.
    if (!large.isEmpty() && !small.isEmpty() && large.size() <= ProfilePictures::kMaxLargeBytes &&
        small.size() <= ProfilePictures::kMaxSmallBytes) {
        profile.largePicture = large;
        profile.smallPicture = small;
        ++profile.pictureVersion;
    }
    // The text version rises on every update, even one with no fields, and every update pushes a
    // PUP.
    ++profile.textVersion;
    tellProfileChanged(member->userID);
    return ScriptReply::code(0);
}

ScriptReply ProfileScripts::rateUser(const ScriptRequest &request) {
    const MemberAccount *rater = caller(request);
    if (!rater) return ScriptReply::code(kInvalidSession);
    const MemberAccount *rated = accounts_.byUserID(request.number(QStringLiteral("lngRatedUserID")));
    if (!rated) return ScriptReply::code(kUserNotFound);
    if (rated == rater) return ScriptReply::code(kSelfRating);
    const int type = request.number(QStringLiteral("intRatingType"));
    if (type < 1 || type > 4) return ScriptReply::code(kInvalidSession); // "invalid parameters"
    MemberProfile &profile = profileOf(*rated);
    // Types 1 and 3 count as positive, 2 and 4 as negative, and the overall rating moves by one
    // either way; for example, two positives and one negative raise it by 1.
    if (type == 1 || type == 3) {
        ++profile.dailyPositive;
        ++profile.overallRating;
    } else {
        ++profile.dailyNegative;
        --profile.overallRating;
    }
    tellRatings(rated->userID, profile);
    return ScriptReply::code(0);
}

// The counts are pushed to the rated member only; push logs the attempt even when that member is
// offline.
void ProfileScripts::tellRatings(qint32 userID, const MemberProfile &profile) {
    PresenceMessage update;
    update.command = QStringLiteral("URU");
    update.add(QStringLiteral("lngOverallRating"), profile.overallRating)
        .add(QStringLiteral("lngDailyPosRating"), profile.dailyPositive)
        .add(QStringLiteral("lngDailyNegRating"), profile.dailyNegative)
        .add(QStringLiteral("intRatingLevel"), profile.ratingLevel());
    presence_.push(userID, update);
}

std::optional<QString> ProfileScripts::rate(const QJsonObject &rating) {
    const MemberAccount *member = accounts_.byLoginName(rating.value(QLatin1String("login")).toString());
    if (!member) return QStringLiteral("no such member");
    const int positive = rating.value(QLatin1String("positive")).toInt();
    // A zero, negative or missing count is refused; a missing "positive" reads as 0.
    if (positive <= 0) return QStringLiteral("rate needs a positive count");
    MemberProfile &profile = profileOf(*member);
    profile.dailyPositive += positive;
    profile.overallRating += positive;
    tellRatings(member->userID, profile);
    return std::nullopt;
}

std::optional<QString> ProfileScripts::editProfile(const QJsonObject &change) {
    const MemberAccount *member = accounts_.byLoginName(change.value(QLatin1String("login")).toString());
    if (!member) return QStringLiteral("no such member");
    MemberProfile &profile = profileOf(*member);
    // Only the keys given change. "interests" replaces the whole list, and an entry that is not a
    // string becomes empty text.
    if (change.contains(QLatin1String("location")))
        profile.location = change.value(QLatin1String("location")).toString();
    if (change.contains(QLatin1String("comment")))
        profile.comment = change.value(QLatin1String("comment")).toString();
    if (change.contains(QLatin1String("interests"))) {
        profile.interests.clear();
        for (const QJsonValue &interest : change.value(QLatin1String("interests")).toArray())
            profile.interests << interest.toString();
    }
    // The pictures are redrawn with the next version, so the background hue moves 83 degrees,
    // modulo 360; for example, hue 130 becomes 213.
    if (change.value(QLatin1String("newPicture")).toBool()) {
        ++profile.pictureVersion;
        profile.largePicture =
            ProfilePictures::draw(member->userID, profile.pictureVersion, ProfilePictures::kLarge);
        profile.smallPicture =
            ProfilePictures::draw(member->userID, profile.pictureVersion, ProfilePictures::kSmall);
    }
    ++profile.textVersion;
    tellProfileChanged(member->userID);
    return std::nullopt;
}

// The PUP goes to the changed member itself, carrying its current cache IDs; the member's watchers
// are not told here.
void ProfileScripts::tellProfileChanged(qint32 userID) {
    const MemberAccount *member = accounts_.byUserID(userID);
    if (!member) return;
    const MemberProfile &profile = profileOf(*member);
    PresenceMessage update;
    update.command = QStringLiteral("PUP");
    update.add(QStringLiteral("strPicCacheID"), profile.picCacheID(userID))
        .add(QStringLiteral("strTextCacheID"), profile.textCacheID(userID));
    presence_.push(userID, update);
}
