/*
 * Serves the member rooms. Each owner's Room lives in rooms_ by user ID, and roomOf makes it with
 * default text the first time it is read or changed. Every script checks the caller's session
 * first. authenticateMyPlace checks the room password and points the caller at the chat server,
 * retrieveMyPlace and addOwnRoomTo describe a room, and updateMyPlace and editMyPlace change one.
 * getUsersByInterest lists the members whose profile interests match, followed by any made-up
 * crowd set for that interest with crowdInterest.
 */
#include "standin/RoomScripts.h"

#include "standin/AccountBook.h"
#include "standin/ChatServer.h"
#include "standin/PresenceServer.h"
#include "standin/ProfileScripts.h"
#include "standin/ScriptTable.h"

namespace {
// The made-up members of a crowd have user IDs after this one; none is an account's.
constexpr qint32 kCrowdUserIDs = 3000000;

// Only "1" or "true" in any case mean on; any other text, empty included, means off.
bool flag(const QString &value) {
    return value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Answers the first file part with the name, or an empty array when none came.
QByteArray file(const ScriptRequest &request, const QString &name) {
    for (const auto &[fileName, bytes] : request.files)
        if (fileName == name) return bytes;
    return {};
}

// Tells an absent field from an empty one, so updateMyPlace can clear a text by sending it empty
// and leaves alone what was not sent.
bool hasField(const ScriptRequest &request, const QString &name) {
    for (const auto &[field, value] : request.fields)
        if (field == name) return true;
    return false;
}
} // namespace

RoomScripts::RoomScripts(const AccountBook &accounts, const ChatServer &chat, const PresenceServer &presence,
                         ProfileScripts &profiles)
    : accounts_(accounts)
    , chat_(chat)
    , presence_(presence)
    , profiles_(profiles) {}

void RoomScripts::addTo(ScriptTable &table) {
    table.add(QStringLiteral("authenticateMyPlace"),
              [this](const ScriptRequest &r) { return authenticateMyPlace(r); });
    table.add(QStringLiteral("retrieveMyPlace"),
              [this](const ScriptRequest &r) { return retrieveMyPlace(r); });
    table.add(QStringLiteral("updateMyPlace"), [this](const ScriptRequest &r) { return updateMyPlace(r); });
    table.add(QStringLiteral("getUsersByInterest"),
              [this](const ScriptRequest &r) { return getUsersByInterest(r); });
}

const MemberAccount *RoomScripts::caller(const ScriptRequest &request) const {
    const qint32 userID = request.number(QStringLiteral("lngUserID"));
    return accounts_.isSession(userID, request.value(QStringLiteral("uidSessionID")))
               ? accounts_.byUserID(userID)
               : nullptr;
}

// A new room is named after the owner's display name, "X's Place" for X, with "Welcome!" as its
// greeting and the rest as Room starts. The returned reference points into rooms_, so it is valid
// only until rooms_ next changes.
RoomScripts::Room &RoomScripts::roomOf(const MemberAccount &owner) {
    auto it = rooms_.find(owner.userID);
    if (it == rooms_.end()) {
        Room room;
        room.name = QStringLiteral("%1's Place").arg(owner.displayName);
        room.welcomeMessage = QStringLiteral("Welcome!");
        it = rooms_.insert(owner.userID, room);
    }
    return *it;
}

// Being const, this never makes a room. An owner whose room was never read or changed has no
// password to check, so any caller with a valid session is let in.
ScriptReply RoomScripts::authenticateMyPlace(const ScriptRequest &request) const {
    const MemberAccount *asker = caller(request);
    if (!asker) return ScriptReply::code(kInvalidSession);
    const qint32 id = request.number(QStringLiteral("lngMyPlaceID"));
    if (!accounts_.byUserID(id)) return ScriptReply::code(kMyPlaceNotFound);
    const auto room = rooms_.constFind(id);
    // The owner enters the own room without its password.
    if (room != rooms_.constEnd() && room->passwordEnabled && asker->userID != id &&
        request.value(QStringLiteral("strMyPlacePassword")) != room->password)
        return ScriptReply::code(kWrongPassword);
    // The chat server's address, port and token are handed out only while it runs; otherwise the
    // caller hears kRoomNotFound.
    if (!chat_.isRunning()) return ScriptReply::code(kRoomNotFound);
    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("strServerIPAddress"), chat_.host())
        .add(QStringLiteral("lngServerPort"), qint64(chat_.port()))
        .add(QStringLiteral("strServerToken"), chat_.token())
        .add(QStringLiteral("strRoomToken"), QStringLiteral("open"));
    return reply;
}

