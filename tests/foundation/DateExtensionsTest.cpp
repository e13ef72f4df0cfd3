/*
 * Checks calendar-style date formatting, the conversion of locale date patterns into calendar
 * formats, and the per-year time zone record. That record holds standard and daylight names, dates
 * and biases. Most cases use a fixed US English locale so the results do not depend on the
 * machine. One test changes the default locale and restores it. The zone record is compared with
 * the changes reported by the system's zdump tool, and the test is skipped when zdump cannot be
 * found.
 */
#include "foundation/DateExtensions.h"
#include "support/EventWait.h"
#include "support/Sanitizers.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

using namespace dateextensions;

namespace {

const QLocale kUS(QLocale::English, QLocale::UnitedStates);
// 9:07:02 gives a one-digit hour beside zero-padded minutes and seconds. 21:30 gives a PM hour of
// 9, and 0:05 gives 12 in 12-hour form.
const QDateTime kMorning(QDate(2008, 3, 5), QTime(9, 7, 2));
const QDateTime kEvening(QDate(2008, 12, 25), QTime(21, 30, 0));
const QDateTime kMidnight(QDate(2008, 1, 9), QTime(0, 5, 0));

// The long date defaults to one that opens with a weekday, so dateStringWithoutDay has one to
// drop.
CalendarFormats formats(const char *shortDate, const char *time, const char *longDate = "%A, %B %e, %Y") {
    return CalendarFormats{QString::fromLatin1(shortDate), QString::fromLatin1(time),
                           QString::fromLatin1(longDate), kUS};
}

} // namespace

