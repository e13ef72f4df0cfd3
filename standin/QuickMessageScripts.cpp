/*
 * Holds quick messages per recipient in waiting_, one list per user ID kept oldest first, with IDs
 * drawn from a single counter shared by every box. sendQM and the holdMessages command append to a
 * box. retrieveQMList and retrieveQM read a box without changing it, and removeQM takes one
 * message out by ID. Each script first checks the caller's session through caller. A sent message
 * copies the passed-on request fields, adds the sender's identity and current ratings from
 * ProfileScripts, and keeps any non-empty image or audio file; sendVmail only validates the
 * address list and logs.
 */
#include "standin/QuickMessageScripts.h"

#include "standin/AccountBook.h"
#include "standin/PresenceServer.h"
#include "standin/ProfileScripts.h"
#include "standin/RequestLog.h"
#include "standin/ScriptReply.h"
#include "standin/ScriptRequest.h"
#include "standin/ScriptTable.h"

#include <QRegularExpression>

namespace {
// Fields of a sent message that go to the recipient as they came.
const char *const kPassedOn[] = {"intQMType",   "strSubject",      "strBody",      "strFontName",
                                 "intFontSize", "lngForeColor",    "lngBackColor", "blnBold",
                                 "blnItalic",   "blnIsAwayMessage"};

// Answers the bytes of the first file part with this name, or an empty array when none came, so
// callers treat an empty upload and a missing one alike.
QByteArray fileOf(const ScriptRequest &request, const QString &name) {
    for (const auto &[key, bytes] : request.files)
        if (key == name) return bytes;
    return {};
}

bool isMailAddressList(const QString &text) {
    static const QRegularExpression address(QStringLiteral("^[^@\\s,;]+@[^@\\s,;]+\\.[^@\\s,;]+$"));
    const QStringList addresses = text.split(QLatin1Char(','));
    for (const QString &one : addresses)
        if (!address.match(one.trimmed()).hasMatch()) return false;
    return !addresses.isEmpty();
}
} // namespace

QuickMessageScripts::QuickMessageScripts(const AccountBook &accounts, PresenceServer &presence,
                                         ProfileScripts &profiles, RequestLog &log)
    : accounts_(accounts)
    , presence_(presence)
    , profiles_(profiles)
    , log_(log) {}

void QuickMessageScripts::addTo(ScriptTable &table) {
    table.add(QStringLiteral("sendQM"), [this](const ScriptRequest &r) { return sendQM(r); });
    table.add(QStringLiteral("sendVmail"), [this](const ScriptRequest &r) { return sendVmail(r); });
    table.add(QStringLiteral("retrieveQMList"), [this](const ScriptRequest &r) { return retrieveQMList(r); });
    table.add(QStringLiteral("retrieveQM"), [this](const ScriptRequest &r) { return retrieveQM(r); });
    table.add(QStringLiteral("removeQM"), [this](const ScriptRequest &r) { return removeQM(r); });
}

// Answers the account only when lngUserID and uidSessionID form a current session; every script
// here answers kInvalidSession when this is null.
const MemberAccount *QuickMessageScripts::caller(const ScriptRequest &request) const {
    const qint32 userID = request.number(QStringLiteral("lngUserID"));
    return accounts_.isSession(userID, request.value(QStringLiteral("uidSessionID")))
               ? accounts_.byUserID(userID)
               : nullptr;
}

// Linear search of the member's box for the message ID, answering its position or -1; a member
// with no box searches an empty list.
qsizetype QuickMessageScripts::indexOf(qint32 userID, qint64 messageID) const {
    const QList<Held> &held = waiting_.value(userID);
    for (qsizetype i = 0; i < held.size(); ++i)
        if (held[i].id == messageID) return i;
    return -1;
}

ScriptReply QuickMessageScripts::sendQM(const ScriptRequest &request) {
    const MemberAccount *sender = caller(request);
    if (!sender) return ScriptReply::code(kInvalidSession);
    const MemberAccount *recipient = accounts_.byUserID(request.number(QStringLiteral("lngToUserID")));
    if (!recipient) return ScriptReply::code(kUserNotFound);
    // operator[] makes an empty box for a recipient that had none; the full check counts only what
    // waits now, so once the recipient removes messages the sender may send again.
    QList<Held> &box = waiting_[recipient->userID];
    if (box.size() >= kMaxWaiting) return ScriptReply::code(kBoxFull);

    Held message;
    // One counter serves all boxes, so each held message has its own ID and IDs grow with every
    // send.
    message.id = nextID_++;
    for (const char *field : kPassedOn) {
        const QString name = QLatin1String(field);
        message.fields.append({name, request.value(name)});
    }
    // The sender's ratings are copied as they stand at send time; fetching the profile makes one
    // if the sender had none.
    const MemberProfile &profile = profiles_.profileOf(*sender);
    message.fields.append({QStringLiteral("lngFromUserID"), QString::number(sender->userID)});
    message.fields.append({QStringLiteral("strFromUserDisplayName"), sender->displayName});
    message.fields.append(
        {QStringLiteral("intFromUserVersion"), request.value(QStringLiteral("intVersion"))});
    message.fields.append({QStringLiteral("lngFromUserDailyNegRtg"), QString::number(profile.dailyNegative)});
    message.fields.append({QStringLiteral("lngFromUserDailyPosRtg"), QString::number(profile.dailyPositive)});
    message.fields.append({QStringLiteral("lngFromUserOverallRtg"), QString::number(profile.overallRating)});
    // Only non-empty files are kept, so retrieveQM never hands out an empty image or audio part.
    for (const char *file : {"binImage", "binAudio"}) {
        const QByteArray bytes = fileOf(request, QLatin1String(file));
        if (!bytes.isEmpty()) message.files.append({QLatin1String(file), bytes});
    }
    box.append(message);
    log_.write(QStringLiteral("web"), QStringLiteral("qmHeld"),
               {{QStringLiteral("id"), message.id},
                {QStringLiteral("from"), sender->userID},
                {QStringLiteral("to"), recipient->userID},
                {QStringLiteral("waiting"), box.size()}});
    // The recipient is told only after the message is in the box, so a list fetched on hearing NMS
    // already includes it.
    PresenceMessage available;
    available.command = QStringLiteral("NMS");
    presence_.push(recipient->userID, available);
    return ScriptReply::code(0);
}