ScriptReply RoomScripts::retrieveMyPlace(const ScriptRequest &request) {
    const MemberAccount *asker = caller(request);
    if (!asker) return ScriptReply::code(kInvalidSession);
    const MemberAccount *owner = accounts_.byUserID(request.number(QStringLiteral("lngMyPlaceID")));
    if (!owner) return ScriptReply::code(kMyPlaceNotFound);
    const Room &room = roomOf(*owner);
    // Anyone may see a room; entering it is what asks for its password.
    const bool isOwner = asker->userID == owner->userID;
    // Owner ratings come from the profile, which is made on first use, so a room can be shown for
    // an owner who never set one up.
    const MemberProfile &profile = profiles_.profileOf(*owner);
    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("strMyPlaceName"), room.name)
        .add(QStringLiteral("strWelcomeMessage"), room.welcomeMessage)
        .add(QStringLiteral("strHyperlink"), room.hyperlink)
        .add(QStringLiteral("blnPasswordEnabled"), room.passwordEnabled)
        .add(QStringLiteral("blnImageEnabled"), room.imageEnabled)
        .add(QStringLiteral("blnAudioEnabled"), room.audioEnabled)
        .add(QStringLiteral("lngOwnerUserID"), qint64(owner->userID))
        .add(QStringLiteral("strOwnerDisplayName"), owner->displayName)
        .add(QStringLiteral("intOwnerRatingLevel"), qint64(profile.ratingLevel()))
        .add(QStringLiteral("lngOwnerDailyNegRating"), qint64(profile.dailyNegative))
        .add(QStringLiteral("lngOwnerDailyPosRating"), qint64(profile.dailyPositive))
        .add(QStringLiteral("lngOwnerOverallRating"), qint64(profile.overallRating));
    // Only the owner sees the password.
    if (isOwner) reply.add(QStringLiteral("strMyPlacePassword"), room.password);
    if (!room.image.isEmpty()) reply.addBytes(QStringLiteral("binImage"), room.image, "image/jpeg");
    if (!room.audio.isEmpty())
        reply.addBytes(QStringLiteral("binWelcomeAudio"), room.audio, "application/octet-stream");
    return reply;
}

ScriptReply RoomScripts::updateMyPlace(const ScriptRequest &request) {
    const MemberAccount *owner = caller(request);
    if (!owner) return ScriptReply::code(kInvalidSession);
    Room &room = roomOf(*owner);
    // Each helper changes its field only when the request carries it. Booleans go through flag, so
    // a sent "yes" turns a setting off.
    const auto text = [&](const char *field, QString &into) {
        if (hasField(request, QLatin1String(field))) into = request.value(QLatin1String(field));
    };
    const auto onOff = [&](const char *field, bool &into) {
        if (hasField(request, QLatin1String(field))) into = flag(request.value(QLatin1String(field)));
    };
    text("strMyPlaceName", room.name);
    text("strWelcomeMessage", room.welcomeMessage);
    text("strHyperlink", room.hyperlink);
    text("strMyPlacePassword", room.password);
    onOff("blnPasswordEnabled", room.passwordEnabled);
    onOff("blnImageEnabled", room.imageEnabled);
    onOff("blnAudioEnabled", room.audioEnabled);
    // Image and audio are replaced only by a non-empty upload, so neither can be cleared here.
    if (const QByteArray image = file(request, QStringLiteral("binImage")); !image.isEmpty())
        room.image = image;
    if (const QByteArray audio = file(request, QStringLiteral("binWelcomeAudio")); !audio.isEmpty())
        room.audio = audio;
    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("lngMyPlaceID"), qint64(owner->userID));
    return reply;
}