// Per these cases, %1 drops a leading zero. The padded variants restore it only in slash-separated
// dates and colon-separated times. A 12-hour time without %p still gets AM or PM appended, while
// %H keeps its zero.
TEST(DateStrings, AmPmAndLeadingZeroRules) {
    using Fn = QString (*)(const QDateTime &, const CalendarFormats &);
    const struct {
        Fn fn;
        const char *name;
        CalendarFormats formats;
        QDateTime date;
        const char *out;
    } cases[] = {
        {shortDateTimeString, "dateTime", formats("%1m/%e/%y", "%1I:%M:%S %p"), kMorning,
         "3/5/08 9:07:02 AM"},
        {shortDateTimeStringWithPadding, "dateTime+pad", formats("%1m/%e/%y", "%1I:%M:%S %p"), kMorning,
         "03/05/08 09:07:02 AM"},
        {shortDateTimeString, "designator appended", formats("%1m/%e/%y", "%1I:%M"), kMorning,
         "3/5/08 9:07 AM"},
        {shortDateTimeString, "24 hours", formats("%1m/%e/%y", "%H:%M"), kMorning, "3/5/08 09:07"},
        {shortDateTimeString, "evening", formats("%1m/%e/%y", "%1I:%M"), kEvening, "12/25/08 9:30 PM"},
        {shortTimeString, "midnight", formats("", "%1I:%M"), kMidnight, "12:05 AM"},
        {shortTimeStringWithPadding, "time+pad", formats("", "%1I:%M:%S"), kMorning, "09:07:02 AM"},
        {shortTimeStringWithPadding, "other order unpadded", formats("", "%1I.%M.%S"), kMorning,
         "9.07.02 AM"},
        {shortDateString, "date", formats("%e/%1m/%y", ""), kMorning, "5/3/08"},
        {shortDateStringWithPadding, "day-month+pad", formats("%e/%1m/%y", ""), kMorning, "05/03/08"},
        {shortDateStringWithPadding, "dotted unpadded", formats("%e.%1m.%y", ""), kMorning, "5.3.08"},
        {dateStringWithoutDay, "weekday dropped", formats("", ""), kMorning, "March 5, 2008"},
        {dateStringWithoutDay, "no leading weekday", formats("", "", "%e %B %Y (%A, %a)"), kMorning,
         "5 March 2008 (Wednesday, Wed)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.fn(c.date, c.formats), QString::fromLatin1(c.out));
    }
}

TEST(DateStrings, CalendarDirectives) {
    // Day of year: 31 days of January plus 29 of leap-year February plus 5 gives 065. %w counts
    // from Sunday, so Wednesday is 3. %% gives one percent sign, and the unknown %q is copied as
    // typed.
    const QDateTime date(QDate(2008, 3, 5), QTime(14, 7, 2, 45));
    EXPECT_EQ(
        formatCalendarDate(date, QStringLiteral("%Y-%m-%d %H:%M:%S.%F %j %w %b %B %%x %q %1d %1H"), kUS),
        QStringLiteral("2008-03-05 14:07:02.045 065 3 Mar March %x %q 5 14"));
    EXPECT_EQ(formatCalendarDate(date, QStringLiteral("trailing %"), kUS), QStringLiteral("trailing %"));
}

// Per these cases, h becomes the 12-hour %1I only when the pattern has an AP or ap designator, and
// the 24-hour %1H otherwise. t becomes %Z. Quoted text is copied, with '' standing for one quote,
// and a literal % is doubled.
TEST(DateStrings, LocalePatternsBecomeCalendarFormats) {
    const struct {
        const char *pattern;
        const char *format;
    } cases[] = {
        {"M/d/yy", "%1m/%e/%y"},
        {"h:mm:ss AP t", "%1I:%M:%S %p %Z"},
        {"h:mm ap", "%1I:%M %p"},
        {"HH:mm:ss", "%H:%M:%S"},
        {"h:mm", "%1H:%M"},
        {"dd.MM.yyyy", "%d.%m.%Y"},
        {"dddd, MMMM d, yyyy", "%A, %B %e, %Y"},
        {"ddd d MMM 'at' H", "%a %e %b at %1H"},
        {"'100%' d 'o''clock'", "100%% %e o'clock"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(calendarFormatFromPattern(QString::fromLatin1(c.pattern)), QString::fromLatin1(c.format));
    }
}

TEST(DateStrings, MemberFormatsFollowTheLocale) {
    // EXPECT rather than ASSERT keeps the test running until the restore at its end, so later
    // tests still see the original default locale.
    const QLocale previous;
    QLocale::setDefault(kUS);
    const CalendarFormats us = memberFormats();
    EXPECT_EQ(us.shortDate, QStringLiteral("%1m/%e/%y"));
    EXPECT_TRUE(us.time.startsWith(QStringLiteral("%1I:%M:%S"))) << us.time.toStdString();
    EXPECT_FALSE(us.time.contains(QStringLiteral("%Z")));
    EXPECT_EQ(dateStringWithoutDay(kMorning), QStringLiteral("March 5, 2008"));
    EXPECT_EQ(shortDateTimeStringWithPadding(kMorning), QStringLiteral("03/05/08 09:07:02 AM"));

    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(shortDateTimeString(kEvening), QStringLiteral("25.12.08 21:30:00"));
    QLocale::setDefault(previous);
}

namespace {

// One change of a zone between standard and daylight time. It holds the instant, the state
// entered, that state's abbreviation and its offset east of UTC in seconds.
struct Transition {
    QDateTime at; // UTC
    bool daylight;
    QString name;
    int offset;
};

// The zone's changes in the year as zdump lists them, or nullopt without zdump.
std::optional<QList<Transition>> zdumpTransitions(const QString &zone, int year) {
    const QString zdump = QStandardPaths::findExecutable(QStringLiteral("zdump"));
    if (zdump.isEmpty()) return std::nullopt;
    QProcess process;
    // -c year,year+1 limits zdump's listing to that one year.
    process.start(zdump, {QStringLiteral("-v"), QStringLiteral("-c"),
                          QStringLiteral("%1,%2").arg(year).arg(year + 1), zone});
    if (!process.waitForFinished(kEventWaitMs) || process.exitCode() != 0) return std::nullopt;
    // Matches zdump -v lines, capturing the UT timestamp, the zone abbreviation, isdst and gmtoff.
    static const QRegularExpression line(
        QStringLiteral(R"(\s(\w{3}\s+\w{3}\s+\d+\s+[\d:]+\s+\d+) UT = .*\s(\S+) isdst=(\d) gmtoff=(-?\d+))"));
    QList<Transition> transitions;
    std::optional<bool> previous;
    for (const QString &text :
         QString::fromLocal8Bit(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const auto m = line.match(text);
        if (!m.hasMatch()) continue;
        const bool daylight = m.captured(3) == QLatin1String("1");
        // zdump lists each change as a line just before it and a line at it. Keeping only a line
        // whose isdst differs from the line before keeps the one at the change. The first matched
        // line only seeds previous.
        if (previous && *previous != daylight) {
            // simplified() folds the extra space zdump puts before a one-digit day, so the
            // single-space pattern can parse it.
            QDateTime at = QLocale::c().toDateTime(m.captured(1).simplified(),
                                                   QStringLiteral("ddd MMM d HH:mm:ss yyyy"));
            at.setTimeZone(QTimeZone::utc());
            transitions.append({at, daylight, m.captured(2), m.captured(4).toInt()});
        }
        previous = daylight;
    }
    return transitions;
}

} // namespace

TEST(TimeZoneRecord, MatchesZdump) {
    const int thisYear = QDate::currentDate().year();
    const char *zones[] = {"America/New_York", "Australia/Sydney", "Europe/London", "Asia/Tokyo", "UTC"};
    // Each year walks the zone's whole year; the checked build, many times slower, walks one.
    const QList<int> years = sanitizers::active() ? QList<int>{2024} : QList<int>{2024, thisYear};
    for (const char *zoneId : zones) {
        for (const int year : years) {
            SCOPED_TRACE(std::string(zoneId) + " " + std::to_string(year));
            const QTimeZone zone(zoneId);
            ASSERT_TRUE(zone.isValid());
            const auto transitions = zdumpTransitions(QString::fromLatin1(zoneId), year);
            if (!transitions) GTEST_SKIP() << "zdump is not available";

            // Dates in the record are measured from local midnight on 1 January in the zone
            // itself.
            const qint64 start = QDateTime(QDate(year, 1, 1), QTime(0, 0), zone).toSecsSinceEpoch();
            QVariantMap expected;
            int standardOffset = 0, daylightOffset = 0;
            for (const Transition &t : *transitions) {
                const qint64 since = t.at.toSecsSinceEpoch() - start;
                // Only changes strictly within 365 days after that midnight are expected.
                if (since <= 0 || since >= 31'536'000) continue;
                // Example: a change 601 s after the start rounds up to 1200 s, while one at
                // exactly 600 s stays at 600 s.
                const qint64 step = (since + 599) / 600 * 600; // the first 600 s step in the new state
                const QDateTime seen = QDateTime::fromSecsSinceEpoch(start + step, QTimeZone::utc());
                // A later change of the same kind overwrites an earlier one, so the last change of
                // each kind in the year is expected.
                expected.insert(t.daylight ? kDaylightName : kStandardName, t.name);
                expected.insert(t.daylight ? kDaylightDate : kStandardDate, seen);
                (t.daylight ? daylightOffset : standardOffset) = t.offset;
            }
            // Bias is in minutes west of UTC, so New York's offset of -18000 s gives 300. A zone
            // with no change expects no bias keys at all.
            if (standardOffset || daylightOffset) {
                expected.insert(kStandardBias, standardOffset / -60);
                expected.insert(kDaylightBias, daylightOffset / -60);
            }

            const QVariantMap record = getWindowsTimeZoneInfo(zone, year);
            EXPECT_EQ(record.keys(), expected.keys());
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                SCOPED_TRACE(it.key().toStdString());
                if (it.value().typeId() == QMetaType::QDateTime) {
                    const QDateTime got = record.value(it.key()).toDateTime();
                    EXPECT_EQ(got.toSecsSinceEpoch(), it.value().toDateTime().toSecsSinceEpoch());
                    EXPECT_EQ(got.timeZone(), zone); // a date of the zone itself
                } else {
                    EXPECT_EQ(record.value(it.key()), it.value());
                }
            }
        }
    }
}

TEST(TimeZoneRecord, KnownZonesGiveTheirBiases) {
    const struct {
        const char *zone;
        QVariant standardBias, daylightBias;
        int daylightMonth, standardMonth;
    } cases[] = {
        {"America/New_York", 300, 240, 3, 11}, {"Australia/Sydney", -600, -660, 10, 4},
        {"Europe/London", 0, -60, 3, 10},      {"Asia/Tokyo", QVariant(), QVariant(), 0, 0},
        {"UTC", QVariant(), QVariant(), 0, 0},
    };
    // Sydney's daylight time starts in October and ends in April, and its biases are negative
    // because it lies east of UTC.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.zone);
        const QVariantMap record = getWindowsTimeZoneInfo(QTimeZone(c.zone), 2024);
        EXPECT_EQ(record.value(kStandardBias), c.standardBias);
        EXPECT_EQ(record.value(kDaylightBias), c.daylightBias);
        EXPECT_EQ(record.value(kDaylightDate).toDateTime().date().month(), c.daylightMonth);
        EXPECT_EQ(record.value(kStandardDate).toDateTime().date().month(), c.standardMonth);
        // Tokyo and UTC have no changes, so their record is empty. Their missing dates read as an
        // invalid date whose month is 0, which the case table uses as the mark of such a zone.
        if (!c.daylightMonth) {
            EXPECT_TRUE(record.isEmpty());
        }
    }
    EXPECT_EQ(getWindowsTimeZoneInfo(QTimeZone("America/New_York"), 2024).value(kDaylightName),
              QStringLiteral("EDT"));
}
