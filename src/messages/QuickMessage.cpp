/*
 * Helpers for quick messages. They cut subjects and bodies to their limits, read typed values from
 * record maps, and build send-status maps. They also encode and decode message pictures as JPEG
 * with a colour-channel flip, and choose the fonts for message text.
 */
#include "messages/QuickMessage.h"

#include "foundation/OrvoUtils.h"
#include "platform/ImageConversions.h"
#include "platform/PictureReader.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QImageWriter>
#include <algorithm>

namespace quickmessage {

namespace {
// Turns a subject into a single line by replacing newlines and tabs with spaces; other line breaks
// are left as they are.
QString oneLine(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return text;
}
} // namespace

// Composed text is cut to a UTF-8 length and away text by truncateToLength. Either way, line
// breaks are replaced after cutting.
QString composedSubject(const QString &text) {
    return oneLine(orvoutils::truncateToUTF8Length(text, kMaxSubjectLength));
}

QString composedBody(const QString &text) {
    return orvoutils::truncateToUTF8Length(text, kMaxBodyLength);
}

QString awaySubject(const QString &text) {
    return oneLine(orvoutils::truncateToLength(text, kMaxSubjectLength));
}

QString awayBody(const QString &text) {
    return orvoutils::truncateToLength(text, kMaxBodyLength);
}

// A missing key yields an invalid QVariant, which reads as false here and as 0 in intValue.
bool boolValue(const QVariantMap &record, const QString &key) {
    return record.value(key).toBool();
}

int intValue(const QVariantMap &record, const QString &key) {
    return record.value(key).toInt();
}

QVariantMap sendStatus(const QString &uuid, int returnCode, const QString &reason) {
    QVariantMap status{{qmstatuskeys::uuid, uuid}, {qmstatuskeys::returnCode, returnCode}};
    // A null reason is left out, while an empty but non-null reason is still stored.
    if (!reason.isNull()) status.insert(qmstatuskeys::reason, reason);
    return status;
}

namespace {
// The JPEG compression factor of message pictures, 0.5, on the writer's scale of 0 to 100.
constexpr int kJPEGQuality = 50;
} // namespace

QByteArray jpegImage(const QImage &picture) {
    // Converts to RGB888 and flips the colour channels before encoding, matching what
    // pictureFromJPEG undoes.
    const QImage flipped =
        imageconversions::flippedColorspace(picture.convertToFormat(QImage::Format_RGB888));
    // A picture that could not be converted yields an empty byte array.
    if (flipped.isNull()) return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(kJPEGQuality);
    // A failed write also yields an empty array, not partial bytes.
    return writer.write(flipped) ? bytes : QByteArray();
}

QImage pictureFromJPEG(const QByteArray &jpeg) {
    // A picture larger than it is shown is shrunk while decoding; one claiming an outsize picture is
    // refused before anything is set aside for it.
    const QImage decoded = PictureReader::decode(jpeg, PictureReader::still(kPictureSize, true));
    if (decoded.isNull()) return {};
    // Decoded pictures get the same RGB888 conversion and channel flip as jpegImage, so the two
    // functions round-trip.
    return imageconversions::flippedColorspace(decoded.convertToFormat(QImage::Format_RGB888));
}

// The interface's small size: 11 to 13 of the regular system font's.
QFont smallSystemFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // pointSizeF is not positive when the font is sized in pixels; 10 is used then, giving about
    // 8.46 points.
    const qreal size = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
    font.setPointSizeF(size * 11.0 / 13.0);
    return font;
}

QFont messageFont(const QString &family, int pointSize, bool bold, bool italic) {
    // An empty family, a non-positive size or an uninstalled family falls back to the small system
    // font.
    if (family.isEmpty() || pointSize <= 0 || !QFontDatabase::hasFamily(family)) return smallSystemFont();
    // The size is capped at kMaxFontSize; boldness is set separately afterwards.
    QFont font(family, std::min(pointSize, kMaxFontSize), QFont::Normal, italic);
    font.setBold(bold);
    return font;
}

} // namespace quickmessage
