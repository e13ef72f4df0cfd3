// Members' profiles and ratings: "retrieveProfileData" and "rateUser".

#include "protocols/ASPScriptsController.h"

#include "foundation/OrvoUtils.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "protocols/ASPValues.h"
#include "protocols/ProfileNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "session/ProfileTexts.h"

#include <utility>

namespace {
const QString kLog = QStringLiteral("[ASP]");

// The profile of a disabled member; the reply's "blnEnabled" still has the last word.
constexpr int kProfileDisabled = 138;
// The client's own code for a load that failed.
constexpr int kLoadFailed = 999;

namespace profilerequestkeys {
inline const QString profileUserID = QStringLiteral("lngProfileUserID");
inline const QString largePic = QStringLiteral("blnLargePic");
inline const QString smallPic = QStringLiteral("blnSmallPic");
inline const QString textData = QStringLiteral("blnTextData");
inline const QString largePicCacheID = QStringLiteral("strLargePicCacheID");
inline const QString smallPicCacheID = QStringLiteral("strSmallPicCacheID");
inline const QString textCacheID = QStringLiteral("strTextCacheID");
inline const QString ratedUserID = QStringLiteral("lngRatedUserID");
inline const QString ratingType = QStringLiteral("intRatingType");
} // namespace profilerequestkeys

using FieldMap = std::pair<const QString &, const char *>;

// Reply fields copied as the reply typed them.
const FieldMap kPictureFields[] = {
    {profilekeys::largeImage, "binLargePic"},   {profilekeys::smallImage, "binSmallPic"},
    {profilekeys::approved, "blnPicApproved"},  {profilekeys::reviewed, "blnPicReviewed"},
    {profilekeys::picCacheID, "strPicCacheID"},
};
const FieldMap kTextFields[] = {
    {profilekeys::registered, "blnRegistered"},
    {profilekeys::userTimeUTCBias, "intUserTimeUTCBias"},
    {profilekeys::age, "intAge"},
    {profilekeys::connectionType, "intConnectionType"},
    {profilekeys::ethnicity, "intEthnicity"},
    {profilekeys::gender, "intGender"},
    {profilekeys::ratingLevel, "intRatingLevel"},
    {profilekeys::status, "intStatus"},
    {profilekeys::userState, "intUserState"},
    {profilekeys::negativeRating, "lngDailyNegRating"},
    {profilekeys::positiveRating, "lngDailyPosRating"},
    {profilekeys::myPlaceID, "lngMyPlaceID"},
    {profilekeys::overallRating, "lngOverallRating"},
    {profilekeys::recentRefusalsCount, "lngRecentRefusalsCount"},
    {profilekeys::hyperlink, "strHyperlink"},
    {profilekeys::location, "strLocation"},
    {profilekeys::myPlaceName, "strMyPlaceName"},
    {profilekeys::textCacheID, "strTextCacheID"},
    {profilekeys::directoryComment, "strDirectoryComment"},
    {profilekeys::homeRoomName, "strHomeRoomName"},
};
const QLatin1String kDisplayNameField("strDisplayName");
const QLatin1String kDateCreatedField("dteUserCreated");
const QLatin1String kCommentField("strProfileComment");
const QLatin1String kInterestField("strInterest");

void copyFields(QVariantMap &record, const QVariantMap &params, const auto &fields) {
    for (const auto &[key, field] : fields) {
        const QString name = QLatin1String(field);
        if (params.contains(name)) record.insert(key, params.value(name));
    }
}

// A reply carries the profile's texts when it holds any of their fields. One that carries only
// pictures must not stand for a member without interests.
bool carriesText(const QVariantMap &params) {
    for (const auto &[key, field] : kTextFields)
        if (params.contains(QLatin1String(field))) return true;
    for (auto it = params.constBegin(); it != params.constEnd(); ++it)
        if (it.key() == kDisplayNameField || it.key() == kDateCreatedField || it.key() == kCommentField ||
            it.key().startsWith(kInterestField))
            return true;
    return false;
}

// Up to the first missing number, and one beyond the most kept, so that the clean-up knows it cut.
QStringList interestsOf(const QVariantMap &params) {
    QStringList interests;
    for (qsizetype i = 1; i <= orvoutils::kMaxInterestCount + 1; ++i) {
        const QString field = kInterestField + QString::number(i);
        if (!params.contains(field)) break;
        interests << params.value(field).toString();
    }
    return interests;
}

QVariantMap profileRecord(qint32 userID, int code, const QVariantMap &params) {
    QVariantMap profile{{profilekeys::userID, userID}};
    if (code == kProfileDisabled) profile.insert(profilekeys::enabled, false);
    if (params.contains(QStringLiteral("blnEnabled")))
        profile.insert(profilekeys::enabled, params.value(QStringLiteral("blnEnabled")).toBool());
    copyFields(profile, params, kPictureFields);
    if (!carriesText(params)) return profile;
    copyFields(profile, params, kTextFields);
    if (params.contains(kDisplayNameField))
        profile.insert(profilekeys::displayName, params.value(kDisplayNameField).toString());
    if (const auto created = ASPScriptsController::getCalendarDateFromResponse(params, kDateCreatedField))
        profile.insert(profilekeys::dateUserCreated, *created);
    if (params.contains(kCommentField))
        profile.insert(profilekeys::profileComment,
                       aspvalues::lfText(params.value(kCommentField).toString()));
    profile.insert(profilekeys::interests, interestsOf(params));
    return profiletexts::fromOutside(std::move(profile), kLog);
}

// The member's own pictures and their review state follow the reply into the session's profile.
void updateOwnProfile(const LoginSession &session, const QVariantMap &profile) {
    if (!session.profile() || profile.value(profilekeys::userID).toInt() != session.userID()) return;
    for (const QString &key :
         {profilekeys::reviewed, profilekeys::approved, profilekeys::largeImage, profilekeys::smallImage})
        if (profile.contains(key)) session.profile()->insert(key, profile.value(key));
}
} // namespace

