// MyPlace rooms, directory chat rooms and the interest search: "authenticateMyPlace", "retrieveMyPlace",
// "updateMyPlace", "authenticateDirectoryChat" and "getUsersByInterest".

#include "protocols/ASPScriptsController.h"

#include "foundation/OrvoUtils.h"
#include "platform/DisplayNames.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/OutsideTexts.h"
#include "protocols/ASPValues.h"
#include "protocols/CommunityScriptServices.h"
#include "protocols/DirectoryUserRecords.h"
#include "protocols/QBSNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileTexts.h"

#include <utility>

namespace {
// Prefix for this file's log lines, also handed to the outside-text cleaners as the tag for what
// they log.
const QString kLog = QStringLiteral("[ASP]");

// Codes the room scripts answer in the room rather than by an alert.
constexpr int kBlockedFromRoom = 106;
// Code 112 goes to the community's authentication-failure path instead of an alert.
constexpr int kMyPlacePasswordWrong = 112;
// The transcript's line type for the client's own notes.
constexpr int kAdminLine = 0;

namespace requestkeys {
// Keys of the request record; the handlers read some of them back from the request that the reply
// answers.
inline const QString myPlaceID = QStringLiteral("lngMyPlaceID");
inline const QString myPlacePassword = QStringLiteral("strMyPlacePassword");
// The password the member gave for a retrieved room, kept so that entering it can use it.
inline const QString password = QStringLiteral("_password");
inline const QString dirServerHostname = QStringLiteral("strDirServerHostname");
inline const QString dirServerPort = QStringLiteral("lngDirServerPort");
inline const QString roomDisplayName = QStringLiteral("roomDisplayName");
inline const QString interest = QStringLiteral("interest");
inline const QString searchInterest = QStringLiteral("strInterest");
} // namespace requestkeys

using FieldMap = std::pair<const char *, const char *>;

// The MyPlace record's keys and the "retrieveMyPlace" reply's fields, copied as the reply typed them.
const FieldMap kMyPlaceFields[] = {
    {"image", "binImage"},
    {"audioEnabled", "blnAudioEnabled"},
    {"imageEnabled", "blnImageEnabled"},
    {"passwordEnabled", "blnPasswordEnabled"},
    {"hyperLink", "strHyperlink"},
    {"name", "strMyPlaceName"},
    {"password", "strMyPlacePassword"},
    {"welcomeMessage", "strWelcomeMessage"},
    {"ownerID", "lngOwnerUserID"},
    {"ratingLevel", "intOwnerRatingLevel"},
    {"negativeRating", "lngOwnerDailyNegRating"},
    {"positiveRating", "lngOwnerDailyPosRating"},
    {"overallRating", "lngOwnerOverallRating"},
};

// The fields of the member's own MyPlace upload and the record keys they come from.
const FieldMap kMyPlaceUploadFields[] = {
    {"strMyPlaceName", "name"},          {"strWelcomeMessage", "welcomeMessage"},
    {"strHyperlink", "hyperLink"},       {"blnPasswordEnabled", "passwordEnabled"},
    {"blnImageEnabled", "imageEnabled"}, {"blnAudioEnabled", "audioEnabled"},
    {"strMyPlacePassword", "password"},
};

// A reply with no return code counts as 0, success.
int returnCode(const QVariantMap &params) {
    return params.value(aspkeys::returnCode, 0).toInt();
}

// The chat server's address, port and token from a room's access reply, for the chat-room client.
void setUpChatServer(CommunityScriptServices *community, const QVariantMap &params) {
    // The port is read as 64 bits and cut to its low 16: a value of 70000 becomes 4464.
    const qint64 port = params.value(QStringLiteral("lngServerPort")).toLongLong();
    // Nothing is set up when there are no community services.
    if (auto *c = community)
        c->setupServerIPAddress(params.value(QStringLiteral("strServerIPAddress")).toString(),
                                quint16(port & 0xffff),
                                params.value(QStringLiteral("strServerToken")).toString());
}

// Builds the MyPlace record: "id" comes from the request (an invalid QVariant with no request),
// and each reply field is copied only when present, so missing fields stay missing instead of
// taking a default.
QVariantMap myPlaceRecord(const RecordPtr &request, const QVariantMap &params) {
    QVariantMap myPlace{
        {QStringLiteral("id"), request ? request->value(requestkeys::myPlaceID) : QVariant()}};
    for (const auto &[key, field] : kMyPlaceFields) {
        const QString name = QLatin1String(field);
        if (params.contains(name)) myPlace.insert(QLatin1String(key), params.value(name));
    }
    // The welcome audio arrives as GSM records and is stored as a clip under "audio".
    const QString audio = QStringLiteral("binWelcomeAudio");
    if (params.contains(audio))
        myPlace.insert(QStringLiteral("audio"),
                       aspvalues::clipFromGSMRecords(params.value(audio).toByteArray()));
    // The owner's display name is added after profiletexts::placeFromOutside has run, so it goes
    // only through displaynames::fromOutside.
    myPlace = profiletexts::placeFromOutside(std::move(myPlace), kLog);
    const QString owner = QStringLiteral("strOwnerDisplayName");
    if (params.contains(owner))
        myPlace.insert(QStringLiteral("ownerDisplayName"),
                       displaynames::fromOutside(params.value(owner).toString(), kLog));
    return myPlace;
}

// Builds directory entry i from indexed reply fields: for i = 3 it reads "lngUserID3",
// "strDisplayName3" and so on, copying only the fields that are present.
QVariantMap interestUser(const QVariantMap &params, int i) {
    using namespace directoryusers;
    const std::pair<const QString &, const char *> fields[] = {
        {userID, "lngUserID%1"},     {state, "intUserState%1"},
        {name, "strDisplayName%1"},  {comment, "strDirectoryComment%1"},
        {location, "strLocation%1"},
    };
    QVariantMap user;
    for (const auto &[key, field] : fields) {
        const QString fieldName = QString::fromLatin1(field).arg(i);
        if (params.contains(fieldName)) user.insert(key, params.value(fieldName));
    }
    // The name is cleaned as a display name, the comment and location as one-line outside text;
    // each only when the entry has it.
    if (user.contains(name)) user.insert(name, displaynames::fromOutside(user.value(name).toString(), kLog));
    for (const QString &key : {comment, location})
        if (user.contains(key))
            user.insert(key, outsidetexts::fromOutside(user.value(key).toString(),
                                                       orvoutils::OutsideText::OneLine, kLog));
    // The last login date is added only when the reply's indexed date field parses.
    if (const auto date = ASPScriptsController::getCalendarDateFromResponse(
            params, QStringLiteral("dteLastLoginDate%1").arg(i)))
        user.insert(lastLoginDate, *date);
    // The sort value is made last, once the state and the other fields are in the entry.
    user.insert(stateSort, interestStateSort(user));
    return user;
}
} // namespace

