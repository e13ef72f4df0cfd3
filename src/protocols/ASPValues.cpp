#include "protocols/ASPValues.h"

#include <QRegularExpression>
#include <limits>
#include <openssl/evp.h>

namespace aspvalues {
QString passwordDigest(const QString &password) {
    const QByteArray bytes = password.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha1(), nullptr) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

QString crlfText(const QString &text) {
    QString result = lfText(text);
    result.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return result;
}

QString lfText(const QString &text) {
    QString result = text;
    result.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return result;
}

QString dateText(const QDateTime &date) {
    return date.toString(QStringLiteral("MM/dd/yyyy HH:mm"));
}

std::optional<QDateTime> replyDate(const QString &text) {
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{4}) (\\d{1,2}):(\\d{1,2})\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const QDate day(match.captured(3).toInt(), match.captured(1).toInt(), match.captured(2).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt());
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(day, time, Qt::UTC);
}

QByteArray gsmRecordsFromClip(const QByteArray &clip) {
    QByteArray records;
    const qsizetype blocks = clip.size() / kGSMBlockBytes;
    records.reserve(blocks * kGSMRecordBytes);
    for (qsizetype i = 0; i < blocks; ++i) {
        records.append('\0');
        records.append(clip.constData() + i * kGSMBlockBytes, kGSMBlockBytes);
    }
    return records;
}

QByteArray clipFromGSMRecords(const QByteArray &records) {
    QByteArray clip;
    const qsizetype count = records.size() / kGSMRecordBytes;
    clip.reserve(count * kGSMBlockBytes);
    for (qsizetype i = 0; i < count; ++i)
        clip.append(records.constData() + i * kGSMRecordBytes + 1, kGSMBlockBytes);
    return clip;
}
} // namespace aspvalues
