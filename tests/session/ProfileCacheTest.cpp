/*
 * Exercises ProfileCache, a per-user store kept as three lists (large pictures, small pictures,
 * texts) that is read from its folder only on first use, written back by a delayed timer, on
 * destruction and on quit, and aged against an injected clock; and ProfileCacheFile, the encoding
 * those lists are written in. The fixture gives each cache a temporary folder and a clock
 * returning the member now, so a test moves time by assigning now before a call. member() builds
 * full records whose tag alters the text and picture fields, so a refresh can be told from the
 * first store.
 */
#include "session/ProfileCache.h"

#include "session/ProfileCacheFile.h"
#include "session/ProfileKeys.h"
#include "support/ProcessMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <sys/resource.h>

namespace {
namespace keys = profilekeys;

// Fixed UTC time that every cache's clock starts at; the ages below are seconds after it.
const QDateTime kStart(QDate(2026, 3, 7), QTime(14, 5), Qt::UTC);

// The tag changes the location, one interest, both cache IDs and both pictures; the display name
// follows the user ID.
QVariantMap member(qint32 userID, const QString &tag = QStringLiteral("1")) {
    return {{keys::userID, userID},
            {keys::enabled, true},
            {keys::displayName, QStringLiteral("Member %1").arg(userID)},
            {keys::location, QStringLiteral("Harbour ") + tag},
            {keys::age, 30},
            {keys::dateUserCreated, QDateTime(QDate(2008, 3, 7), QTime(14, 5), Qt::UTC)},
            {keys::interests, QStringList{QStringLiteral("Sailing"), QStringLiteral("Tea ") + tag}},
            {keys::textCacheID, QStringLiteral("t") + tag},
            {keys::picCacheID, QStringLiteral("p") + tag},
            {keys::approved, true},
            {keys::reviewed, false},
            {keys::largeImage, QByteArray("large-") + tag.toLatin1()},
            {keys::smallImage, QByteArray("small-") + tag.toLatin1()}};
}

class ProfileCacheTest : public ::testing::Test {
protected:
    std::unique_ptr<ProfileCache> open() {
        // Every cache made here reads the same folder and asks the lambda for the time, so
        // assigning now moves the clock of each open cache.
        return std::make_unique<ProfileCache>(folder.path(), [this] { return now; });
    }
    QString path(const char *file) const { return folder.filePath(QLatin1String(file)); }

    QTemporaryDir folder;
    QDateTime now = kStart;
};
} // namespace

// A cache made at start-up touches no file until a record is first asked for or stored.
TEST_F(ProfileCacheTest, NothingIsReadOrMadeBeforeTheFirstUse) {
    const QString inside = folder.filePath(QStringLiteral("Orvo"));
    // The cache is pointed at a subfolder that does not exist yet.
    auto cache = std::make_unique<ProfileCache>(inside, [this] { return now; });
    EXPECT_FALSE(QFileInfo::exists(inside));
    // The first lookup, even one that finds nothing, creates the folder.
    EXPECT_FALSE(cache->getProfileForUser(7));
    EXPECT_TRUE(QFileInfo(inside).isDir());
}

// The program's cache is the first one made that still lives: one made after it (another reader of the
// files) does not take its place, and once it is gone the next one made does.
TEST_F(ProfileCacheTest, TheFirstCacheMadeThatStillLivesIsTheProgramsCache) {
    auto program = open();
    EXPECT_EQ(ProfileCache::sharedInstance(), program.get());
    {
        // A second live cache leaves sharedInstance unchanged, and destroying it does not clear
        // it.
        const auto reader = open();
        EXPECT_EQ(ProfileCache::sharedInstance(), program.get());
    }
    EXPECT_EQ(ProfileCache::sharedInstance(), program.get());
    program.reset();
    // With the first cache gone, the next one made becomes the shared instance.
    const auto next = open();
    EXPECT_EQ(ProfileCache::sharedInstance(), next.get());
}