// ---------------------------------------------------------------------------------------------
// MyPlace

void ASPScriptsController::authenticateMyPlace(qint64 myPlaceID, const std::optional<QString> &password) {
    RecordPtr record = sessionRecord();
    record->insert(requestkeys::myPlaceID, myPlaceID);
    // An empty password is treated as none: the password field is left out of the request.
    if (password && !password->isEmpty()) record->insert(requestkeys::myPlacePassword, *password);
    sendASPCommand(QStringLiteral("authenticateMyPlace"), record, false);
}

void ASPScriptsController::handle_AuthenticateMyPlace(const RecordPtr &, const QVariantMap &params) {
    // Three outcomes: 112 reports a wrong password to the community, 0 opens the room, and any
    // other code becomes an alert.
    const int code = returnCode(params);
    if (code == kMyPlacePasswordWrong) {
        if (auto *c = with_.community) c->handleAuthentiationFailure();
    } else if (code == 0) {
        // The chat server is set up before success is reported, so the community already has the
        // server when it uses the room token.
        setUpChatServer(with_.community, params);
        if (auto *c = with_.community)
            c->handleAuthentiationSuccess(params.value(QStringLiteral("strRoomToken")).toString());
    } else {
        showASPError(code, mainWindow());
    }
}

void ASPScriptsController::retrieveMyPlace(qint64 myPlaceID, const std::optional<QString> &password) {
    RecordPtr record = sessionRecord();
    record->insert(requestkeys::myPlaceID, myPlaceID);
    // Sent with the request, where the service may check it; never written to the log.
    if (password) record->insert(requestkeys::password, *password);
    sendASPCommand(QStringLiteral("retrieveMyPlace"), record, false);
}

