/*
 * Turns quick-message and video-mail records into the web service's named request fields, and a
 * "retrieveQM" reply back into a record. Both senders share addTextStyleFields for font and
 * colours, which travel as BGR-packed 32-bit integers; recordColor unpacks them on the way in.
 * receivedQuickMessage copies the kCopied fields with the reply's own types and passes subject,
 * text and sender name through the outside-text clean-up. receivedMessageUuid and carriesMessage
 * read the same reply fields to tell whether a reply holds a message and to name it stably across
 * fetches.
 */
#include "protocols/QuickMessageFields.h"

#include "foundation/Color.h"
#include "foundation/ColorConversions.h"
#include "foundation/UUID.h"
#include "messages/QuickMessage.h"
#include "platform/DisplayNames.h"
#include "platform/OutsideTexts.h"
#include "protocols/ASPValues.h"

#include <QColor>
#include <QFont>
#include <utility>

namespace qmfields {

namespace {
const QString kSubject = QStringLiteral("strSubject");
const QString kBody = QStringLiteral("strBody");
const QString kFontName = QStringLiteral("strFontName");
const QString kFontSize = QStringLiteral("intFontSize");
const QString kForeColor = QStringLiteral("lngForeColor");
const QString kBackColor = QStringLiteral("lngBackColor");
const QString kBold = QStringLiteral("blnBold");
const QString kItalic = QStringLiteral("blnItalic");
const QString kIsAwayMessage = QStringLiteral("blnIsAwayMessage");
const QString kType = QStringLiteral("intQMType");

// The packed value is sent signed; recordColor reads the received int back as unsigned before
// unpacking, so the bits survive the round trip.
qint32 wireColor(const QVariant &color) {
    return qint32(colorconversions::bgr32bitIntValue(Color::fromQColor(color.value<QColor>())));
}

QColor recordColor(const QVariant &wire) {
    return colorconversions::colorFrom32bitIntegerBGR(quint32(wire.toInt())).toQColor();
}

// Used only for a quick message's subject and text; video mail sends its subject and text with any
// ';' kept.
QString semicolonsAsColons(QString text) {
    return text.replace(QLatin1Char(';'), QLatin1Char(':'));
}

// Font and colours, the same for both scripts.
void addTextStyleFields(QVariantMap &request, const QVariantMap &record) {
    // A record without a font gives a default QFont, whose family and size are then sent.
    const QFont font = record.value(qmkeys::font).value<QFont>();
    request.insert(kFontName, font.family());
    request.insert(kFontSize, qint32(font.pointSizeF())); // the fraction is dropped
    request.insert(kForeColor, wireColor(record.value(qmkeys::textColor)));
    request.insert(kBackColor, wireColor(record.value(qmkeys::backgroundColor)));
    request.insert(kBold, font.bold());
    request.insert(kItalic, font.italic());
}

// Received fields copied as the reply typed them.
const std::pair<const QString &, const char *> kCopied[] = {
    {qmkeys::isAwayMessage, "blnIsAwayMessage"},
    {qmkeys::messageType, "intQMType"},
    {qmkeys::version, "intFromUserVersion"},
    {qmkeys::userID, "lngFromUserID"},
    {qmkeys::negativeDailyRating, "lngFromUserDailyNegRtg"},
    {qmkeys::positiveDailyRating, "lngFromUserDailyPosRtg"},
    {qmkeys::overallRating, "lngFromUserOverallRtg"},
};
const QString kFromName = QStringLiteral("strFromUserDisplayName");

// No member's program sends a longer subject or text than these; what enters is made fit to show: the
// subject on one line (its field, the inbox list and the desktop notice), the text in the message view,
// which scrolls.
static_assert(orvoutils::kMaxSubjectLength == quickmessage::kMaxSubjectLength);
static_assert(orvoutils::kMaxMessageTextLength == quickmessage::kMaxBodyLength);

QString receivedBody(const QString &wire) {
    return outsidetexts::fromOutside(aspvalues::lfText(wire), orvoutils::OutsideText::MessageText,
                                     QStringLiteral("[ASP]"));
}

QString receivedSubject(const QString &wire) {
    return outsidetexts::fromOutside(wire, orvoutils::OutsideText::Subject, QStringLiteral("[ASP]"));
}
} // namespace

void addQuickMessageFields(QVariantMap &request, const QVariantMap &message) {
    request.insert(kType, quickmessage::intValue(message, qmkeys::messageType));
    request.insert(QStringLiteral("intVersion"), quickmessage::kSentVersion);
    request.insert(QStringLiteral("lngToUserID"), quickmessage::intValue(message, qmkeys::userID));
    request.insert(kSubject, semicolonsAsColons(message.value(qmkeys::subject).toString()));
    // Semicolons are replaced before aspvalues::crlfText runs; a received text goes through its
    // counterpart aspvalues::lfText in receivedBody.
    request.insert(kBody, aspvalues::crlfText(semicolonsAsColons(message.value(qmkeys::body).toString())));
    addTextStyleFields(request, message);
    request.insert(kIsAwayMessage, quickmessage::boolValue(message, qmkeys::isAwayMessage));
    request.insert(uuid, message.value(qmkeys::uuid).toString());
    // The clip goes as the service's records; when the conversion yields no bytes the audio field
    // is left out rather than sent empty.
    const QByteArray records = aspvalues::gsmRecordsFromClip(message.value(qmkeys::gsmAudio).toByteArray());
    if (!records.isEmpty()) request.insert(audio, records);
    const QByteArray jpeg = message.value(qmkeys::jpegImage).toByteArray();
    if (!jpeg.isEmpty()) request.insert(image, jpeg);
}

// Unlike a quick message: no type, version or away flag, and no audio; the picture goes under
// vmailImage, not image.
void addVideoMailFields(QVariantMap &request, const QVariantMap &mail) {
    request.insert(QStringLiteral("strToEmail"), mail.value(QStringLiteral("emailAddress")).toString());
    request.insert(kSubject, mail.value(qmkeys::subject).toString());
    request.insert(kBody, aspvalues::crlfText(mail.value(qmkeys::body).toString()));
    addTextStyleFields(request, mail);
    request.insert(QStringLiteral("blnCCSelf"), mail.value(QStringLiteral("ccSelf")).toBool());
    request.insert(uuid, mail.value(qmkeys::uuid).toString());
    const QByteArray jpeg = mail.value(qmkeys::jpegImage).toByteArray();
    if (!jpeg.isEmpty()) request.insert(vmailImage, jpeg);
}

QVariantMap receivedQuickMessage(const QVariantMap &reply, const QDateTime &receivedDate) {
    QVariantMap message;
    // Each field the reply has goes in under the record's key with its variant unchanged, so its
    // type is whatever the reply parser gave; a missing field leaves the key out.
    for (const auto &[key, field] : kCopied) {
        const QString name = QLatin1String(field);
        if (reply.contains(name)) message.insert(key, reply.value(name));
    }
    if (reply.contains(kSubject))
        message.insert(qmkeys::subject, receivedSubject(reply.value(kSubject).toString()));
    if (reply.contains(kBody)) message.insert(qmkeys::body, receivedBody(reply.value(kBody).toString()));
    if (reply.contains(kFromName))
        message.insert(qmkeys::name,
                       displaynames::fromOutside(reply.value(kFromName).toString(), QStringLiteral("[ASP]")));
    if (reply.contains(kBackColor))
        message.insert(qmkeys::backgroundColor, recordColor(reply.value(kBackColor)));
    if (reply.contains(kForeColor)) message.insert(qmkeys::textColor, recordColor(reply.value(kForeColor)));
    message.insert(qmkeys::receivedDate, receivedDate);
    // A part without a whole picture or block would only mark the message as having one.
    const QByteArray jpeg = reply.value(image).toByteArray();
    if (!jpeg.isEmpty()) message.insert(qmkeys::jpegImage, jpeg);
    // clipFromGSMRecords turns the service's records back into a clip; the key is set only when
    // that gives bytes.
    const QByteArray clip = aspvalues::clipFromGSMRecords(reply.value(audio).toByteArray());
    if (!clip.isEmpty()) message.insert(qmkeys::gsmAudio, clip);
    // Missing fields give 0 for the size, an empty family and false flags, so a record always gets
    // a font.
    const int size = reply.contains(kFontSize) ? reply.value(kFontSize).toInt() : 0;
    message.insert(qmkeys::font, QVariant::fromValue(quickmessage::messageFont(
                                     reply.value(kFontName).toString(), size, reply.value(kBold).toBool(),
                                     reply.value(kItalic).toBool())));
    return message;
}

// Each field adds a space, its name, its byte length, a space and its bytes. For service ID 7 and
// subject "hi" the name starts "quick message 7" and holds " strSubject 2 hi". A missing field
// adds " binImage 0 ". The length keeps one field's bytes from passing for the next. Byte arrays
// go raw and other values as UTF-8 text.
QString receivedMessageUuid(qint64 serviceID, const QVariantMap &reply) {
    // What the sender wrote, not what the service adds and may change between fetches (the sender's
    // ratings of the day, for one).
    QByteArray name = "quick message " + QByteArray::number(serviceID);
    for (const QString &field :
         {QStringLiteral("lngFromUserID"), kType, kIsAwayMessage, kSubject, kBody, image, audio}) {
        const QVariant value = reply.value(field);
        const QByteArray bytes =
            value.typeId() == QMetaType::QByteArray ? value.toByteArray() : value.toString().toUtf8();
        name += ' ' + field.toUtf8() + ' ' + QByteArray::number(bytes.size()) + ' ' + bytes;
    }
    return uuid::nameBased(name);
}

// Only the key's presence counts, even with an empty value; an away flag alone carries no message.
bool carriesMessage(const QVariantMap &reply) {
    for (const QString &field : {QStringLiteral("lngFromUserID"), kType, kSubject, kBody, image, audio})
        if (reply.contains(field)) return true;
    return false;
}

} // namespace qmfields