TEST_F(ProfileCacheTest, EachPartAnswersWhileYoungEnoughAndAlwaysGivesItsCacheID) {
    const struct {
        // Texts answer up to 1800 s after the store and pictures up to 86400 s; from 1801 s
        // isExpired is true even for a picture still returned.
        qint64 ageSeconds;
        bool text, pictures, expired;
    } cases[] = {
        {0, true, true, false},        {1800, true, true, false},  {1801, false, true, true},
        {2 * 3600, false, true, true}, {86400, false, true, true}, {86401, false, false, true},
    };
    auto cache = open();
    // The three flags select the large picture, small picture and text lists in that order, as the
    // later stores bear out; all three are stored here.
    cache->addProfile(member(7), true, true, true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.ageSeconds);
        now = kStart.addSecs(c.ageSeconds);
        QString textID, largeID, smallID;
        const auto text = cache->getProfileForUser(7, &textID);
        const auto large = cache->getLargeImageForUser(7, &largeID);
        const auto small = cache->getSmallImageForUser(7, &smallID);
        EXPECT_EQ(text.has_value(), c.text);
        EXPECT_EQ(large.has_value(), c.pictures);
        EXPECT_EQ(small.has_value(), c.pictures);
        // The cache IDs come back whether or not the part is fresh enough to answer.
        EXPECT_EQ(textID, QStringLiteral("t1"));
        EXPECT_EQ(largeID, QStringLiteral("p1"));
        EXPECT_EQ(smallID, QStringLiteral("p1"));
        if (small) {
            EXPECT_EQ(cache->isExpired(small), c.expired);
        }
    }
    QString none = QStringLiteral("stale");
    // An unknown user sets the out-parameter to null, overwriting what it held.
    EXPECT_FALSE(cache->getProfileForUser(8, &none));
    EXPECT_TRUE(none.isNull());
    // No record, or one without addedToCache, counts as expired.
    EXPECT_TRUE(cache->isExpired(std::nullopt));
    EXPECT_TRUE(cache->isExpired(QVariantMap{{keys::userID, 7}}));
}

TEST_F(ProfileCacheTest, RecordsHoldTheirPartsKeysAndKeepWhatALaterReplyLacks) {
    auto cache = open();
    // Large picture and text only, so the small list gets nothing.
    cache->addProfile(member(7), true, false, true);
    EXPECT_FALSE(cache->getSmallImageForUser(7)); // not asked for
    const QVariantMap large = *cache->getLargeImageForUser(7);
    // The large-picture record keeps only the ID, status flags, picture cache ID, the picture and
    // its store time; QVariantMap lists keys sorted.
    EXPECT_EQ(large.keys(), (QStringList{keys::addedToCache, keys::approved, keys::enabled, keys::largeImage,
                                         keys::picCacheID, keys::reviewed, keys::userID}));
    EXPECT_FALSE(cache->getProfileForUser(7)->contains(keys::largeImage));

    // A reply without the texts' fields (their cache ID matched) refreshes the time and keeps the rest.
    now = kStart.addSecs(1000);
    // A reply holding just the ID and a new location, stored at 1000 s.
    cache->addProfile({{keys::userID, 7}, {keys::location, QStringLiteral("Lighthouse")}}, true, false, true);
    // At 2000 s the text is 1000 s old, inside the 1800 s bound, so it still answers.
    now = kStart.addSecs(2000);
    const auto text = cache->getProfileForUser(7);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->value(keys::location), QStringLiteral("Lighthouse"));
    EXPECT_EQ(text->value(keys::interests).toStringList(), (QStringList{"Sailing", "Tea 1"}));
    EXPECT_EQ(text->value(keys::displayName), QStringLiteral("Member 7"));
    EXPECT_EQ(cache->getLargeImageForUser(7)->value(keys::largeImage), QByteArray("large-1"));
    EXPECT_EQ(text->value(keys::addedToCache).toDateTime(), kStart.addSecs(1000));
}

