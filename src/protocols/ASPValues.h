#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringView>
#include <QVariantMap>
#include <initializer_list>
#include <optional>

// How values travel to and from the web service.
namespace aspvalues {
// SHA-1 of the password's UTF-8 bytes as 40 lower-case hexadecimal digits. The only form in which
// a password goes to the service.
QString passwordDigest(const QString &password);

// Multi-line texts go out with CR LF between lines; a CR LF already there stays one line end.
QString crlfText(const QString &text);
// ... and come back with LF only.
QString lfText(const QString &text);

// "%m/%d/%Y %H:%M" in the date's own time zone (03/07/2008 14:05).
QString dateText(const QDateTime &date);
// A reply date ("%m/%d/%Y %H:%M", in GMT) as a UTC date; nullopt when the text is not one.
std::optional<QDateTime> replyDate(const QString &text);

// GSM clips travel as 331-byte records, a 0 byte and one 330-byte block; a partial block or
// record at the end is dropped.
inline constexpr qsizetype kGSMBlockBytes = 330;
inline constexpr qsizetype kGSMRecordBytes = 331;
QByteArray gsmRecordsFromClip(const QByteArray &clip);
QByteArray clipFromGSMRecords(const QByteArray &records);

// The number a numbered field carries after its name, as the service writes it: plain decimal digits, at
// most ten, with no leading zero ("0" itself is a number); nullopt for anything else.
std::optional<qint64> fieldNumber(QByteArrayView digits);
std::optional<qint64> fieldNumber(QStringView digits);

// The indices, ascending, of the numbered entries a reply holds: each from 1 to the count for which
// at least one of the fields (a name followed by the decimal index, as in "lngPalUserID3") is
// present. The count is only the service's word: it bounds the indices, never the work, which
// follows the fields that arrived.
QList<int> entryIndices(const QVariantMap &reply, qint64 count,
                        std::initializer_list<QLatin1StringView> fields);
} // namespace aspvalues
