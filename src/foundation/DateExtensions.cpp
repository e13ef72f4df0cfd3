/*
 * Writes dates through a small calendar-format language. Qt locale patterns are rewritten into %
 * directives, and the short date, time and long date formats are gathered with their locale.
 * formatCalendarDate then expands the directives for one instant in local time. The padded
 * variants rewrite the unpadded month, day and hour directives before expanding, and withAmPm adds
 * the designator to 12-hour times. The time-zone record walks a year in fixed steps, noting where
 * daylight saving starts and ends and the UTC offsets on each side.
 */
#include "foundation/DateExtensions.h"

#include <cstdlib>
#include <optional>

namespace dateextensions {
namespace {

QString padded(int value, int width) {
    // Example: padded(7, 2) gives "07"; a value wider than the width is kept whole.
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

// Hours on a 12-hour dial: 12, 1, ..., 11.
int twelveHour(int hour) {
    // Example: hour 0 gives 12, 13 gives 1, and 12 stays 12.
    return hour % 12 == 0 ? 12 : hour % 12;
}

// One directive ('1' is the no-leading-zero modifier); nullopt for a letter we do not know.
std::optional<QString> directive(QChar letter, bool unpadded, const QDateTime &dt, const QLocale &locale) {
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Only the directives that use num honour the '1' modifier; %e, %F, %y and %Y ignore it.
    auto num = [unpadded](int value, int width) {
        return unpadded ? QString::number(value) : padded(value, width);
    };
    switch (letter.unicode()) {
    case '%':
        return QStringLiteral("%");
    case 'a':
        return locale.dayName(d.dayOfWeek(), QLocale::ShortFormat);
    case 'A':
        return locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
    case 'b':
        return locale.monthName(d.month(), QLocale::ShortFormat);
    case 'B':
        return locale.monthName(d.month(), QLocale::LongFormat);
    case 'd':
        return num(d.day(), 2);
    case 'e':
        return QString::number(d.day());
    case 'F':
        return padded(t.msec(), 3);
    case 'H':
        return num(t.hour(), 2);
    case 'I':
        return num(twelveHour(t.hour()), 2);
    case 'j':
        return num(d.dayOfYear(), 3);
    case 'm':
        return num(d.month(), 2);
    case 'M':
        return num(t.minute(), 2);
    case 'p':
        return t.hour() < 12 ? locale.amText() : locale.pmText();
    case 'S':
        return num(t.second(), 2);
    case 'w':
        // Qt numbers Monday 1 through Sunday 7, so the modulo turns Sunday into 0.
        return QString::number(d.dayOfWeek() % 7);
    case 'y':
        // Example: the year 2005 gives "05".
        return padded(d.year() % 100, 2);
    case 'Y':
        return QString::number(d.year());
    case 'Z':
        return dt.timeZoneAbbreviation();
    case 'z': {
        // Example: an offset of -19800 s is -330 minutes, written "-0530".
        const int offset = dt.offsetFromUtc() / 60;
        return QString(offset < 0 ? QLatin1Char('-') : QLatin1Char('+')) + padded(std::abs(offset) / 60, 2) +
               padded(std::abs(offset) % 60, 2);
    }
    default:
        return std::nullopt;
    }
}

// The time part names an hour of a 12-hour dial: make sure the designator follows.
QString withAmPm(const QString &format) {
    if (format.contains(QLatin1Char('I')) && !format.contains(QLatin1String("%p")))
        return format + QLatin1String(" %p");
    return format;
}

// Leading zeros only in the exact month-day and day-month orders.
QString paddedDate(QString format) {
    // Example: "%1m/%e/%y" becomes "%m/%d/%y", so 3 July 2005 reads 07/03/05 instead of 7/3/05.
    format.replace(QLatin1String("%1m/%e/%y"), QLatin1String("%m/%d/%y"));
    format.replace(QLatin1String("%e/%1m/%y"), QLatin1String("%d/%m/%y"));
    return format;
}

QString paddedTime(QString format) {
    // calendarFormatFromPattern always writes minutes and seconds padded, so only the hour needs
    // the rewrite, and only when it is followed by ":%M:%S".
    return format.replace(QLatin1String("%1I:%M:%S"), QLatin1String("%I:%M:%S"));
}

int countRun(const QString &pattern, qsizetype i) {
    // The length of the run of identical characters starting at i; it is at least 1 whenever i is
    // in range.
    qsizetype j = i;
    while (j < pattern.size() && pattern.at(j) == pattern.at(i))
        ++j;
    return int(j - i);
}

// Whether a Qt pattern shows the AM/PM designator outside its quoted literals.
bool hasDesignator(const QString &pattern) {
    // Each quote toggles the state, so a doubled quote toggles twice and leaves it unchanged.
    bool quoted = false;
    for (const QChar c : pattern) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        else if (!quoted && (c == QLatin1Char('a') || c == QLatin1Char('A')))
            return true;
    }
    return false;
}

} // namespace

QString formatCalendarDate(const QDateTime &date, const QString &format, const QLocale &locale) {
    // Converting first makes the directives show the local wall clock, whatever zone the date
    // carries.
    const QDateTime dt = date.toLocalTime();
    QString out;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A % that is the last character is copied as it is.
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out.append(c);
            continue;
        }
        qsizetype k = i + 1;
        // The 1 counts as a modifier only when a letter follows it. A trailing "%1" therefore
        // reaches directive('1'), which is unknown, and is copied as text.
        const bool unpadded = format.at(k) == QLatin1Char('1') && k + 1 < format.size();
        if (unpadded) ++k;
        if (const auto text = directive(format.at(k), unpadded, dt, locale)) {
            out.append(*text);
            // Skips past the modifier and the letter. For an unknown letter only the % is copied
            // here, and the letter follows as plain text on the next pass.
            i = k;
        } else {
            out.append(c);
        }
    }
    return out;
}