TEST_F(ProfileCacheTest, TheOldestInsertedRecordMakesRoomAndARefreshDoesNotMoveIt) {
    auto cache = open();
    // Fills the small list to kMaxRecords in ID order.
    for (qint32 id = 1; id <= ProfileCache::kMaxRecords; ++id)
        cache->addProfile(member(id), false, true, false);
    // Replacing user 1 updates its data but keeps its place as the first inserted.
    cache->addProfile(member(1, QStringLiteral("2")), false, true, false); // refreshed, still first
    EXPECT_EQ(cache->getSmallImageForUser(1)->value(keys::smallImage), QByteArray("small-2"));
    // One record more pushes out user 1, and user 2 survives.
    cache->addProfile(member(801), false, true, false);
    EXPECT_FALSE(cache->getSmallImageForUser(1));
    EXPECT_TRUE(cache->getSmallImageForUser(2));
    EXPECT_TRUE(cache->getSmallImageForUser(801));
    EXPECT_FALSE(cache->getProfileForUser(801)); // other lists untouched
}

TEST_F(ProfileCacheTest, ALaterRunReadsWhatAnEarlierOneWroteAtomicallyAndPrivately) {
    {
        auto cache = open();
        cache->addProfile(member(7), true, true, true);
        // A negative ID is stored as well and must survive the round trip.
        cache->addProfile(member(-3, QStringLiteral("x")), true, true, true);
        // The files follow shortly after a store, not with every store.
        EXPECT_FALSE(QFile::exists(path("profileCache1.dat")));
        // Runs the event loop for up to 30 s so the delayed write can fire.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(path("smallCache1.dat")); }, 30000));
        now = kStart.addSecs(60);
        // Stored at 60 s, after the delayed write, so only the write at destruction can put it on
        // disk.
        cache->addProfile(member(9), false, false, true);
    } // the rest is written when the cache goes
    for (const char *file : {"profileCache1.dat", "imageCache1.dat", "smallCache1.dat"}) {
        SCOPED_TRACE(file);
        // 0x0077 masks Qt's group and other permission bits; none may be set.
        EXPECT_EQ(int(QFile::permissions(path(file)) & 0x0077), 0); // the owner's only
    }
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).size(), 3); // no temporary files left over

    auto cache = open();
    for (const qint32 id : {7, -3}) {
        SCOPED_TRACE(id);
        // User 7 was built with tag 1 and user -3 with tag x.
        const QVariantMap expected = member(id, id == 7 ? QStringLiteral("1") : QStringLiteral("x"));
        const QVariantMap text = *cache->getProfileForUser(id);
        for (const QString &key :
             {keys::location, keys::age, keys::dateUserCreated, keys::interests, keys::enabled})
            EXPECT_EQ(text.value(key), expected.value(key)) << key.toStdString();
        // The store time is read back as written, kStart, not the time of reading.
        EXPECT_EQ(text.value(keys::addedToCache).toDateTime(), kStart);
        EXPECT_EQ(cache->getLargeImageForUser(id)->value(keys::largeImage), expected.value(keys::largeImage));
        EXPECT_EQ(cache->getSmallImageForUser(id)->value(keys::reviewed), false);
    }
    // Present only because the destructor wrote the text list.
    EXPECT_TRUE(cache->getProfileForUser(9));
}

TEST_F(ProfileCacheTest, ValuesOfTheWrongKindOrKeysOfAnotherPartAreNotRead) {
    // Written straight to disk: a string user ID, a picture held as text beside a text-list key,
    // and one valid record.
    const QList<QVariantMap> records = {
        {{keys::userID, QStringLiteral("7")}, {keys::smallImage, QByteArray("no id")}},
        {{keys::userID, 8},
         {keys::smallImage, QStringLiteral("text, not bytes")},
         {keys::location, "elsewhere"}},
        {{keys::userID, 9}, {keys::smallImage, QByteArray("fine")}, {keys::enabled, true}},
    };
    ASSERT_TRUE(ProfileCacheFile::write(path("smallCache1.dat"), records));
    auto cache = open();
    EXPECT_FALSE(cache->getSmallImageForUser(7));
    EXPECT_EQ(cache->getSmallImageForUser(8, nullptr).has_value(), false); // no time: too old to answer
    now = kStart;
    // A reply with only the ID for the small list; the result keeps neither the text-kind picture
    // nor the location, so neither was taken from the file.
    cache->addProfile({{keys::userID, 8}}, false, true, false);
    EXPECT_EQ(cache->getSmallImageForUser(8)->keys(), (QStringList{keys::addedToCache, keys::userID}));
    cache->addProfile({{keys::userID, 9}}, false, true, false);
    // The valid record keeps its stored picture through a reply that lacks one.
    EXPECT_EQ(cache->getSmallImageForUser(9)->value(keys::smallImage), QByteArray("fine"));
}

