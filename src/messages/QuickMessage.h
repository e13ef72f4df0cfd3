#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVariantMap>

// Keys of the quick-message record (as composed, received, stored, and as an outbox copy).
namespace qmkeys {
inline const QString userID = QStringLiteral("userID");
inline const QString name = QStringLiteral("name");
inline const QString messageType = QStringLiteral("messageType");
inline const QString isAwayMessage = QStringLiteral("isAwayMessage");
inline const QString subject = QStringLiteral("subject");
inline const QString body = QStringLiteral("body");
inline const QString font = QStringLiteral("font");
inline const QString textColor = QStringLiteral("textColor");
inline const QString backgroundColor = QStringLiteral("backgroundColor");
inline const QString uuid = QStringLiteral("uuid");
inline const QString jpegImage = QStringLiteral("jpegImage");
inline const QString gsmAudio = QStringLiteral("gsmAudio");
inline const QString version = QStringLiteral("version");
inline const QString receivedDate = QStringLiteral("receivedDate");
inline const QString negativeDailyRating = QStringLiteral("negativeDailyRating");
inline const QString positiveDailyRating = QStringLiteral("positiveDailyRating");
inline const QString overallRating = QStringLiteral("overallRating");
inline const QString hasText = QStringLiteral("hasText");
inline const QString hasImage = QStringLiteral("hasImage");
inline const QString hasAudio = QStringLiteral("hasAudio");
inline const QString hasRead = QStringLiteral("hasRead");
inline const QString hasReplied = QStringLiteral("hasReplied");
inline const QString date = QStringLiteral("date");
inline const QString scrambleLevel = QStringLiteral("scrambleLevel");
inline const QString rating = QStringLiteral("rating");
} // namespace qmkeys

// Keys of the send-status record, the object of "qmStatusNotification".
namespace qmstatuskeys {
inline const QString uuid = QStringLiteral("uuid");
inline const QString returnCode = QStringLiteral("returnCode");
inline const QString reason = QStringLiteral("reason");
} // namespace qmstatuskeys

// Helpers of the quick-message record.
namespace quickmessage {

enum MessageType { Normal = 0, MyPlaceInvitation = 1, System = 2 };
enum Rating { Positive = 1, Negative = 2 };
enum ReturnCode { Accepted = 0, Refused = 141, PalsOnly = 147, DeliveryFailure = 999 };

inline constexpr int kMaxSubjectLength = 75;
inline constexpr int kMaxBodyLength = 32767;
inline constexpr int kSentVersion = 601;

// Subject and body of a composed message: cut to UTF-8 bytes on a character boundary; the
// subject then has every line feed and tab replaced by a blank.
QString composedSubject(const QString &text);
QString composedBody(const QString &text);
// Subject and body of an away reply: cut to UTF-16 code units on a character boundary.
QString awaySubject(const QString &text);
QString awayBody(const QString &text);

// Typed reads that treat an absent key as the record says: NO, 0, or nothing.
bool boolValue(const QVariantMap &record, const QString &key);
int intValue(const QVariantMap &record, const QString &key);

// The send-status record for a message's uuid; reason only when the transport gave one.
QVariantMap sendStatus(const QString &uuid, int returnCode, const QString &reason = QString());

// A message's picture as records and the service carry it: red and blue exchanged and the rows in
// reverse order, then JPEG at quality 0.5. Empty for a picture that cannot be encoded.
QByteArray jpegImage(const QImage &picture);
// Message pictures are shown at this size.
inline constexpr QSize kPictureSize(320, 240);
// The picture as the member sees it, flipped back; null when the bytes are no picture or one of an
// outsize picture. A picture larger than kPictureSize comes out no larger than needed to show it there.
QImage pictureFromJPEG(const QByteArray &jpeg);

// The largest point size a received message is shown at: the largest the compose window's font panel
// lists. A larger one shows a few letters a screen, or none, and a long text in it keeps the interface
// busy for minutes while it is laid out.
inline constexpr int kMaxFontSize = 72;
// The font a received message names: the family with the bold and italic traits, normal weight, the
// point size up to kMaxFontSize; the small system font when the family or the size is missing or no such
// font exists.
QFont messageFont(const QString &family, int pointSize, bool bold, bool italic);
QFont smallSystemFont();

} // namespace quickmessage
