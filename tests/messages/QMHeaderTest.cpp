/*
 * Checks QMHeader against the plain QVariantMap it mirrors, whether the header is read from
 * valuearchive bytes (optionally through a KeyCache), built with fromMap or edited with insert and
 * remove. The tests require that each value comes back with the same type and produces the same
 * archived bytes, including unknown keys and numbers of unusual types. Name, subject and uuid must
 * change independently, and any input that is not an archived map must be refused. Stored dates
 * must behave as local times that follow the process time zone, which TimeZoneGuard sets for the
 * length of a test.
 */
#include "messages/QMHeader.h"

#include "messages/QuickMessage.h"
#include "messages/ValueArchive.h"

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <ctime>
#include <gtest/gtest.h>
#include <limits>

namespace {

// A header as the boxes store it, with one key of a later or foreign writer.
QVariantMap storedHeader() {
    // The values mix strings, ints, bools, a signed and an unsigned number, an invalid date, a
    // colour, a font and a list under a key no accessor knows, so each round trip below covers all
    // of these kinds at once.
    return {{qmkeys::uuid, QStringLiteral("2F1C0B5E-8A64-4E0E-9C1D-7B7E8F1A2B3C")},
            {qmkeys::userID, 1234},
            {qmkeys::name, QStringLiteral("Zo\u00eb")},
            {qmkeys::subject, QStringLiteral("Hello")},
            {qmkeys::messageType, 1},
            {qmkeys::date, QDateTime(QDate(2008, 3, 7), QTime(14, 5))},
            {qmkeys::receivedDate, QDateTime()},
            {qmkeys::hasText, true},
            {qmkeys::hasImage, false},
            {qmkeys::hasRead, true},
            {qmkeys::rating, 2},
            {qmkeys::overallRating, qint64(-7)},
            {qmkeys::version, 601u},
            {qmkeys::textColor, QColor(10, 20, 30)},
            {qmkeys::font, QFont(QStringLiteral("DejaVu Sans"), 12)},
            {QStringLiteral("futureKey"), QVariantList{1, QStringLiteral("x")}}};
}

TEST(QMHeader, ReadsAndWritesTheStoredRecordUnchanged) {
    const QVariantMap stored = storedHeader();
    // These bytes are the reference: reading them and archiving the result again must reproduce
    // them exactly.
    const QByteArray bytes = valuearchive::archive(stored);
    // One cache outlives both passes: the first pass fills it with the keys it reads, and the
    // second must build the same header from the cached keys.
    valuearchive::KeyCache cache;
    for (int pass = 0; pass < 2; ++pass) { // the second pass reads every key from the cache
        const std::optional<QMHeader> header = QMHeader::fromArchive(bytes, &cache);
        ASSERT_TRUE(header);
        // toMap hands back the unknown futureKey as well, so a header read from disk loses nothing
        // when it is written again.
        EXPECT_EQ(header->toMap(), stored);
        // Written back, it is the same bytes: the stored format does not depend on the form read.
        EXPECT_EQ(valuearchive::archive(header->toMap()), bytes);
        // A header read from bytes and one built from the same map compare equal, so equality does
        // not depend on how the header was made.
        EXPECT_EQ(*header, QMHeader::fromMap(stored));

        EXPECT_EQ(header->uuid(), stored.value(qmkeys::uuid).toString());
        EXPECT_EQ(header->userID(), 1234);
        EXPECT_EQ(header->name(), QStringLiteral("Zo\u00eb"));
        // The stored int 1 is expected to read as quickmessage::MyPlaceInvitation.
        EXPECT_EQ(header->messageType(), quickmessage::MyPlaceInvitation);
        EXPECT_TRUE(header->hasText() && header->hasRead());
        // The record has no hasAudio key and no away flag, and both accessors answer false for a
        // missing key.
        EXPECT_FALSE(header->hasImage() || header->hasAudio() || header->isAwayMessage());
        EXPECT_EQ(header->rating(), 2);
        EXPECT_EQ(header->date(), QDateTime(QDate(2008, 3, 7), QTime(14, 5)));
        // The date keeps Qt::LocalTime as its time spec after reading, the spec it was written
        // with.
        EXPECT_EQ(header->date().timeSpec(), Qt::LocalTime);
        // An invalid date still counts as a present key: contains is true while receivedDate
        // reports an invalid QDateTime.
        EXPECT_TRUE(header->contains(qmkeys::receivedDate));
        EXPECT_FALSE(header->receivedDate().isValid());
        EXPECT_EQ(header->value(QStringLiteral("futureKey")), stored.value(QStringLiteral("futureKey")));
    }
}

TEST(QMHeader, ChangesLikeARecord) {
    QMHeader header = QMHeader::fromMap(storedHeader());
    header.insert(qmkeys::hasReplied, true);
    // Replacing the date with a UTC value keeps it as given; the expected map below holds the same
    // UTC QDateTime.
    header.insert(qmkeys::date, QDateTime(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC));
    // One known key and one unknown key are removed, then a new unknown key is added.
    header.remove(qmkeys::rating);
    header.remove(QStringLiteral("futureKey"));
    header.insert(QStringLiteral("other"), 5);

    // The expected map receives the same edits as a plain QVariantMap, so the header must behave
    // exactly like one under insert and remove.
    QVariantMap expected = storedHeader();
    expected.insert(qmkeys::hasReplied, true);
    expected.insert(qmkeys::date, QDateTime(QDate(2020, 1, 2), QTime(3, 4), Qt::UTC));
    expected.remove(qmkeys::rating);
    expected.remove(QStringLiteral("futureKey"));
    expected.insert(QStringLiteral("other"), 5);
    EXPECT_EQ(header.toMap(), expected);
    EXPECT_FALSE(header.contains(qmkeys::rating));
    // After removal, value returns an invalid QVariant while the rating accessor falls back to 0.
    EXPECT_FALSE(header.value(qmkeys::rating).isValid());
    EXPECT_EQ(header.rating(), 0);
    // The quickmessage helpers read straight from a header, including a key that has no accessor
    // of its own.
    EXPECT_TRUE(quickmessage::boolValue(header, qmkeys::hasReplied));
    EXPECT_EQ(quickmessage::intValue(header, QStringLiteral("other")), 5);
}

TEST(QMHeader, TextFieldsChangeOneAtATime) {
    // Name, subject and uuid share one buffer: changing one keeps the others, whatever their lengths.
    const QByteArray bytes = valuearchive::archive(storedHeader());
    QMHeader header = *QMHeader::fromArchive(bytes);
    const QString uuid = storedHeader().value(qmkeys::uuid).toString();
    // A longer subject must not shift or cut the name or the uuid that share its buffer.
    header.insert(qmkeys::subject, QStringLiteral("A much longer subject than before"));
    EXPECT_EQ(header.name(), QStringLiteral("Zo\u00eb"));
    EXPECT_EQ(header.uuid(), uuid);
    header.insert(qmkeys::name, 42); // no text: kept as it is, beside the fields
    header.insert(qmkeys::subject, QString());
    EXPECT_EQ(header.value(qmkeys::name), QVariant(42));
    // hasUuid needs the whole text: the uuid with its last character dropped does not match.
    EXPECT_TRUE(header.hasUuid(uuid));
    EXPECT_FALSE(header.hasUuid(uuid.chopped(1)));
    header.insert(qmkeys::uuid, QStringLiteral("X"));
    EXPECT_EQ(header.uuid(), QStringLiteral("X"));
    // An empty subject is still a present key, not a removal.
    EXPECT_TRUE(header.contains(qmkeys::subject));
    EXPECT_EQ(header.subject(), QString());

    // The final map shows every change, with the int under name still an int.
    QVariantMap expected = storedHeader();
    expected.insert(qmkeys::name, 42);
    expected.insert(qmkeys::subject, QString());
    expected.insert(qmkeys::uuid, QStringLiteral("X"));
    EXPECT_EQ(header.toMap(), expected);
    // A header whose uuid is no text still answers by it.
    const QMHeader numbered = QMHeader::fromMap({{qmkeys::uuid, 7}});
    // A uuid stored as the int 7 is still matched by the text "7".
    EXPECT_TRUE(numbered.hasUuid(QStringLiteral("7")));
}

TEST(QMHeader, NumbersComeBackWithTheirTypeAndValue) {
    // The values are a bool, both ends of the 32-bit ranges, 64-bit values just past the signed
    // 32-bit range and at their limits, and a double. Each must survive without being narrowed or
    // converted.
    const QVariant numbers[] = {true,
                                std::numeric_limits<qint32>::min(),
                                std::numeric_limits<quint32>::max(),
                                qint64(-7),
                                qint64(std::numeric_limits<qint32>::max()) + 1,
                                std::numeric_limits<qint64>::min(),
                                quint64(5),
                                std::numeric_limits<quint64>::max(),
                                2.5};
    for (const QVariant &number : numbers) {
        // Each number is stored under overallRating and hasRead, keys whose accessors expect one
        // particular type, to show that the stored type wins over the key's usual one.
        const QVariantMap record{{qmkeys::overallRating, number}, {qmkeys::hasRead, number}};
        const std::optional<QMHeader> header = QMHeader::fromArchive(valuearchive::archive(record));
        ASSERT_TRUE(header) << number.toString().toStdString();
        EXPECT_EQ(header->toMap(), record) << number.toString().toStdString();
        // Type ids are compared on their own, so that a number converted to another type of equal
        // value would not pass unnoticed.
        for (const QVariant &read : {header->value(qmkeys::overallRating), header->value(qmkeys::hasRead)})
            EXPECT_EQ(read.typeId(), number.typeId()) << number.toString().toStdString();
    }
}

TEST(QMHeader, UuidsComeBackAsWritten) {
    // The box's own uuids are kept as bytes; any other text must still come back character for character.
    const QString uuids[] = {QStringLiteral("2F1C0B5E-8A64-4E0E-9C1D-7B7E8F1A2B3C"),
                             QStringLiteral("2f1c0b5e-8a64-4e0e-9c1d-7b7e8f1a2b3c"),
                             QStringLiteral("2F1C0B5E-8A64-4E0E-9C1D-7B7E8F1A2B3G"),
                             QStringLiteral("2F1C0B5E-8A64-4E0E-9C1D 7B7E8F1A2B3C"),
                             QStringLiteral("{2F1C0B5E-8A64-4E0E-9C1D-7B7E8F1A2B3C}"),
                             QStringLiteral("00000000-0000-0000-0000-000000000000"),
                             QString()};
    // The list holds the canonical upper-case form and variants that differ in case, character
    // set, separators or braces; each must read back exactly as written.
    for (const QString &uuid : uuids) {
        const QVariantMap record{{qmkeys::uuid, uuid}, {qmkeys::name, QStringLiteral("n")}};
        const std::optional<QMHeader> read = QMHeader::fromArchive(valuearchive::archive(record));
        ASSERT_TRUE(read);
        // The header read from bytes and the one built from the map must both pass every check.
        for (const QMHeader &header : {*read, QMHeader::fromMap(record)}) {
            EXPECT_EQ(header.uuid(), uuid);
            EXPECT_EQ(header.value(qmkeys::uuid), QVariant(uuid));
            EXPECT_TRUE(header.hasUuid(uuid));
            // For any uuid with letters the case-flipped text differs, and hasUuid must refuse it,
            // so matching is case sensitive.
            const QString otherCase = uuid.toLower() == uuid ? uuid.toUpper() : uuid.toLower();
            EXPECT_TRUE(otherCase == uuid || !header.hasUuid(otherCase));
            // Archiving the header again gives the bytes of the original record, so the uuid is
            // written back in the form it was given.
            EXPECT_EQ(valuearchive::archive(header.toMap()), valuearchive::archive(record));
        }
    }
}

TEST(QMHeader, RefusesWhatIsNoArchivedRecord) {
    // A valid archive that the cases below cut short or extend.
    const QByteArray record = valuearchive::archive(storedHeader());
    // Each case pairs a label for the failure message with bytes that fromArchive must refuse. The
    // bytes are no data, a valid archive that is not a map, a map cut at its end or inside a date,
    // a map with a stray byte after it, and uniform noise.
    const struct {
        const char *what;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"a list", valuearchive::archive(QVariantList{1, 2})},
        {"a text", valuearchive::archive(QStringLiteral("text"))},
        {"cut short", record.left(record.size() - 3)},
        {"cut in a date",
         valuearchive::archive(QVariantMap{{qmkeys::date, QDateTime::currentDateTime()}}).chopped(2)},
        {"trailing bytes", record + "x"},
        {"noise", QByteArray(64, '\x5a')},
    };
    for (const auto &c : cases)
        EXPECT_FALSE(QMHeader::fromArchive(c.bytes)) << c.what;
}

