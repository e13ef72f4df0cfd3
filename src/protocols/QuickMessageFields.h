#pragma once

#include <QDateTime>
#include <QVariantMap>

// How quick messages and video mail travel to and from the web service: the fields a sent record
// becomes, and the received-message record a "retrieveQM" reply becomes.
namespace qmfields {

inline const QString messageID = QStringLiteral("lngQMID");
inline const QString messageCount = QStringLiteral("lngQMCount");
inline const QString image = QStringLiteral("binImage");
inline const QString audio = QStringLiteral("binAudio");
inline const QString vmailImage = QStringLiteral("binVmailImage");
inline const QString uuid = QStringLiteral("uuid");

// The "sendQM" fields of a quick-message record, added to the request. Pictures and clips go as bytes,
// the clip in the service's 331-byte records; an empty one is not sent.
void addQuickMessageFields(QVariantMap &request, const QVariantMap &message);
// The "sendVmail" fields of a video-mail record.
void addVideoMailFields(QVariantMap &request, const QVariantMap &mail);

// The received-message record of a "retrieveQM" reply: each key only when the reply has its field,
// "receivedDate" and "font" always. A text longer than a member may send is cut to that length.
QVariantMap receivedQuickMessage(const QVariantMap &reply, const QDateTime &receivedDate);
// The uuid a received message is stored under: the same for the same message fetched again (its service
// ID and what it says), so a message fetched twice is stored once.
QString receivedMessageUuid(qint64 serviceID, const QVariantMap &reply);
// Whether the reply carries a message at all (a sender, a type, a text, a picture or a clip).
bool carriesMessage(const QVariantMap &reply);

} // namespace qmfields