// Stored while the clock ran ahead (or a file from such a run): the record is not taken as new for ever.
TEST_F(ProfileCacheTest, ARecordDatedAheadOfTheClockCountsAsTooOld) {
    now = kStart.addSecs(3 * 3600); // the clock ran ahead by three hours
    {
        auto cache = open();
        // Stored with addedToCache three hours ahead of what the next cache's clock reads.
        cache->addProfile(member(7), true, true, true);
    }
    now = kStart; // and was set right
    auto cache = open();
    QString textID, smallID;
    // A record dated ahead of now does not answer, yet its cache IDs still come out.
    EXPECT_FALSE(cache->getProfileForUser(7, &textID));
    EXPECT_FALSE(cache->getSmallImageForUser(7, &smallID));
    EXPECT_FALSE(cache->getLargeImageForUser(7));
    EXPECT_EQ(textID, QStringLiteral("t1")) << "the cache ID still goes with the request";
    EXPECT_EQ(smallID, QStringLiteral("p1"));
    QVariantMap ahead = member(7);
    // One second ahead of now is expired; exactly now is not.
    ahead.insert(keys::addedToCache, kStart.addSecs(1));
    EXPECT_TRUE(cache->isExpired(ahead));
    ahead.insert(keys::addedToCache, kStart);
    EXPECT_FALSE(cache->isExpired(ahead));
    // Fetched again, it is new from now on.
    cache->addProfile(member(7), false, true, false);
    EXPECT_TRUE(cache->getSmallImageForUser(7));
}

// However large the pictures the service sends, a list is written within what is read back: the
// oldest records make room, and a relaunch finds the newest.
TEST_F(ProfileCacheTest, PicturesAreKeptWithinWhatTheFileMayHoldOldestDroppedFirst) {
    const qint64 picture = 1024 * 1024;
    // Enough one-MiB pictures to exceed kMaxRecordsBytes by six.
    const int count = int(ProfileCacheFile::kMaxRecordsBytes / picture) + 6;
    ASSERT_LT(ProfileCacheFile::kMaxRecordsBytes, ProfileCacheFile::kMaxFileBytes);
    {
        auto cache = open();
        for (qint32 id = 1; id <= count; ++id) {
            QVariantMap profile = member(id);
            profile.insert(keys::largeImage, QByteArray(picture, char('a' + id % 26)));
            cache->addProfile(profile, true, false, false);
        }
        EXPECT_FALSE(cache->getLargeImageForUser(1)) << "the oldest made room";
        EXPECT_TRUE(cache->getLargeImageForUser(count));
    }
    const qint64 written = QFileInfo(path("imageCache1.dat")).size();
    // The written file sits at the bound: at most 64 bytes over it and less than two pictures
    // under it.
    EXPECT_LE(written, ProfileCacheFile::kMaxRecordsBytes + 64);
    EXPECT_GT(written, ProfileCacheFile::kMaxRecordsBytes - 2 * picture);

    auto cache = open();
    EXPECT_FALSE(cache->getLargeImageForUser(1));
    // The two newest pictures come back after a relaunch with their own bytes.
    for (const qint32 id : {count - 1, count}) {
        SCOPED_TRACE(id);
        const auto record = cache->getLargeImageForUser(id);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->value(keys::largeImage).toByteArray(), QByteArray(picture, char('a' + id % 26)));
    }

    // A file an earlier run wrote past the bound is read, and held within it from then on.
    QList<QVariantMap> many;
    for (qint32 id = 1; id <= count; ++id)
        many.append(
            {{keys::userID, id}, {keys::addedToCache, kStart}, {keys::largeImage, QByteArray(picture, 'z')}});
    cache.reset();
    // Every record is dated kStart, the clock's time, so only the size bound can drop user 1.
    ASSERT_TRUE(ProfileCacheFile::write(path("imageCache1.dat"), many));
    cache = open();
    // Reading the oversized file trims it: user 1, the oldest, is gone and the newest remains.
    EXPECT_FALSE(cache->getLargeImageForUser(1));
    EXPECT_TRUE(cache->getLargeImageForUser(count));
}