// Fills the recipient's box with count generated notes from the sender and skips the kMaxWaiting
// check that sendQM makes. A missing or non-integer count reads as -1 and is refused, as is
// anything above 100000. A count of 0 adds nothing but still logs. With count 3 the notes run from
// "Note 1 of 3" to "Note 3 of 3", each with its own ID.
std::optional<QString> QuickMessageScripts::holdMessages(const QJsonObject &command) {
    const MemberAccount *sender = accounts_.byLoginName(command.value(QLatin1String("from")).toString());
    const MemberAccount *recipient = accounts_.byLoginName(command.value(QLatin1String("to")).toString());
    const qint64 count = command.value(QLatin1String("count")).toInteger(-1);
    if (!sender || !recipient || count < 0 || count > 100000)
        return QStringLiteral("holdMessages needs two known logins and a number");
    QList<Held> &box = waiting_[recipient->userID];
    for (qint64 n = 1; n <= count; ++n) {
        Held message;
        message.id = nextID_++;
        message.fields = {{QStringLiteral("intQMType"), QStringLiteral("0")},
                          {QStringLiteral("strSubject"), QStringLiteral("Note %1").arg(n)},
                          {QStringLiteral("strBody"), QStringLiteral("Note %1 of %2").arg(n).arg(count)},
                          {QStringLiteral("lngFromUserID"), QString::number(sender->userID)},
                          {QStringLiteral("strFromUserDisplayName"), sender->displayName}};
        box.append(message);
    }
    log_.write(QStringLiteral("web"), QStringLiteral("qmHeld"),
               {{QStringLiteral("from"), sender->userID},
                {QStringLiteral("to"), recipient->userID},
                {QStringLiteral("waiting"), box.size()}});
    return std::nullopt;
}

// Nothing is mailed: after the session and address checks the request is only logged, noting
// whether a non-empty picture file came with it.
ScriptReply QuickMessageScripts::sendVmail(const ScriptRequest &request) {
    const MemberAccount *sender = caller(request);
    if (!sender) return ScriptReply::code(kInvalidSession);
    const QString to = request.value(QStringLiteral("strToEmail"));
    if (!isMailAddressList(to)) return ScriptReply::code(kBadAddress);
    log_.write(QStringLiteral("web"), QStringLiteral("vmail"),
               {{QStringLiteral("from"), sender->userID},
                {QStringLiteral("to"), to},
                {QStringLiteral("picture"), !fileOf(request, QStringLiteral("binVmailImage")).isEmpty()}});
    return ScriptReply::code(0);
}

ScriptReply QuickMessageScripts::retrieveQMList(const ScriptRequest &request) {
    const MemberAccount *member = caller(request);
    if (!member) return ScriptReply::code(kInvalidSession);
    const QList<Held> &held = waiting_.value(member->userID);
    ScriptReply reply = ScriptReply::code(0);
    reply.add(QStringLiteral("lngQMCount"), held.size());
    // The IDs go out as lngQMID1, lngQMID2, ... oldest first. With IDs 5001 and 5003 waiting, the
    // reply holds lngQMCount 2, lngQMID1 5001 and lngQMID2 5003.
    for (qsizetype i = 0; i < held.size(); ++i)
        reply.add(QStringLiteral("lngQMID%1").arg(i + 1), held[i].id);
    return reply;
}

ScriptReply QuickMessageScripts::retrieveQM(const ScriptRequest &request) {
    const MemberAccount *member = caller(request);
    if (!member) return ScriptReply::code(kInvalidSession);
    // Fetching leaves the message in the box; only removeQM takes it out. A non-numeric lngQMID
    // reads as 0, which no held message has because IDs start at 5001.
    const qsizetype index = indexOf(member->userID, request.value(QStringLiteral("lngQMID")).toLongLong());
    if (index < 0) return ScriptReply::code(kMessageNotFound);
    const Held &message = waiting_.value(member->userID).at(index);
    ScriptReply reply = ScriptReply::code(0);
    for (const auto &[name, value] : message.fields)
        reply.add(name, value);
    // The image part is labelled JPEG; any other file, here the audio, goes as plain bytes.
    for (const auto &[name, bytes] : message.files)
        reply.addBytes(name, bytes,
                       name == QLatin1String("binImage") ? "image/jpeg" : "application/octet-stream");
    return reply;
}

ScriptReply QuickMessageScripts::removeQM(const ScriptRequest &request) {
    const MemberAccount *member = caller(request);
    if (!member) return ScriptReply::code(kInvalidSession);
    const qint64 id = request.value(QStringLiteral("lngQMID")).toLongLong();
    const qsizetype index = indexOf(member->userID, id);
    if (index < 0) return ScriptReply::code(kMessageNotFound);
    // Nothing changes the box between the lookup and the removal, so the index is still right.
    // Later messages move up one place but keep their IDs.
    QList<Held> &box = waiting_[member->userID];
    box.removeAt(index);
    log_.write(QStringLiteral("web"), QStringLiteral("qmRemoved"),
               {{QStringLiteral("id"), id},
                {QStringLiteral("to"), member->userID},
                {QStringLiteral("waiting"), box.size()}});
    return ScriptReply::code(0);
}
