/*
 * Checks AddressBook against a private evolution-data-server that the fixture starts for each
 * test, and also checks its text cleaning and its answer when no bus can be reached. Each service
 * test first puts vCards in the book through addressbookcontacts::add. It then calls readBook,
 * which asks for the people and runs the event loop until the asynchronous answer comes, turning
 * it into a value. The tests compare names, order, addresses and the available, truncated and
 * error fields of what comes back.
 */
#include "platform/AddressBook.h"

#include "support/books/AddressBookContacts.h"
#include "support/books/PrivateAddressBookService.h"

#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

namespace {
using addressbookcontacts::vcard;

// Gives no value if no answer came within waitMs. The timeout is the reader's own limit, handed to
// readPeople, so a test can set a short one and still wait longer for the answer that reports it.
std::optional<AddressBook::Contents>
readBook(std::chrono::milliseconds timeout = AddressBook::kDefaultTimeout, int waitMs = 30000) {
    std::optional<AddressBook::Contents> answer;
    QObject context;
    AddressBook().readPeople(
        &context, [&](const AddressBook::Contents &contents) { answer = contents; }, timeout);
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, waitMs);
    return answer;
}

QStringList namesOf(const AddressBook::Contents &contents) {
    QStringList names;
    for (const AddressBook::Person &person : contents.people)
        names << person.name;
    return names;
}

class AddressBookTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the bus daemon or the registry no private book can be started, so the test is
        // skipped rather than failed.
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
            !QFile::exists(QStringLiteral("/usr/libexec/evolution-source-registry")))
            GTEST_SKIP() << "evolution-data-server is not installed";
        ASSERT_TRUE(service.start());
    }
    PrivateAddressBookService service;
};

// Nobody Noaddress must go for having no address, and Friends List for being marked a group. The
// rest sort by family name: Abbott, Brown, Cole, Zimmer.
TEST_F(AddressBookTest, ListsPeopleWithAddressesByFamilyNameWithoutGroups) {
    QString error;
    ASSERT_TRUE(addressbookcontacts::add(
        {
            vcard(QStringLiteral("Zoe Zimmer"),
                  {QStringLiteral("zoe@home.org"), QStringLiteral("zoe@work.org")}),
            vcard(QStringLiteral("Amy Abbott"), {QStringLiteral("Amy Abbott <amy@x.org>")}),
            vcard(QStringLiteral("Nobody Noaddress"), {}),
            vcard(QStringLiteral("Friends List"), {QStringLiteral("list@x.org")}, true),
            // A name over lines, with markup, shown as one line of plain text.
            vcard(QStringLiteral("<b>Bob</b>\nBrown"), {QStringLiteral("bob@x.org")}),
            // Addresses that are no single address are left out, and so is a repeat.
            vcard(QStringLiteral("Carl Cole"),
                  {QStringLiteral("two words@x.org"), QStringLiteral("a@x.org,b@x.org"),
                   QStringLiteral("carl@x.org"), QStringLiteral("CARL@x.org")}),
        },
        &error))
        << error.toStdString();
    const auto contents = readBook();
    ASSERT_TRUE(contents.has_value());
    ASSERT_TRUE(contents->available) << contents->error.toStdString();
    EXPECT_FALSE(contents->truncated);
    // Bob's name keeps its markup; only the line break becomes a space.
    EXPECT_EQ(namesOf(*contents), (QStringList{"Amy Abbott", "<b>Bob</b> Brown", "Carl Cole", "Zoe Zimmer"}));
    ASSERT_EQ(contents->people.size(), 4);
    EXPECT_EQ(contents->people[0].emailAddresses, QStringList{"amy@x.org"});
    EXPECT_EQ(contents->people[2].emailAddresses, QStringList{"carl@x.org"});
    EXPECT_EQ(contents->people[3].emailAddresses, (QStringList{"zoe@home.org", "zoe@work.org"}));
}