// Quitting right after a store, before the write it scheduled: the store is written at quit.
TEST_F(ProfileCacheTest, WhatIsPendingIsWrittenWhenTheProgramQuits) {
    auto cache = open();
    cache->addProfile(member(7), false, true, true);
    // The scheduled write has not run yet.
    EXPECT_FALSE(QFile::exists(path("smallCache1.dat")));
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec(); // returns at once, telling the application's objects it is quitting
    // Both lists the store touched are on disk once exec returns.
    EXPECT_FALSE(ProfileCacheFile::read(path("smallCache1.dat")).records.isEmpty());
    EXPECT_FALSE(ProfileCacheFile::read(path("profileCache1.dat")).records.isEmpty());
}

// Writes killed before they were moved into place leave temporary files; the next start removes them
// and nothing else, when the cache is first used.
TEST_F(ProfileCacheTest, TemporaryFilesOfAKilledWriteAreRemovedAtTheNextStart) {
    // Each leftover is a cache file name followed by a dot and six letters or digits.
    const QStringList leftovers = {"profileCache1.dat.Ab3xYz", "imageCache1.dat.q1W2e3",
                                   "smallCache1.dat.000000"};
    // Kept: a cache file itself, another suffix, five or seven digits, and a six-character suffix
    // on a name that is no cache file.
    const QStringList others = {"profileCache1.dat", "imageCache1.dat.bak", "smallCache1.dat.12345",
                                "smallCache1.dat.1234567", "notes.txt.Ab3xYz"};
    for (const QString &name : leftovers + others) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Every file has the same size, so only its name can decide whether it is removed.
        file.write(QByteArray(80 * 1024, 'x'));
    }
    auto cache = open();
    EXPECT_FALSE(cache->getProfileForUser(1));
    for (const QString &name : leftovers)
        EXPECT_FALSE(QFile::exists(folder.filePath(name))) << name.toStdString();
    for (const QString &name : others)
        EXPECT_TRUE(QFile::exists(folder.filePath(name))) << name.toStdString();
}

// Reading a cache file sets aside what the file holds, not the most a file may hold.
TEST(ProfileCacheFile, ReadingSetsAsideOnlyWhatTheFileHolds) {
    if (!processmemory::available()) GTEST_SKIP() << "the sanitizers reserve address space of their own";
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("smallCache1.dat"));
    ASSERT_TRUE(ProfileCacheFile::write(path, {member(1), member(2)}));
    // Room for this process as it is and a little more, far less than the most a file may hold.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &before), 0);
    // Current virtual size of this process, read from its VmSize entry.
    const qint64 mapped = processmemory::statusBytes("VmSize");
    ASSERT_GT(mapped, 0);
    rlimit tight = before;
    // Allows only a quarter of kMaxFileBytes beyond the present size, so a read that reserved the
    // full file bound would throw bad_alloc.
    tight.rlim_cur = rlim_t(mapped + ProfileCacheFile::kMaxFileBytes / 4);
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &tight), 0);
    ProfileCacheFile::Contents contents;
    try {
        contents = ProfileCacheFile::read(path);
    } catch (const std::bad_alloc &) {
        ADD_FAILURE() << "reading asked for more memory than the file holds";
    }
    ::setrlimit(RLIMIT_AS, &before);
    EXPECT_EQ(contents.records.size(), 2);
    EXPECT_TRUE(contents.error.isEmpty());
}

