#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QVariantMap>

// Date texts in the member's own formats, and the time-zone record sent with the login request.
namespace dateextensions {

// The member's formats in calendar-format notation ("%1m/%e/%y", "%1I:%M:%S %p", "%A, %B %e, %Y")
// with the locale that names months, weekdays and the AM/PM designators.
struct CalendarFormats {
    QString shortDate;
    QString time;
    QString longDate;
    QLocale locale;
};

// Taken from the default locale (the user's unless a test set another).
CalendarFormats memberFormats();
// A Qt date/time pattern ("M/d/yy", "h:mm:ss AP") in calendar-format notation.
QString calendarFormatFromPattern(const QString &pattern);
// The date in the default time zone written with a calendar format.
QString formatCalendarDate(const QDateTime &date, const QString &format, const QLocale &locale);

QString shortDateTimeString(const QDateTime &date);
QString shortDateTimeString(const QDateTime &date, const CalendarFormats &formats);
QString shortDateTimeStringWithPadding(const QDateTime &date);
QString shortDateTimeStringWithPadding(const QDateTime &date, const CalendarFormats &formats);
QString shortDateString(const QDateTime &date);
QString shortDateString(const QDateTime &date, const CalendarFormats &formats);
QString shortDateStringWithPadding(const QDateTime &date);
QString shortDateStringWithPadding(const QDateTime &date, const CalendarFormats &formats);
QString shortTimeString(const QDateTime &date);
QString shortTimeString(const QDateTime &date, const CalendarFormats &formats);
QString shortTimeStringWithPadding(const QDateTime &date);
QString shortTimeStringWithPadding(const QDateTime &date, const CalendarFormats &formats);
QString dateStringWithoutDay(const QDateTime &date);
QString dateStringWithoutDay(const QDateTime &date, const CalendarFormats &formats);

// Keys of the time-zone record.
inline const QString kStandardName = QStringLiteral("standardName");
inline const QString kStandardDate = QStringLiteral("standardDate");
inline const QString kStandardBias = QStringLiteral("standardBias");
inline const QString kDaylightName = QStringLiteral("daylightName");
inline const QString kDaylightDate = QStringLiteral("daylightDate");
inline const QString kDaylightBias = QStringLiteral("daylightBias");

// The system zone's daylight-saving changes in the current year, found in 600 s steps.
QVariantMap getWindowsTimeZoneInfo();
QVariantMap getWindowsTimeZoneInfo(const QTimeZone &zone, int year);

} // namespace dateextensions
