#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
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
} // namespace aspvalues