QString calendarFormatFromPattern(const QString &pattern) {
    // This is decided once for the whole pattern: every h becomes 12-hour when a designator
    // appears anywhere outside quotes.
    const bool twelveHours = hasDesignator(pattern);
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('\'')) {
            // Quoted literal; '' is a quote.
            qsizetype j = i + 1;
            // A quote that is doubled at the very start of a literal stands for one literal quote.
            if (j < pattern.size() && pattern.at(j) == QLatin1Char('\'')) {
                out.append(QLatin1Char('\''));
                i = j + 1;
                continue;
            }
            for (; j < pattern.size(); ++j) {
                if (pattern.at(j) == QLatin1Char('\'')) {
                    if (j + 1 < pattern.size() && pattern.at(j + 1) == QLatin1Char('\'')) {
                        out.append(QLatin1Char('\''));
                        ++j;
                        continue;
                    }
                    break;
                }
                // A % inside quotes is doubled, so formatCalendarDate prints it as a single %.
                out.append(pattern.at(j) == QLatin1Char('%') ? QStringLiteral("%%") : QString(pattern.at(j)));
            }
            // An unclosed quote runs to the end; i then passes the size and the loop ends.
            i = j + 1;
            continue;
        }
        const int run = countRun(pattern, i);
        QString piece;
        switch (c.unicode()) {
        case 'd':
            // Example: "d" gives %e, "dd" gives %d, "ddd" gives %a, and four or more give %A.
            piece = run == 1 ? "%e" : run == 2 ? "%d" : run == 3 ? "%a" : "%A";
            break;
        case 'M':
            // A single M becomes %1m, the unpadded month that paddedDate looks for.
            piece = run == 1 ? "%1m" : run == 2 ? "%m" : run == 3 ? "%b" : "%B";
            break;
        case 'y':
            // Example: "y" and "yy" give %y, and "yyyy" gives %Y.
            piece = run <= 2 ? "%y" : "%Y";
            break;
        case 'h':
            // Example: "h:mm AP" gives "%1I:%M %p"; without a designator, h stays a 24-hour %1H.
            piece = twelveHours ? (run == 1 ? "%1I" : "%I") : (run == 1 ? "%1H" : "%H");
            break;
        case 'H':
            piece = run == 1 ? "%1H" : "%H";
            break;
        case 'm':
            // The run length is dropped here: m and mm both give the padded %M, just as s and ss
            // give %S.
            piece = "%M";
            break;
        case 's':
            piece = "%S";
            break;
        case 'z':
            piece = "%F";
            break;
        case 't':
            piece = "%Z";
            break;
        case 'A':
        case 'a':
            // "AP"/"ap" or a lone "A"/"a": the designator.
            piece = "%p";
            // A P of either case after the letter is taken too, so "aP" gives one %p. A run such
            // as "AA" gives one %p per letter.
            if (i + 1 < pattern.size() &&
                (pattern.at(i + 1) == QLatin1Char('P') || pattern.at(i + 1) == QLatin1Char('p'))) {
                i += 2;
                out.append(piece);
                continue;
            }
            i += 1;
            out.append(piece);
            continue;
        case '%':
            // Each literal % is doubled so that it prints as itself.
            piece = QString(run * 2, QLatin1Char('%'));
            break;
        default:
            // Any other character, separators and unknown letters included, is copied as it
            // stands.
            piece = QString(run, c);
            break;
        }
        out.append(piece);
        i += run;
    }
    return out;
}

CalendarFormats memberFormats() {
    // A default-constructed locale follows whatever QLocale::setDefault last set.
    const QLocale locale;
    // Long time formats end with the zone name, which the member's time format does not show.
    QString time = calendarFormatFromPattern(locale.timeFormat(QLocale::LongFormat));
    // Example: "h:mm:ss AP t" becomes "%1I:%M:%S %p %Z", which after removal and trimming is
    // "%1I:%M:%S %p".
    time.remove(QLatin1String("%Z"));
    time = time.trimmed();
    return CalendarFormats{calendarFormatFromPattern(locale.dateFormat(QLocale::ShortFormat)), time,
                           calendarFormatFromPattern(locale.dateFormat(QLocale::LongFormat)), locale};
}

