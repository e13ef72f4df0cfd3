// The login and account sequences of the web-service client: "authenticateUser",
// "checkLoginNameExists", "createUser", "importPals", "importRefuses" and the steps that chain them.

#include "protocols/ASPScriptsController.h"

#include "foundation/DateExtensions.h"
#include "platform/DisplayNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/OutsideTexts.h"
#include "platform/SystemInfo.h"
#include "protocols/ASPValues.h"
#include "protocols/CreateAccountAssistant.h"
#include "protocols/DTSNotifications.h"
#include "protocols/LoginProgress.h"
#include "protocols/PresenceConnection.h"
#include "protocols/ReplyFieldBounds.h"
#include "session/LoginSession.h"
#include "session/ProfileTexts.h"
#include "session/SessionFacade.h"
#include "session/SessionNotifications.h"

#include <QTimeZone>
#include <QTimer>
#include <chrono>

namespace loginkeys {
// Key under which authenticateUser keeps the clear password in its request record once the request
// has been sent; handle_AuthenticateUser reads it back from the request and stores it in the
// session on success.
inline const QString passwordClear = QStringLiteral("strPasswordClear");
} // namespace loginkeys

namespace {

// Log prefix passed to every outsidetexts, displaynames and profiletexts call in this file, so
// their log lines carry the same tag.
const QString kLog = QStringLiteral("[ASP]");
// How long continueLoginSequence waits for the presence login notification before it begins the
// session anyway.
constexpr std::chrono::milliseconds kPresenceLoginWait{5000};

// The service has no such code: a success without IDs reads as the account reply's failure.
constexpr int kRepliedWithoutIDs = 996;
// Used by handle_CheckLoginNameExists when the service answers 0 but reports the name as existing,
// so the taken-name alert comes from the same error table as the service's own codes.
constexpr int kLoginNameTaken = 107;

// A reply with no return code field reads as 0, so the callers' ID checks decide whether such a
// reply counts as a success.
int returnCode(const QVariantMap &params) {
    return params.value(aspkeys::returnCode, 0).toInt();
}

// Copies each present reply field into the record under its key.
void copyFields(QVariantMap &record, const QVariantMap &params,
                std::initializer_list<std::pair<const char *, const char *>> keys) {
    // Absent reply fields leave their key absent, not null, so the records keep "not sent" apart
    // from "sent empty".
    for (const auto &[recordKey, field] : keys) {
        const QString name = QLatin1String(field);
        if (params.contains(name)) record.insert(QLatin1String(recordKey), params.value(name));
    }
}

// Built from the authenticateUser reply and stored in the session only when the login succeeds.
QVariantMap profileRecord(const QVariantMap &params) {
    QVariantMap profile;
    copyFields(profile, params,
               {{"userID", "lngUserID"},
                {"approved", "blnProfileApproved"},
                {"enabled", "blnProfileEnabled"},
                {"showRating", "blnShowRating"},
                {"reviewed", "blnProfileReviewed"},
                {"hasPicture", "blnHasPicture"},
                {"age", "intAge"},
                {"connectionType", "intConnectionType"},
                {"ethnicity", "intEthnicity"},
                {"gender", "intGender"},
                {"ratingLevel", "intRatingLevel"},
                {"status", "intStatus"},
                {"negativeRating", "lngDailyNegativeRating"},
                {"positiveRating", "lngDailyPositiveRating"},
                {"overallRating", "lngOverallRating"},
                {"hyperlink", "strProfileHyperlink"},
                {"location", "strLocation"},
                {"largeImage", "binLargeProfilePicture"},
                {"smallImage", "binSmallProfilePicture"},
                {"displayName", "strDisplayName"}});
    // Its CR LF line ends become LF where the member's own texts are kept (profiletexts::ownFromOutside).
    if (params.contains(QStringLiteral("strProfileComment")))
        profile.insert(QStringLiteral("profileComment"),
                       params.value(QStringLiteral("strProfileComment")).toString());
    // Every interest the reply holds: the next profile upload sends them all back. Only where they show
    // is their number bounded.
    QStringList interests;
    // Numbering starts at 1 and stops at the first missing index. For example, with strInterest1,
    // strInterest2 and strInterest4 present, only the first two are read.
    for (qsizetype i = 1;; ++i) {
        const QString field = QStringLiteral("strInterest%1").arg(i);
        if (!params.contains(field)) break;
        interests << params.value(field).toString();
    }
    // Inserted even when no interest arrived, so the profile always holds an "interests" list,
    // possibly empty.
    profile.insert(QStringLiteral("interests"), interests);
    return profiletexts::ownFromOutside(std::move(profile), kLog);
}

// When the reply holds none of these fields the map starts empty; handle_AuthenticateUser stores
// the result only if it is non-empty.
QVariantMap myPlaceRecord(const QVariantMap &params) {
    QVariantMap myPlace;
    copyFields(myPlace, params,
               {{"id", "lngMyPlaceID"},
                {"image", "binMyPlaceImage"},
                {"audioEnabled", "blnMyPlaceAudioEnabled"},
                {"imageEnabled", "blnMyPlaceImageEnabled"},
                {"passwordEnabled", "blnMyPlacePasswordEnabled"},
                {"hyperLink", "strMyPlaceHyperlink"},
                {"name", "strMyPlaceName"},
                {"password", "strMyPlacePassword"},
                {"welcomeMessage", "strMyPlaceWelcomeMessage"}});
    const QString audio = QStringLiteral("binMyPlaceWelcomeAudio");
    // The welcome audio is turned from GSM records into a clip by aspvalues, not kept as the raw
    // bytes.
    if (params.contains(audio))
        myPlace.insert(QStringLiteral("audio"),
                       aspvalues::clipFromGSMRecords(params.value(audio).toByteArray()));
    return profiletexts::ownPlaceFromOutside(std::move(myPlace), kLog);
}

// For texts that are not the member's own, such as the home directory host and name and pal group
// names.
QString oneLine(const QString &text) {
    return outsidetexts::fromOutside(text, orvoutils::OutsideText::OneLine, kLog);
}

// A text of the member's own, kept as typed within its kind's length.
QString own(const QVariant &text, orvoutils::OutsideText kind) {
    return outsidetexts::ownFromOutside(text.toString(), kind, kLog);
}

// Returns nullopt unless all three fields are present, so a partial home directory leaves the
// session's current one in place.
std::optional<QVariantMap> homeDirectoryRecord(const QVariantMap &params) {
    const QString host = QStringLiteral("strHomeRoomHostname");
    const QString port = QStringLiteral("lngHomeRoomPort");
    const QString name = QStringLiteral("strHomeRoomName");
    if (!params.contains(host) || !params.contains(port) || !params.contains(name)) return std::nullopt;
    // The port is passed on as received, with no conversion.
    return QVariantMap{{QStringLiteral("ip_address"), oneLine(params.value(host).toString())},
                       {QStringLiteral("port"), params.value(port)},
                       {QStringLiteral("description"), oneLine(params.value(name).toString())}};
}

// The account settings apply whatever the return code.
void applySettings(LoginSession &s, const QVariantMap &params) {
    auto has = [&params](const char *field) { return params.contains(QLatin1String(field)); };
    auto value = [&params](const char *field) { return params.value(QLatin1String(field)); };
    // Each setting is changed only when its field is present; an absent field keeps the session's
    // current value.
    if (has("blnListUserInDirectory")) s.setShowInDirectory(value("blnListUserInDirectory").toBool());
    if (has("blnLockedToHomeDir")) s.setLockedToHomeDirectory(value("blnLockedToHomeDir").toBool());
    if (has("blnOnlyQMFromPals")) s.setOnlyQMFromPals(value("blnOnlyQMFromPals").toBool());
    if (has("blnOnlyVCFromPals")) s.setOnlyVCFromPals(value("blnOnlyVCFromPals").toBool());
    if (has("intLastUserState")) {
        // The state is set before the notification is posted, so observers read the new value. It
        // is posted whenever the field is present, even if the value did not change.
        s.setOrvoOnlineState(value("intLastUserState").toInt());
        NotificationCenter::defaultCenter().post(QLatin1String(kOnlineStateChangedNotification));
    }
    // The member's own texts are kept as typed: the directory and chat logins and the next settings
    // upload send them again.
    using orvoutils::OutsideText;
    if (has("strDirectoryComment"))
        s.setDirectoryComment(own(value("strDirectoryComment"), OutsideText::OneLine));
    if (has("strDisplayName")) s.setDisplayName(own(value("strDisplayName"), OutsideText::DisplayName));
    if (has("strEmail")) s.setEmailAddress(own(value("strEmail"), OutsideText::OneLine));
    // The IP address goes through fromOutside with the Address kind rather than own().
    if (has("strInternetIPAddress"))
        s.setRealIPAddress(
            outsidetexts::fromOutside(value("strInternetIPAddress").toString(), OutsideText::Address, kLog));
    if (has("strLoginName")) s.setUserName(own(value("strLoginName"), OutsideText::OneLine));
    if (has("blnScrambleQMs")) s.setScrambleQMs(value("blnScrambleQMs").toBool());
    if (has("intScrambleLevel")) s.setScrambleLevel(value("intScrambleLevel").toInt());
    if (has("intScrambleNegUserLevel"))
        s.setScrambleNegativeUserLevel(value("intScrambleNegUserLevel").toInt());
    // Applied only when homeDirectoryRecord found all three fields.
    if (auto home = homeDirectoryRecord(params)) s.setHomeDirectory(home);
}

// The lists below are built from the entries that arrived: a count larger than what the reply
// holds creates nothing for the missing entries.
QList<int> indicesOf(const QVariantMap &params, const char *countField,
                     std::initializer_list<QLatin1StringView> fields) {
    // The count is read from countField; a missing count reads as 0.
    return aspvalues::entryIndices(params, params.value(QLatin1String(countField)).toInt(), fields);
}

PalList palList(const QVariantMap &params) {
    PalList pals;
    const auto userID = QLatin1StringView("lngPalUserID");
    const auto name = QLatin1StringView("strPalDisplayName");
    const auto groupID = QLatin1StringView("lngParentPalGroupID");
    const auto hide = QLatin1StringView("blnHideFromPal");
    // Each PalUser is created with its defaults, and only the fields present for its index
    // overwrite them.
    for (const int i : indicesOf(params, "intPalCount", {userID, name, groupID, hide})) {
        auto pal = std::make_shared<PalUser>();
        // The field name is the prefix followed by the index; for i = 3 this reads
        // "lngPalUserID3".
        auto field = [&params, i](QLatin1StringView prefix) {
            return params.value(prefix + QString::number(i));
        };
        if (QVariant v = field(userID); v.isValid()) pal->setUserID(v.toInt());
        if (QVariant v = field(name); v.isValid())
            pal->setName(displaynames::fromOutside(v.toString(), kLog));
        if (QVariant v = field(groupID); v.isValid()) pal->setGroupID(v.toInt());
        if (QVariant v = field(hide); v.isValid()) pal->setHideFromPal(v.toBool());
        pals.append(pal);
    }
    // A login of more pals than are read logs in with those read.
    if (const int listed = params.value(QStringLiteral("intPalCount")).toInt();
        listed > ReplyFieldBounds::kMostPals)
        Log::line(kLog, QStringLiteral("the login listed %1 pals: the first %2 were read, %3 were left out")
                            .arg(listed)
                            .arg(ReplyFieldBounds::kMostPals)
                            .arg(listed - ReplyFieldBounds::kMostPals));
    return pals;
}

PalGroupList groupList(const QVariantMap &params) {
    PalGroupList groups;
    const auto groupID = QLatin1StringView("lngPalGroupID");
    const auto name = QLatin1StringView("strPalGroupName");
    for (const int i : indicesOf(params, "intPalGroupCount", {groupID, name})) {
        // Starts with ID 0 and an empty name; fields present for the index overwrite them.
        auto group = PalGroup::groupWithGroupID(0, QString());
        if (QVariant v = params.value(groupID + QString::number(i)); v.isValid())
            group->setGroupID(v.toInt());
        if (QVariant v = params.value(name + QString::number(i)); v.isValid())
            group->setName(oneLine(v.toString()));
        groups.append(group);
    }
    return groups;
}

RecordList refusalList(const QVariantMap &params) {
    RecordList refusals;
    const auto userID = QLatin1StringView("lngRefuseUserID");
    const auto name = QLatin1StringView("strRefuseDisplayName");
    const auto date = QLatin1StringView("dteDateRefused");
    for (const int i : indicesOf(params, "lngRefuseCount", {userID, name, date})) {
        QVariantMap refusal;
        const QString n = QString::number(i);
        if (QVariant v = params.value(userID + n); v.isValid()) refusal.insert(QStringLiteral("userID"), v);
        if (QVariant v = params.value(name + n); v.isValid())
            refusal.insert(QStringLiteral("name"), displaynames::fromOutside(v.toString(), kLog));
        const QString dateField = date + n;
        if (params.contains(dateField)) {
            // When the date cannot be read as a calendar date, the raw reply value is kept, so the
            // entry still carries whatever arrived.
            const auto when = ASPScriptsController::getCalendarDateFromResponse(params, dateField);
            refusal.insert(QStringLiteral("date"), when ? QVariant(*when) : params.value(dateField));
        }
        refusals.append(refusal);
    }
    return refusals;
}

void addTimeZoneFields(QVariantMap &record) {
    // Both switch dates are needed to send the full daylight and standard description. Without
    // them, only the standard bias and name of the system zone are sent.
    const QVariantMap zone = dateextensions::getWindowsTimeZoneInfo();
    if (zone.contains(dateextensions::kDaylightDate) && zone.contains(dateextensions::kStandardDate)) {
        record.insert(QStringLiteral("dteNextDaylightSwitchDate"),
                      aspvalues::dateText(zone.value(dateextensions::kDaylightDate).toDateTime()));
        record.insert(QStringLiteral("dteNextStandardSwitchDate"),
                      aspvalues::dateText(zone.value(dateextensions::kStandardDate).toDateTime()));
        auto copy = [&](const QString &field, const QString &key) {
            if (zone.contains(key)) record.insert(field, zone.value(key));
        };
        copy(QStringLiteral("intDaylightUTCBias"), dateextensions::kDaylightBias);
        copy(QStringLiteral("intStandardUTCBias"), dateextensions::kStandardBias);
        copy(QStringLiteral("strDaylightTimeZoneName"), dateextensions::kDaylightName);
        copy(QStringLiteral("strStandardTimeZoneName"), dateextensions::kStandardName);
        // Returns here so the fallback below cannot overwrite the fields just set.
        return;
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QTimeZone system = QTimeZone::systemTimeZone();
    // Minutes east of Greenwich, truncated toward zero.
    record.insert(QStringLiteral("intStandardUTCBias"), system.offsetFromUtc(now) / 60);
    record.insert(QStringLiteral("strStandardTimeZoneName"), system.abbreviation(now));
}

// "<name> <version> (<build>)" from the os-release file; empty when a part is missing.
QString operatingSystemVersion() {
    const QString name = SystemInfo::operatingSystemName();
    const QString version = SystemInfo::operatingSystemVersion();
    const QString build = QSysInfo::kernelVersion();
    // An empty result is still sent by createUser as strOSVersion.
    if (name.isEmpty() || version.isEmpty() || build.isEmpty()) return QString();
    return QStringLiteral("%1 %2 (%3)").arg(name, version, build);
}

// sessionFields: the client's session record.
QVariantMap importRecord(QVariantMap sessionFields, const char *countField, const char *idField,
                         const char *nameField, const QVariantList &entries) {
    // Starts from the session record, so its other fields go along with the import.
    QVariantMap record = std::move(sessionFields);
    record.remove(aspkeys::sessionID); // these scripts carry the user ID only
    // The count is the number of entries, even if some lack a serial number or name and so leave
    // gaps in the numbered fields.
    record.insert(QLatin1String(countField), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        const QVariantMap entry = entries.at(i).toMap();
        // Fields are numbered from 1. For two entries the record gets countField = 2, then
        // idField1, nameField1, idField2 and nameField2.
        const QString n = QString::number(i + 1);
        if (entry.contains(upgradekeys::serialNumber))
            record.insert(QLatin1String(idField) + n, entry.value(upgradekeys::serialNumber));
        if (entry.contains(upgradekeys::name))
            record.insert(QLatin1String(nameField) + n, entry.value(upgradekeys::name));
    }
    return record;
}

QWidget *assistantWindow(const CreateAccountAssistant *assistant) {
    // A null window is passed to showASPError when no assistant is open.
    return assistant ? assistant->window() : nullptr;
}

void completeAccountTask(CreateAccountAssistant *assistant, LoginSession &session, bool success) {
    // With an assistant, the assistant finishes the task. Without one, the session returns to
    // NoSession, but only while it is still checking a name or creating an account.
    if (assistant)
        assistant->completeTask(success);
    else if (session.loginState() == LoginSession::CheckingName ||
             session.loginState() == LoginSession::CreatingAccount)
        session.setLoginState(LoginSession::NoSession);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// Logging in

void ASPScriptsController::authenticateUser(const QString &loginName, const QString &password) {
    // A shared record, because the clear password is added to it after sending for
    // handle_AuthenticateUser to read from the request.
    auto record = std::make_shared<QVariantMap>();
    record->insert(QStringLiteral("dteCurrentLocalTime"), aspvalues::dateText(QDateTime::currentDateTime()));
    record->insert(QStringLiteral("strLoginName"), loginName);
    // Only the digest is sent; the clear password never goes into the request body.
    record->insert(QStringLiteral("strLoginPassword"), aspvalues::passwordDigest(password));
    addTimeZoneFields(*record);
    // The state is set before sending, because handle_AuthenticateUser drops any reply that
    // arrives while the state is not Authenticating.
    with_.session.setLoginState(LoginSession::Authenticating);
    sendASPCommand(QStringLiteral("authenticateUser"), record, false);
    // Kept for the reply handler only: the body was made when the request was sent.
    record->insert(loginkeys::passwordClear, password);
}

void ASPScriptsController::handle_AuthenticateUser(const RecordPtr &request, const QVariantMap &params) {
    // A reply to a login that is no longer running (cancelled, or the session already began) must
    // neither fill the session nor show a sheet for it.
    if (with_.session.loginState() != LoginSession::Authenticating) {
        Log::line(kLog, QStringLiteral("ignored an authenticateUser reply outside a login"));
        return;
    }
    // Everything below is parsed before the success check, so settings and the access level take
    // effect even on a failed login. Profile, pals, groups and refusals are stored only on
    // success.
    const int code = returnCode(params);
    const bool hasIDs = params.contains(aspkeys::userID) && params.contains(aspkeys::sessionID);
    // A missing access level reads as 0.
    SessionFacade::setUserAccessLevel(params.value(QStringLiteral("intUserAccessLevel"), 0).toInt());
    auto profile = std::make_shared<QVariantMap>(profileRecord(params));
    const QVariantMap myPlace = myPlaceRecord(params);
    LoginSession &s = with_.session;
    applySettings(s, params);
    const PalList pals = palList(params);
    const PalGroupList groups = groupList(params);
    auto refusals = std::make_shared<RecordList>(refusalList(params));

    if (code == 0 && hasIDs) {
        // This runs after applySettings, so a reply that sets blnScrambleQMs with a scramble level
        // of 0 still ends with scrambling off.
        if (s.scrambleLevel() == 0) s.setScrambleQMs(false);
        s.setUserID(params.value(aspkeys::userID).toInt());
        // Without a request record, the session's password becomes empty.
        s.setPassword(request ? request->value(loginkeys::passwordClear).toString() : QString());
        s.setSessionID(params.value(aspkeys::sessionID).toString());
        s.setProfile(profile);
        s.setRefusedUsers(refusals);
        if (!myPlace.isEmpty()) s.setMyPlace(std::make_shared<QVariantMap>(myPlace));
        for (const PalGroupPtr &group : groups)
            s.addPalGroup(group);
        s.addPals(pals);
        // The argument is ignored by continueLoginSequence.
        continueLoginSequence(1);
        return;
    }
    // A success without IDs is no login: say so rather than drop back to the form silently.
    LoginProgress *loginWindow = with_.loginProgress;
    // Code 0 without both IDs shows the alert for 996; any other code shows its own alert, e.g.
    // code 5 shows 5.
    showASPError(code == 0 ? kRepliedWithoutIDs : code, loginWindow ? loginWindow->window() : nullptr);
    // An open login window cancels itself; without one, the session is reset directly.
    if (loginWindow)
        loginWindow->cancel();
    else
        s.reset();
}

void ASPScriptsController::continueLoginSequence(int) {
    // Guards against a login that was cancelled or already moved on between the reply and this
    // call.
    if (with_.session.loginState() != LoginSession::Authenticating) return;
    if (LoginProgress *loginWindow = with_.loginProgress)
        loginWindow->incrementStatus(tr("Starting Orvo VideoChat..."));
    // Running is set first, so a second call returns at the state check instead of adding another
    // observer and timer.
    with_.session.setLoginState(LoginSession::Running);
    // The observer is registered before connectToServer, so a login notification posted during the
    // connect is not missed.
    NotificationCenter::defaultCenter().addObserver(this, QLatin1String(kDTSLoginNotification), nullptr,
                                                    [this](const Notification &n) { dtsLoginReceived(n); });
    // The wait runs before the presence client starts, so even a start that fails begins the session.
    delete dtsLoginTimeoutTimer_;
    dtsLoginTimeoutTimer_ = new QTimer(this);
    dtsLoginTimeoutTimer_->setSingleShot(true);
    QObject::connect(dtsLoginTimeoutTimer_, &QTimer::timeout, this, [this] { continueLoadingSession(); });
    dtsLoginTimeoutTimer_->start(kPresenceLoginWait);
    // Without a presence connection, the timer alone begins the session after kPresenceLoginWait.
    if (with_.presence) with_.presence->connectToServer();
}

void ASPScriptsController::dtsLoginReceived(const Notification &) {
    continueLoadingSession();
}

void ASPScriptsController::continueLoadingSession() {
    // Whichever of the presence login and the time-out comes first; the other finds nothing to do.
    NotificationCenter::defaultCenter().removeObserver(this, QLatin1String(kDTSLoginNotification));
    // The timer pointer marks the pending wait: the first caller clears it, and a later caller
    // returns here without beginning the session twice.
    if (!dtsLoginTimeoutTimer_) return;
    dtsLoginTimeoutTimer_->stop();
    // deleteLater rather than delete, because this can run inside the timer's own timeout slot.
    dtsLoginTimeoutTimer_->deleteLater();
    dtsLoginTimeoutTimer_ = nullptr;
    if (with_.facade) with_.facade->beginSession();
    if (with_.loginProgress) with_.loginProgress->disposeWindow();
}

// ---------------------------------------------------------------------------------------------
// Creating an account

void ASPScriptsController::checkLoginNameExists(const QString &loginName) {
    auto record = std::make_shared<QVariantMap>();
    record->insert(QStringLiteral("strLoginName"), loginName);
    // Set before sending, so handle_CheckLoginNameExists accepts the reply.
    with_.session.setLoginState(LoginSession::CheckingName);
    sendASPCommand(QStringLiteral("checkLoginNameExists"), record, false);
}

void ASPScriptsController::handle_CheckLoginNameExists(const RecordPtr &, const QVariantMap &params) {
    const int code = returnCode(params);
    // A missing existence flag reads as not taken.
    const bool taken = params.value(QStringLiteral("blnLoginNameExists"), false).toBool();
    // Replies that arrive after the name check ended are dropped.
    if (with_.session.loginState() != LoginSession::CheckingName) return;
    completeAccountTask(with_.createAccount, with_.session, code == 0 && !taken);
    // Code 0 with the name free passes 0, for which ASPErrorTable::textsForCode returns no texts.
    // Code 0 with the name taken becomes kLoginNameTaken. Any other code is passed on unchanged.
    showASPError(code == 0 && taken ? kLoginNameTaken : code, assistantWindow(with_.createAccount));
}

void ASPScriptsController::createUser(const QString &loginName, const QString &password,
                                      const QString &emailAddress, const QString &displayName,
                                      const QString &directoryComment, bool receiveMailingList,
                                      bool listInDirectory, std::optional<qint32> existingUserID,
                                      const QString &homeDirectoryAddress, int homeDirectoryPortNumber,
                                      const QString &cameraName) {
    const LoginSession &s = with_.session;
    auto record = std::make_shared<QVariantMap>();
    record->insert(QStringLiteral("strLoginName"), loginName);
    record->insert(QStringLiteral("strLoginPassword"), aspvalues::passwordDigest(password));
    record->insert(QStringLiteral("strEmail"), emailAddress);
    // The local address and base port come from the session, not from the caller.
    record->insert(QStringLiteral("strIPAddress"), s.localIPAddress());
    record->insert(QStringLiteral("lngPort"), s.basePort());
    record->insert(QStringLiteral("strDisplayName"), displayName);
    record->insert(QStringLiteral("strDirectoryComment"), directoryComment);
    // The service takes "n/a" for no capture device.
    record->insert(QStringLiteral("strCamera"), cameraName.isEmpty() ? QStringLiteral("n/a") : cameraName);
    record->insert(QStringLiteral("strMachineFingerprint"), LoginSession::fingerprintString());
    // May be empty when the system does not report a name, version or kernel build.
    record->insert(QStringLiteral("strOSVersion"), operatingSystemVersion());
    record->insert(QStringLiteral("blnReceiveMailingList"), receiveMailingList);
    record->insert(QStringLiteral("blnListInDirectory"), listInDirectory);
    record->insert(QStringLiteral("strHomeRoomHostname"), homeDirectoryAddress);
    record->insert(QStringLiteral("lngHomeRoomPort"), homeDirectoryPortNumber);
    // An ID of 0 counts the same as none, and the field is left out.
    if (existingUserID && *existingUserID != 0)
        record->insert(QStringLiteral("lngExistingUserID"), *existingUserID);
    // Set before sending, because handle_CreateUser and every later step check for
    // CreatingAccount.
    with_.session.setLoginState(LoginSession::CreatingAccount);
    sendASPCommand(QStringLiteral("createUser"), record, false);
}

void ASPScriptsController::handle_CreateUser(const RecordPtr &, const QVariantMap &params) {
    if (with_.session.loginState() != LoginSession::CreatingAccount) return;
    const int code = returnCode(params);
    // Both IDs are needed before the session takes them; a success without them gets the 996 alert
    // below.
    if (code == 0 && params.contains(aspkeys::userID) && params.contains(aspkeys::sessionID)) {
        with_.session.setUserID(params.value(aspkeys::userID).toInt());
        with_.session.setSessionID(params.value(aspkeys::sessionID).toString());
        // Starts the follow-up steps at the profile upload.
        continueAccountCreateSequence(0);
        return;
    }
    completeAccountTask(with_.createAccount, with_.session, false);
    showASPError(code == 0 ? kRepliedWithoutIDs : code, assistantWindow(with_.createAccount));
}

// Steps run in order: 0 uploads the profile, 1 imports pals, 2 imports refusals, and 3 or beyond
// completes. A step that sends a request returns, and the import reply handlers resume at the next
// step. Steps with nothing to do fall through, so step 2 with an empty refuse list completes at
// once.
void ASPScriptsController::continueAccountCreateSequence(int step) {
    if (with_.session.loginState() != LoginSession::CreatingAccount) return;
    CreateAccountAssistant *assistant = with_.createAccount;
    auto status = [assistant](const QString &text) {
        if (assistant) assistant->incrementStatus(text);
    };
    const LoginSession &s = with_.session;
    if (step == 0) {
        status(tr("Creating Profile..."));
        if (s.profile()) {
            const QVariantMap &profile = *s.profile();
            // True only when the profile holds both the large and the small image.
            updateProfileWithImage(profile.contains(QStringLiteral("largeImage")) &&
                                   profile.contains(QStringLiteral("smallImage")));
            return;
        }
    }
    // Without an assistant there are no upgrade lists, so both import steps are skipped.
    const QVariantList pals = assistant ? assistant->upgradePals() : QVariantList();
    if (step <= 1 && !pals.isEmpty()) {
        status(tr("Importing Pals..."));
        importPals(pals);
        return;
    }
    const QVariantList refusals = assistant ? assistant->upgradeRefuseList() : QVariantList();
    if (step <= 2 && !refusals.isEmpty()) {
        status(tr("Importing Refuse List..."));
        importRefuses(refusals);
        return;
    }
    // Reached only after every needed step has run, or when there was nothing left to send.
    completeAccountTask(with_.createAccount, with_.session, true);
}

void ASPScriptsController::continueAccountCreateAfterReply(const QVariantMap &params, int nextStep) {
    if (with_.session.loginState() != LoginSession::CreatingAccount) return;
    const int code = returnCode(params);
    // Any non-zero code ends account creation as a failure and shows its alert. A missing code
    // counts as 0 and moves on.
    if (code != 0) {
        completeAccountTask(with_.createAccount, with_.session, false);
        showASPError(code, assistantWindow(with_.createAccount));
        return;
    }
    continueAccountCreateSequence(nextStep);
}

void ASPScriptsController::importPals(const QVariantList &entries) {
    auto record = std::make_shared<QVariantMap>(
        importRecord(*sessionRecord(), "intPalCount", "lngPalUserID", "strPalDisplayName", entries));
    sendASPCommand(QStringLiteral("importPals"), record, false);
}

void ASPScriptsController::importRefuses(const QVariantList &entries) {
    auto record = std::make_shared<QVariantMap>(importRecord(
        *sessionRecord(), "intRefuseCount", "lngRefuseUserID", "strRefuseUserDispName", entries));
    sendASPCommand(QStringLiteral("importRefuses"), record, false);
}

void ASPScriptsController::handle_ImportPals(const RecordPtr &, const QVariantMap &params) {
    // After the pals, the sequence resumes at step 2, the refuse list.
    continueAccountCreateAfterReply(params, 2);
}

void ASPScriptsController::handle_ImportRefuses(const RecordPtr &, const QVariantMap &params) {
    // Step 3 is past every import, so account creation completes as a success.
    continueAccountCreateAfterReply(params, 3);
}