// Makes five people more than kMaxPeople, numbered to five digits so they sort in order. One more
// card breaks every bound: a 1000-letter name, an overlong first address, and three times the
// addresses allowed.
TEST_F(AddressBookTest, AHugeBookIsReadOnlyUpToItsBounds) {
    QStringList cards;
    for (int i = 0; i < AddressBook::kMaxPeople + 5; ++i)
        cards << vcard(QStringLiteral("Person P%1").arg(i, 5, 10, QLatin1Char('0')),
                       {QStringLiteral("p%1@x.org").arg(i)});
    QStringList many;
    for (int i = 0; i < 3 * AddressBook::kMaxAddressesPerPerson; ++i)
        many << QStringLiteral("m%1@x.org").arg(i);
    many.prepend(QString(AddressBook::kMaxAddressLength, QLatin1Char('a')) + QStringLiteral("@x.org"));
    cards.prepend(vcard(QString(1000, QLatin1Char('A')), many));
    QString error;
    ASSERT_TRUE(addressbookcontacts::add(cards, &error)) << error.toStdString();

    const auto contents = readBook();
    ASSERT_TRUE(contents.has_value());
    ASSERT_TRUE(contents->available) << contents->error.toStdString();
    EXPECT_TRUE(contents->truncated);
    ASSERT_EQ(contents->people.size(), AddressBook::kMaxPeople);
    // The long name sorts first (family name "AAA..."): cut, its overlong address left out.
    const AddressBook::Person &first = contents->people.first();
    EXPECT_EQ(first.name.size(), AddressBook::kMaxNameLength);
    ASSERT_EQ(first.emailAddresses.size(), AddressBook::kMaxAddressesPerPerson);
    // m0 comes first because the overlong address ahead of it was left out, not cut.
    EXPECT_EQ(first.emailAddresses.first(), QStringLiteral("m0@x.org"));
}

// The first read pays for starting the daemons, so the timed read after freeze measures only the
// timeout. It asks for 1500 ms and waits up to 10000 ms, and the answer must come unavailable,
// with an error, in under 5000 ms.
TEST_F(AddressBookTest, AFrozenServiceGivesUpAtTheTimeOut) {
    // A first read starts the daemons.
    const auto first = readBook();
    ASSERT_TRUE(first.has_value() && first->available) << (first ? first->error.toStdString() : "no answer");
    ASSERT_TRUE(service.freeze());
    QElapsedTimer clock;
    clock.start();
    const auto frozen = readBook(std::chrono::milliseconds(1500), 10000);
    ASSERT_TRUE(frozen.has_value());
    EXPECT_FALSE(frozen->available);
    EXPECT_FALSE(frozen->error.isEmpty());
    EXPECT_LT(clock.elapsed(), 5000);
    service.thaw();
}

// Both cases must answer unavailable, with an error, in under 3000 ms. The two environment
// variables are saved first and put back after the loop.
TEST(AddressBookWithoutService, AnswersUnavailablePromptly) {
    const QByteArray savedBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const struct {
        const char *what;
        QByteArray bus;
    } cases[] = {
        {"no bus known", QByteArray()},
        {"a bus that is not there", "unix:path=/nonexistent/orvo-test-bus"},
    };
    // Unset for both cases, so the only bus the reader is given is the one each case names.
    qunsetenv("XDG_RUNTIME_DIR");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.bus.isEmpty())
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        else
            qputenv("DBUS_SESSION_BUS_ADDRESS", c.bus);
        QElapsedTimer clock;
        clock.start();
        const auto contents = readBook(AddressBook::kDefaultTimeout, 10000);
        ASSERT_TRUE(contents.has_value());
        EXPECT_FALSE(contents->available);
        EXPECT_FALSE(contents->error.isEmpty());
        EXPECT_LT(clock.elapsed(), 3000);
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", savedBus);
    qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

// cleanAddress trims and takes the address out of angle brackets. It gives an empty string for a
// space inside, a list, a control character or empty input. cleanName trims, turns whitespace runs
// into one space and drops control characters.
TEST(AddressBookText, AddressesAndNamesAreCleaned) {
    const struct {
        const char *value;
        const char *address;
    } addresses[] = {
        {" ann@x.org ", "ann@x.org"}, {"Ann Other <ann@x.org>", "ann@x.org"},
        {"ann @x.org", ""},           {"ann@x.org, bob@y.org", ""},
        {"ann\x01@x.org", ""},        {"", ""},
    };
    for (const auto &c : addresses)
        EXPECT_EQ(AddressBook::cleanAddress(QString::fromUtf8(c.value)), QString::fromUtf8(c.address))
            << c.value;
    EXPECT_EQ(AddressBook::cleanName(QStringLiteral(" Ann\t\nOther\x1b ")), QStringLiteral("Ann Other"));
    // A cut never splits a pair.
    const QString paired =
        QString(AddressBook::kMaxNameLength - 1, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x98\x80");
    EXPECT_EQ(AddressBook::cleanName(paired).size(), AddressBook::kMaxNameLength - 1);
}
} // namespace