// Sets the process's time zone for one test and puts the previous one back.
class TimeZoneGuard {
public:
    // The constructor records whether TZ was set, and its value, before overwriting it; tzset
    // makes the C library's local-time conversions take up the new zone at once.
    explicit TimeZoneGuard(const char *zone)
        : had_(qEnvironmentVariableIsSet("TZ"))
        , old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    // The destructor restores the earlier TZ, or unsets it if there was none, so an unset variable
    // never turns into an empty one; tzset applies the change.
    ~TimeZoneGuard() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    // Copying is deleted so that the restore in the destructor runs once for each guard.
    TimeZoneGuard(const TimeZoneGuard &) = delete;
    TimeZoneGuard &operator=(const TimeZoneGuard &) = delete;

private:
    // Kept apart from old_ because an unset TZ and an empty one are different states to restore.
    bool had_;
    QByteArray old_;
};

TEST(QMHeader, StoredDatesAreLocalTimeOnEitherSideOfADaylightSavingChange) {
    const TimeZoneGuard zone("Europe/Berlin");
    // Berlin moved from UTC+1 to UTC+2 at 01:00 UTC on 31 March 2024.
    const QDateTime winter = QDateTime(QDate(2024, 3, 31), QTime(0, 30), Qt::UTC);
    // The two instants sit half an hour either side of the change: 00:30 UTC is 01:30 at one hour
    // ahead, and 01:30 UTC is 03:30 at two hours ahead, as the checks below expect.
    const QDateTime summer = QDateTime(QDate(2024, 3, 31), QTime(1, 30), Qt::UTC);
    const QByteArray bytes =
        valuearchive::archive(QVariantMap{{qmkeys::date, winter}, {qmkeys::receivedDate, summer}});
    valuearchive::KeyCache cache;
    const std::optional<QMHeader> header = QMHeader::fromArchive(bytes, &cache);
    ASSERT_TRUE(header);

    // Each date reads back as local time with the offset that holds at its own instant, not with
    // one offset for the whole header.
    EXPECT_EQ(header->date().timeSpec(), Qt::LocalTime);
    EXPECT_EQ(header->date().time(), QTime(1, 30));
    EXPECT_EQ(header->date().offsetFromUtc(), 3600);
    EXPECT_EQ(header->receivedDate().time(), QTime(3, 30));
    EXPECT_EQ(header->receivedDate().offsetFromUtc(), 7200);
    // value still equals the UTC instant because QDateTime equality compares instants, not time
    // specs.
    EXPECT_EQ(header->value(qmkeys::receivedDate).toDateTime(), summer);
    // A sort sees the same instants, in order.
    EXPECT_EQ(header->sortValue(qmkeys::date).toDateTime(), winter);
    EXPECT_LT(header->sortValue(qmkeys::date).toDateTime(),
              header->sortValue(qmkeys::receivedDate).toDateTime());
}

TEST(QMHeader, StoredDatesFollowTheTimeZoneWhenShown) {
    // A date read before the zone changes shows in the zone of the moment it is shown.
    const QDateTime instant = QDateTime(QDate(2024, 7, 1), QTime(12, 0), Qt::UTC);
    const QByteArray bytes = valuearchive::archive(QVariantMap{{qmkeys::date, instant}});
    // The header is read inside the first guard's scope; the New York guard is only created
    // afterwards.
    std::optional<QMHeader> header;
    {
        const TimeZoneGuard zone("Europe/Berlin");
        header = QMHeader::fromArchive(bytes);
    }
    ASSERT_TRUE(header);
    const TimeZoneGuard zone("America/New_York");
    // The same instant shows as 08:00, four hours behind UTC, so the header holds a local time
    // resolved when it is shown rather than the wall time of the zone it was read in.
    EXPECT_EQ(header->date().time(), QTime(8, 0));
    EXPECT_EQ(header->date(), instant);
}

} // namespace