// A failure is only logged; the member sees no alert and no room is entered.
void ASPScriptsController::handle_RetrieveMyPlace(const RecordPtr &request, const QVariantMap &params) {
    if (const int code = returnCode(params); code != 0) {
        Log::line(kLog, QStringLiteral("failed to retrieve myPlace, error %1").arg(code));
        return;
    }
    const QVariantMap myPlace = myPlaceRecord(request, params);
    std::optional<QString> password;
    // The password the member gave comes back from the stored request, not from the reply.
    if (request && request->contains(requestkeys::password))
        password = request->value(requestkeys::password).toString();
    // setMyPlace comes before enterMyPlace, so entering works on the record just retrieved.
    if (auto *c = with_.community) {
        c->setMyPlace(myPlace);
        c->enterMyPlace(password);
    }
}

void ASPScriptsController::updateMyPlaceWithImage(bool withImage, bool withAudio) {
    const LoginSession &session = with_.session;
    // Nothing is sent when the session holds no MyPlace.
    if (!session.myPlace()) return;
    const QVariantMap &myPlace = *session.myPlace();
    RecordPtr record = sessionRecord();
    // Only the record's fields that exist are uploaded, under the service's field names.
    for (const auto &[field, key] : kMyPlaceUploadFields) {
        const QString name = QLatin1String(key);
        if (myPlace.contains(name)) record->insert(QLatin1String(field), myPlace.value(name));
    }
    // The image and the audio go as file parts straight from memory: no temporary files stay behind.
    if (withImage)
        record->insert(QStringLiteral("binImage"), myPlace.value(QStringLiteral("image")).toByteArray());
    // The stored clip is turned back into GSM records for the upload.
    if (withAudio)
        record->insert(QStringLiteral("binWelcomeAudio"),
                       aspvalues::gsmRecordsFromClip(myPlace.value(QStringLiteral("audio")).toByteArray()));
    // This is the only request in this file that passes true to sendASPCommand.
    sendASPCommand(QStringLiteral("updateMyPlace"), record, true);
}

void ASPScriptsController::handle_UpdateMyPlace(const RecordPtr &, const QVariantMap &params) {
    const LoginSession &session = with_.session;
    // The id the reply returns goes into the session's MyPlace under "id", the key myPlaceRecord
    // uses; this is done before and apart from the return-code check, which only logs.
    if (params.contains(requestkeys::myPlaceID) && session.myPlace()) {
        session.myPlace()->insert(QStringLiteral("id"), params.value(requestkeys::myPlaceID));
        if (auto *c = with_.community) c->updateMyMyPlace();
    }
    if (const int code = returnCode(params); code != 0)
        Log::line(kLog, QStringLiteral("updateMyPlace failed, error %1").arg(code));
}

// ---------------------------------------------------------------------------------------------
// Directory chat rooms

void ASPScriptsController::authenticateDirectoryChat(const QString &hostName, qint64 portNumber,
                                                     const QString &name,
                                                     const std::optional<QString> &interest) {
    RecordPtr record = sessionRecord();
    record->insert(requestkeys::dirServerHostname, hostName);
    record->insert(requestkeys::dirServerPort, portNumber);
    // A null name leaves the field out; an empty but non-null name is still sent.
    if (!name.isNull()) record->insert(requestkeys::roomDisplayName, name);
    if (interest) record->insert(requestkeys::interest, *interest);
    sendASPCommand(QStringLiteral("authenticateDirectoryChat"), record, false);
    // The "requesting" line is posted right after the request goes out, before any reply.
    if (auto *c = with_.community)
        c->processAdminMessage(tr("*** Requesting Text Chat Access... ***"), kAdminLine);
}