// Uses the login reply's field names, password included; calling it makes the room if the owner
// had none.
void RoomScripts::addOwnRoomTo(ScriptReply &reply, const MemberAccount &owner) {
    const Room &room = roomOf(owner);
    reply.add(QStringLiteral("strMyPlaceName"), room.name)
        .add(QStringLiteral("strMyPlaceWelcomeMessage"), room.welcomeMessage)
        .add(QStringLiteral("strMyPlaceHyperlink"), room.hyperlink)
        .add(QStringLiteral("strMyPlacePassword"), room.password)
        .add(QStringLiteral("blnMyPlacePasswordEnabled"), room.passwordEnabled)
        .add(QStringLiteral("blnMyPlaceImageEnabled"), room.imageEnabled)
        .add(QStringLiteral("blnMyPlaceAudioEnabled"), room.audioEnabled);
}

std::optional<QString> RoomScripts::editMyPlace(const QJsonObject &change) {
    const MemberAccount *owner = accounts_.byLoginName(change.value(QLatin1String("login")).toString());
    if (!owner) return QStringLiteral("no such member");
    Room &room = roomOf(*owner);
    if (change.contains(QLatin1String("name"))) room.name = change.value(QLatin1String("name")).toString();
    if (change.contains(QLatin1String("welcome")))
        room.welcomeMessage = change.value(QLatin1String("welcome")).toString();
    // Setting a password turns protection on, and setting it empty turns it off; a change to name
    // or welcome leaves the password state alone.
    if (change.contains(QLatin1String("password"))) {
        room.password = change.value(QLatin1String("password")).toString();
        room.passwordEnabled = !room.password.isEmpty();
    }
    return std::nullopt;
}

std::optional<QString> RoomScripts::crowdInterest(const QJsonObject &command) {
    const QString interest = command.value(QLatin1String("interest")).toString();
    const qint64 count = command.value(QLatin1String("members")).toInteger(-1);
    // A missing or non-integer count reads as -1 and is refused. The interest is stored in lower
    // case so lookups ignore case, and a count of 0 leaves no crowd.
    if (interest.isEmpty() || count < 0 || count > 1000000)
        return QStringLiteral("crowdInterest needs an interest and a number");
    crowds_.insert(interest.toLower(), count);
    return std::nullopt;
}

ScriptReply RoomScripts::getUsersByInterest(const ScriptRequest &request) {
    if (!caller(request)) return ScriptReply::code(kInvalidSession);
    const QString interest = request.value(QStringLiteral("strInterest"));
    ScriptReply reply = ScriptReply::code(0);
    qint64 count = 0;
    for (const MemberAccount *member : accounts_.all()) {
        const qint32 userID = member->userID;
        const MemberProfile &profile = profiles_.profileOf(*member);
        // An interest must match a whole list entry, ignoring case: "Chess" matches "chess" but
        // not "chess clubs". Only the first line of the profile comment is listed.
        if (!profile.interests.contains(interest, Qt::CaseInsensitive)) continue;
        const QString n = QString::number(++count);
        reply.add(QStringLiteral("lngUserID") + n, qint64(userID))
            .add(QStringLiteral("intUserState") + n, qint64(presence_.stateOf(userID)))
            .add(QStringLiteral("strDisplayName") + n, member->displayName)
            .add(QStringLiteral("strDirectoryComment") + n, profile.comment.section(QLatin1Char('\n'), 0, 0))
            .add(QStringLiteral("strLocation") + n, profile.location);
    }
    const qint64 crowd = crowds_.value(interest.toLower());
    // Crowd entries are numbered after the real matches. With two real matches and a crowd of 3,
    // they take places 3 to 5 with user IDs 3000001 to 3000003, and intMatchCount is 5.
    for (qint64 n = 1; n <= crowd; ++n) {
        const QString i = QString::number(++count);
        reply.add(QStringLiteral("lngUserID") + i, kCrowdUserIDs + n)
            .add(QStringLiteral("intUserState") + i, qint64('b')) // offline
            .add(QStringLiteral("strDisplayName") + i, QStringLiteral("%1 fan %2").arg(interest).arg(n))
            .add(QStringLiteral("strDirectoryComment") + i, QStringLiteral("One of many"))
            .add(QStringLiteral("strLocation") + i, QStringLiteral("Loopback"));
    }
    reply.add(QStringLiteral("intMatchCount"), count);
    return reply;
}