TEST(ProfileCacheFile, DamageCostsOnlyTheDamagedRecords) {
    const QList<QVariantMap> records = {member(1), member(2), member(3)};
    const QByteArray whole = ProfileCacheFile::encode(records);
    // second is an offset inside record 2, at its display name.
    const qsizetype second = whole.indexOf("Member 2");
    // third is the first offset of that byte sequence after second; the cases below overwrite or
    // insert bytes there.
    const qsizetype third = whole.indexOf(QByteArray("\xa7PRc"), second);
    const struct {
        const char *name;
        std::function<QByteArray()> damage;
        QList<qint32> kept;
    } cases[] = {
        {"intact", [&] { return whole; }, {1, 2, 3}},
        {"a flipped byte in the second",
         [&] {
             QByteArray b = whole;
             // Corrupting record 2's body must cost record 2 alone.
             b[second] = 'X';
             return b;
         },
         {1, 3}},
        {"the third cut short", [&] { return whole.left(whole.size() - 10); }, {1, 2}},
        {"a damaged tag",
         [&] {
             QByteArray b = whole;
             b[2] = '?';
             return b;
         },
         {1, 2, 3}},
        {"garbage between records",
         [&] {
             QByteArray b = whole;
             b.insert(third, "\xa7PRc\xff\xff\xff\xffjunk");
             return b;
         },
         {1, 2, 3}},
        {"a length past the end",
         [&] {
             QByteArray b = whole;
             b[third + 4] = '\x7f';
             return b;
         },
         {1, 2}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ProfileCacheFile::Contents contents = ProfileCacheFile::decode(c.damage());
        QList<qint32> kept;
        for (const QVariantMap &record : contents.records)
            kept << record.value(keys::userID).toInt();
        EXPECT_EQ(kept, c.kept);
        // Every damaged case must report dropped above zero, including the two that keep all three
        // records.
        EXPECT_EQ(contents.dropped > 0, QByteArray(c.name) != "intact");
        for (const QVariantMap &record : contents.records)
            EXPECT_EQ(record, member(record.value(keys::userID).toInt()));
    }
}

TEST(ProfileCacheFile, ForeignFilesAndRandomBytesReadAsNothingWithAReason) {
    const QByteArray plist = "<?xml version=\"1.0\"?><plist><array><dict/></array></plist>";
    // Another program's XML gives no records and a non-empty error.
    EXPECT_TRUE(ProfileCacheFile::decode(plist).records.isEmpty());
    EXPECT_FALSE(ProfileCacheFile::decode(plist).error.isEmpty());
    QByteArray newer = ProfileCacheFile::encode({member(1)});
    // Byte 7 set to 2 must be refused, naming format 2 in the error.
    newer[7] = '\x02';
    EXPECT_TRUE(ProfileCacheFile::decode(newer).records.isEmpty());
    EXPECT_TRUE(ProfileCacheFile::decode(newer).error.contains(QLatin1String("format 2")));

    // Mutations of a real file never crash and never make up a record.
    const QByteArray whole = ProfileCacheFile::encode({member(1), member(2)});
    QRandomGenerator random(19);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes = whole;
        // Overwrites one to seven random bytes each round, since bounded's upper end is exclusive.
        for (int i = 0, n = random.bounded(1, 8); i < n; ++i)
            bytes[random.bounded(bytes.size())] = char(random.bounded(256));
        for (const QVariantMap &record : ProfileCacheFile::decode(bytes).records)
            ASSERT_EQ(record, member(record.value(keys::userID).toInt()));
    }
}

TEST(ProfileCacheFile, ChecksumIsCRC32CWhicheverWayItIsWorkedOut) {
    // Bit by bit, as the polynomial defines it.
    const auto reference = [](const QByteArray &bytes) {
        // Reflected CRC with an all-ones start and a final inversion, one bit per step.
        quint32 crc = 0xFFFFFFFFu;
        for (const char byte : bytes) {
            crc ^= quint8(byte);
            for (int k = 0; k < 8; ++k)
                crc = (crc & 1) ? (crc >> 1) ^ 0x82F63B78u : crc >> 1;
        }
        return ~crc;
    };
    // Standard check value for the nine ASCII digits.
    EXPECT_EQ(ProfileCacheFile::checksum("123456789"), 0xE3069283u);
    QRandomGenerator random(7);
    // Empty input, small sizes around eight bytes and one long input are each compared with the
    // bitwise reference.
    for (const int size : {0, 1, 7, 8, 9, 4099}) {
        SCOPED_TRACE(size);
        QByteArray bytes(size, Qt::Uninitialized);
        for (char &c : bytes)
            c = char(random.bounded(256));
        EXPECT_EQ(ProfileCacheFile::checksum(bytes), reference(bytes));
    }
}