void ASPScriptsController::retrieveProfileData(qint32 userID, bool largePic, bool smallPic, bool textData,
                                               const QString &largePicCacheID, const QString &smallPicCacheID,
                                               const QString &textCacheID) {
    if (!largePic && !smallPic && !textData) return;
    namespace keys = profilerequestkeys;
    RecordPtr record = sessionRecord();
    record->insert(keys::profileUserID, userID);
    record->insert(keys::largePic, largePic);
    record->insert(keys::smallPic, smallPic);
    record->insert(keys::textData, textData || largePic || smallPic);
    if (!largePicCacheID.isNull()) record->insert(keys::largePicCacheID, largePicCacheID);
    if (!smallPicCacheID.isNull()) record->insert(keys::smallPicCacheID, smallPicCacheID);
    if (!textCacheID.isNull()) record->insert(keys::textCacheID, textCacheID);
    sendASPCommand(QStringLiteral("retrieveProfileData"), record, false);
}

void ASPScriptsController::handle_RetrieveProfileData(const RecordPtr &request, const QVariantMap &params) {
    if (!request) return; // whose profile it is, only the request says
    const qint32 userID = request->value(profilerequestkeys::profileUserID).toInt();
    const int code = params.value(aspkeys::returnCode, 0).toInt();
    const QVariantMap profile = profileRecord(userID, code, params);
    updateOwnProfile(with_.session, profile);
    // A failed load says nothing about the member: the cache keeps what it had, and its times too.
    if (code == kLoadFailed)
        Log::line(kLog, QStringLiteral("retrieveProfileData failed, error %1").arg(code));
    else if (with_.profiles)
        with_.profiles->addProfile(profile, request->value(profilerequestkeys::largePic).toBool(),
                                   request->value(profilerequestkeys::smallPic).toBool(),
                                   request->value(profilerequestkeys::textData).toBool());
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kProfileNotification), this,
                                             {{profilenotificationkeys::userID, userID}});
}

void ASPScriptsController::rateUser(qint32 ratedUserID, int ratingType) {
    RecordPtr record = sessionRecord();
    record->insert(profilerequestkeys::ratedUserID, ratedUserID);
    record->insert(profilerequestkeys::ratingType, ratingType);
    sendASPCommand(QStringLiteral("rateUser"), record, false);
}

void ASPScriptsController::handle_RateUser(const RecordPtr &, const QVariantMap &params) {
    const int code = params.value(aspkeys::returnCode, 0).toInt();
    if (code != 0) Log::line(kLog, QStringLiteral("rateUser failed, error %1").arg(code));
}
