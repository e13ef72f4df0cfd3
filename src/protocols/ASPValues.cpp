/*
 * Converts values between the program's Qt types and the forms the web service sends and receives:
 * a SHA-1 hex digest of a password, LF and CR LF line ends, month/day/year date text, GSM clips
 * wrapped in fixed-size records, and the numbers after numbered reply fields. The functions keep
 * no state. Only entryIndices calls another of them, using fieldNumber to read the digits after
 * each field name. Both fieldNumber overloads share one template, so byte and UTF-16 digits obey
 * the same rules.
 */
#include "protocols/ASPValues.h"

#include <QRegularExpression>
#include <algorithm>
#include <limits>
#include <openssl/evp.h>

namespace aspvalues {
QString passwordDigest(const QString &password) {
    const QByteArray bytes = password.toUtf8();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest yields an empty string rather than a partial one.
    if (EVP_Digest(bytes.constData(), size_t(bytes.size()), digest, &length, EVP_sha1(), nullptr) != 1)
        return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}

// One pass over the text: QString::replace moves the rest of the text for every batch of line ends it
// finds, which grows with the square of the text's length.
QString crlfText(const QString &text) {
    QString result;
    // At most one CR is added per LF, so this capacity is never exceeded.
    result.reserve(text.size() + text.count(QLatin1Char('\n')));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // For "a\r\nb" the CR is skipped and added back before the LF, giving "a\r\nb" again; a
        // lone "a\nb" also becomes "a\r\nb".
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') continue; // its LF brings it back
        if (c == u'\n') result.append(u'\r');
        result.append(c);
    }
    return result;
}

// The runs between line ends are copied whole: a long text costs one pass.
QString lfText(const QString &text) {
    const QStringView whole(text);
    qsizetype crlf = whole.indexOf(u"\r\n");
    if (crlf < 0) return text;
    QString result;
    result.reserve(text.size());
    qsizetype from = 0;
    // For "a\r\nb", the first pass appends "a" and moves from to the LF; the tail "\nb" then
    // finishes "a\nb".
    for (; crlf >= 0; crlf = whole.indexOf(u"\r\n", from)) {
        result.append(whole.sliced(from, crlf - from));
        from = crlf + 1; // the line feed stays
    }
    result.append(whole.sliced(from));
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
    // The text orders month, day, year, and QDate takes year, month, day; a month of 13 fails
    // isValid below.
    const QDate day(match.captured(3).toInt(), match.captured(1).toInt(), match.captured(2).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt());
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    return QDateTime(day, time, Qt::UTC);
}

QByteArray gsmRecordsFromClip(const QByteArray &clip) {
    QByteArray records;
    // Integer division drops a trailing partial block: 700 bytes make 2 blocks, and 40 bytes are
    // left out.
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

namespace {
int digitOf(char c) {
    return c >= '0' && c <= '9' ? c - '0' : -1;
}
int digitOf(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - '0' : -1;
}

template <typename Digits> std::optional<qint64> numberOf(Digits digits) {
    // Ten digits keep the value below 10^10, so the loop cannot overflow qint64; "07" is refused
    // but "0" passes.
    if (digits.isEmpty() || digits.size() > 10 || (digitOf(digits.front()) == 0 && digits.size() > 1))
        return std::nullopt;
    qint64 number = 0;
    for (const auto c : digits) {
        const int digit = digitOf(c);
        if (digit < 0) return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}
} // namespace

std::optional<qint64> fieldNumber(QByteArrayView digits) {
    return numberOf(digits);
}

std::optional<qint64> fieldNumber(QStringView digits) {
    return numberOf(digits);
}

QList<int> entryIndices(const QVariantMap &reply, qint64 count,
                        std::initializer_list<QLatin1StringView> fields) {
    QList<int> indices;
    for (const QLatin1StringView field : fields) {
        // The keys that begin with the field name sit together in the sorted reply.
        for (auto it = reply.lowerBound(QString(field)); it != reply.end() && it.key().startsWith(field);
             ++it) {
            // The entries are numbered from 1.
            const auto index = fieldNumber(QStringView(it.key()).mid(field.size()));
            // For field "lngPalUserID", the key "lngPalUserID12" gives 12; suffixes such as "x" or
            // "0" add nothing.
            if (index && *index >= 1 && *index <= count) indices.append(int(*index));
        }
    }
    std::sort(indices.begin(), indices.end());
    // One index may come from several fields; sorting first lets unique drop the repeats.
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}
} // namespace aspvalues