QString shortDateTimeString(const QDateTime &date) {
    return shortDateTimeString(date, memberFormats());
}

QString shortDateTimeString(const QDateTime &date, const CalendarFormats &formats) {
    return formatCalendarDate(date, formats.shortDate + QLatin1Char(' ') + withAmPm(formats.time),
                              formats.locale);
}

QString shortDateTimeStringWithPadding(const QDateTime &date) {
    return shortDateTimeStringWithPadding(date, memberFormats());
}

QString shortDateTimeStringWithPadding(const QDateTime &date, const CalendarFormats &formats) {
    // Example: with an English locale, "%1m/%e/%y" and "%1I:%M:%S %p", 3 July 2005 at 9:05:07 in
    // the evening gives "07/03/05 09:05:07 PM", where shortDateTimeString gives "7/3/05 9:05:07
    // PM".
    return formatCalendarDate(
        date, paddedDate(formats.shortDate) + QLatin1Char(' ') + paddedTime(withAmPm(formats.time)),
        formats.locale);
}

QString shortDateString(const QDateTime &date) {
    return shortDateString(date, memberFormats());
}

QString shortDateString(const QDateTime &date, const CalendarFormats &formats) {
    return formatCalendarDate(date, formats.shortDate, formats.locale);
}

QString shortDateStringWithPadding(const QDateTime &date) {
    return shortDateStringWithPadding(date, memberFormats());
}

QString shortDateStringWithPadding(const QDateTime &date, const CalendarFormats &formats) {
    return formatCalendarDate(date, paddedDate(formats.shortDate), formats.locale);
}

QString shortTimeString(const QDateTime &date) {
    return shortTimeString(date, memberFormats());
}

QString shortTimeString(const QDateTime &date, const CalendarFormats &formats) {
    return formatCalendarDate(date, withAmPm(formats.time), formats.locale);
}

QString shortTimeStringWithPadding(const QDateTime &date) {
    return shortTimeStringWithPadding(date, memberFormats());
}

QString shortTimeStringWithPadding(const QDateTime &date, const CalendarFormats &formats) {
    return formatCalendarDate(date, paddedTime(withAmPm(formats.time)), formats.locale);
}

QString dateStringWithoutDay(const QDateTime &date) {
    return dateStringWithoutDay(date, memberFormats());
}

QString dateStringWithoutDay(const QDateTime &date, const CalendarFormats &formats) {
    QString format = formats.longDate;
    // Example: "%A, %B %e, %Y" becomes "%B %e, %Y". A format without the leading weekday is used
    // unchanged.
    if (format.startsWith(QLatin1String("%A, "))) format.remove(QLatin1String("%A, "));
    return formatCalendarDate(date, format, formats.locale);
}

QVariantMap getWindowsTimeZoneInfo() {
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // The year is read in the zone itself, so near New Year it follows that zone's calendar.
    return getWindowsTimeZoneInfo(zone, QDateTime::currentDateTime().toTimeZone(zone).date().year());
}

QVariantMap getWindowsTimeZoneInfo(const QTimeZone &zone, int year) {
    constexpr qint64 step = 600;
    constexpr qint64 walk = 31'536'000; // 365 days: in a leap year 31 December is not examined
    QVariantMap record;
    // Local midnight on 1 January is where the walk starts.
    const qint64 start = QDateTime(QDate(year, 1, 1), QTime(0, 0), zone).toSecsSinceEpoch();
    // The state at the start serves as the baseline, so only changes within the year are recorded;
    // a zone without changes gives an empty record.
    bool wasDaylight = zone.isDaylightTime(QDateTime::fromSecsSinceEpoch(start, Qt::UTC));
    int standardOffset = 0;
    int daylightOffset = 0;
    // Each change overwrites the entries of its kind, so when a year holds several changes of one
    // kind, the last one is what remains.
    for (qint64 offset = 0; offset < walk; offset += step) {
        const QDateTime instant = QDateTime::fromSecsSinceEpoch(start + offset, Qt::UTC);
        const bool daylight = zone.isDaylightTime(instant);
        if (daylight == wasDaylight) continue;
        wasDaylight = daylight;
        // The first step at which the new state holds: up to 600 s after the real change.
        const QString name = zone.abbreviation(instant);
        const QDateTime local = instant.toTimeZone(zone);
        if (daylight) {
            record.insert(kDaylightName, name);
            record.insert(kDaylightDate, local);
            daylightOffset = zone.offsetFromUtc(instant);
        } else {
            record.insert(kStandardName, name);
            record.insert(kStandardDate, local);
            standardOffset = zone.offsetFromUtc(instant);
        }
    }
    // The biases are written only when some change set a non-zero offset. A bias is the minutes to
    // add to local time to reach UTC, so an offset of +3600 s gives -60.
    if (standardOffset != 0 || daylightOffset != 0) {
        record.insert(kStandardBias, standardOffset / -60);
        record.insert(kDaylightBias, daylightOffset / -60);
    }
    return record;
}

} // namespace dateextensions