void ASPScriptsController::handle_AuthenticateDirectoryChat(const RecordPtr &request,
                                                            const QVariantMap &params) {
    CommunityScriptServices *c = with_.community;
    const int code = returnCode(params);
    // Code 106 and every other non-zero code end in a line in the room's transcript, with no
    // alert; the second line includes the code.
    if (code == kBlockedFromRoom) {
        if (c)
            c->processAdminMessage(tr("*** Access Denied.  You have been blocked from this room ***"),
                                   kAdminLine);
        return;
    }
    if (code != 0) {
        if (c)
            c->processAdminMessage(
                tr("*** Access Denied.  An unknown error occurred attempting to access this room (%1) ***")
                    .arg(code),
                kAdminLine);
        return;
    }
    // setUpChatServer checks the services itself, so it runs before the early return for no
    // services.
    setUpChatServer(with_.community, params);
    if (!c) return;
    c->processAdminMessage(tr("*** Access Granted! ***"), kAdminLine);
    QString channel;
    QString displayName;
    // An interest room's channel is "INTEREST_" plus the interest with its spaces removed, and the
    // interest is its display name: "Jazz Music" gives "INTEREST_JazzMusic", shown as "Jazz
    // Music".
    if (request && request->contains(requestkeys::interest)) {
        displayName = request->value(requestkeys::interest).toString();
        channel = QStringLiteral("INTEREST_%1").arg(displayName);
        channel.remove(QLatin1Char(' '));
    } else {
        // The room's name comes back in the chat server's events, made fit to show as this is.
        channel = outsidetexts::fromOutside(params.value(QStringLiteral("strChannelName")).toString(),
                                            orvoutils::OutsideText::OneLine, kLog);
        // Otherwise the display name is the one the member's request carried, empty with no
        // request.
        if (request) displayName = request->value(requestkeys::roomDisplayName).toString();
    }
    // The room token from the reply goes to the join together with the channel and display name.
    c->join(channel, params.value(QStringLiteral("strRoomToken")).toString(), displayName);
}

// ---------------------------------------------------------------------------------------------
// Interest search

void ASPScriptsController::getUsersByInterest(const QString &interest) {
    RecordPtr record = sessionRecord();
    record->insert(requestkeys::searchInterest, interest);
    sendASPCommand(QStringLiteral("getUsersByInterest"), record, false);
}

// A failing code is logged, and the reply's entries are still read below.
void ASPScriptsController::handle_GetUsersByInterest(const RecordPtr &request, const QVariantMap &params) {
    if (const int code = returnCode(params); code != 0)
        Log::line(kLog, QStringLiteral("retrieving users by interest failed, error %1").arg(code));
    // The count bounds the entries read; only the entries that arrived are made.
    const qint64 count = params.value(QStringLiteral("intMatchCount"), 0).toLongLong();
    auto users = std::make_shared<RecordList>();
    for (const int i : aspvalues::entryIndices(
             params, count,
             {QLatin1StringView("lngUserID"), QLatin1StringView("intUserState"),
              QLatin1StringView("strDisplayName"), QLatin1StringView("strDirectoryComment"),
              QLatin1StringView("strLocation"), QLatin1StringView("dteLastLoginDate")}))
        users->append(interestUser(params, i));
    // A reply for an interest the pane no longer shows is dropped.
    const CommunityScriptServices *c = with_.community;
    // No current interest, either with no community services or none shown, drops the reply in the
    // next step.
    const std::optional<QString> current = c ? c->currentInterest() : std::nullopt;
    // The match is against the interest this request sent, so a reply to an earlier search is
    // dropped after a newer one.
    if (!request || !current || request->value(requestkeys::searchInterest).toString() != *current) return;
    // Both counts are the number of entries made, not intMatchCount.
    with_.session.setListedUsersCount(int(users->size()));
    with_.session.setOnlineUsersCount(int(users->size()));
    with_.session.setDirectoryUsers(users);
    // The reload notice is posted only after the new list is in the session, so listeners read the
    // new list.
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kReloadDirectoryUsersNotification), this);
}
