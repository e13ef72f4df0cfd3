/*
 * Exercises QMManager, which keeps each message box of a login as four store files (Headers, Text,
 * Images and Audio) in a per-login folder. Each test opens boxes through the fixture, which gives
 * every test its own login name and a Session implementing MessageStoreContext. The tests then
 * add, update, delete or read messages and check both the listed records and the files read
 * directly through Database. Several tests damage the files byte by byte and expect the box to
 * list what is still readable, set the damaged file aside, report one StoreRepair and store again.
 * Others fork a second process to check that file locks keep a second instance out without
 * hanging, and that closing a box lets go of every file.
 */
#include "messages/QMManager.h"
#include "messages/Database.h"
#include "messages/MessageStoreContext.h"
#include "messages/QuickMessage.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Returns only the permission bits of the path, such as 0700, or -1 when stat fails, for example
// for a missing file.
int mode(const QString &path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

// What the box lists, as values.
QList<QVariantMap> values(const QMManager &box) {
    QList<QVariantMap> out;
    for (const QMRecord &record : box.messages())
        out << record->toMap();
    return out;
}

// The four store kinds of each box; file() names each file "<box> <kind> v3.qmdb" inside the
// login's quick-messages folder.
const QStringList kTypes = {QStringLiteral("Headers"), QStringLiteral("Text"), QStringLiteral("Images"),
                            QStringLiteral("Audio")};

// The session as a box sees it.
struct Session : MessageStoreContext {
    // Tests change these fields between adds, and the outcomes differ, so the box reads the
    // scrambling options at the time of each call.
    bool scramble = false;
    int level = 0;
    bool sparePals = true;
    QList<qint64> pals;
    // Answers with the current time on each call; the add test relies on this when a message
    // carries no date.
    QDateTime date() const override { return QDateTime::currentDateTime(); }
    bool scrambleQMs() const override { return scramble; }
    int scrambleLevel() const override { return level; }
    bool dontScramblePals() const override { return sparePals; }
    bool isPal(qint64 userID) const override { return pals.contains(userID); }
};

class QMManagerTest : public testing::Test {
protected:
    // serial is static and only ever grows, so names stay distinct across fixtures, including the
    // DamagedStoreTest cases that take a new name partway through a test.
    void SetUp() override {
        // Each test gets a login name of its own, so boxes never meet across tests.
        name = QStringLiteral("member-%1").arg(++serial);
    }
    QString file(const QString &box, const QString &type) const {
        return QMManager::quickMessagesFolder(name) + QStringLiteral("/%1 %2 v3.qmdb").arg(box, type);
    }
    // Every box opened here shares the fixture's user ID, login name and session, so a reopened
    // box sees the same files under the same password.
    std::unique_ptr<QMManager> open(const QString &box = QStringLiteral("Inbox")) {
        return std::make_unique<QMManager>(kUserID, name, box, &session);
    }

    static inline int serial = 0;
    // The user ID whose decimal text is the password of unversioned Headers files, as
    // HeadersPasswordFollowsTheFileVersion shows.
    static constexpr qint32 kUserID = 4711;
    Session session;
    QString name;
};

TEST_F(QMManagerTest, FirstSessionMakesPrivateFoldersAndEmptyVersionedBoxes) {
    // Opening a box for a fresh login is what creates its folders and files.
    for (const QString &box : {QStringLiteral("Inbox"), QStringLiteral("Outbox")})
        EXPECT_TRUE(open(box)->messages().isEmpty());
    // Folders must be private to the user, and files readable and writable only by the user.
    EXPECT_EQ(mode(QMManager::userFolder(name)), 0700);
    EXPECT_EQ(mode(QMManager::quickMessagesFolder(name)), 0700);
    for (const QString &box : {QStringLiteral("Inbox"), QStringLiteral("Outbox")}) {
        for (const QString &type : kTypes) {
            SCOPED_TRACE((box + type).toStdString());
            EXPECT_EQ(mode(file(box, type)), 0600);
        }
        auto headers = Database::open(file(box, QStringLiteral("Headers")));
        ASSERT_TRUE(headers);
        EXPECT_EQ(headers->version(), 1);
        // An empty box already holds one record in Headers, the one the damage tests find under
        // the key _qmdbVersion.
        EXPECT_EQ(headers->count(), 1);
    }
}

TEST_F(QMManagerTest, UnusableLoginNamesMakeNoFolders) {
    // The names are empty, a dot, two dots, or contain a slash: each would name no folder or one
    // outside the user's own.
    for (const QString &bad : {QStringLiteral(""), QStringLiteral("."), QStringLiteral(".."),
                               QStringLiteral("../escape"), QStringLiteral("a/b")}) {
        SCOPED_TRACE(bad.toStdString());
        // The box is built without a session; the checks below expect no file to be opened and an
        // add to fail.
        QMManager box(1, bad, QStringLiteral("Inbox"));
        EXPECT_FALSE(box.hasHeadersFile() || box.hasTextFile() || box.hasImagesFile() || box.hasAudioFile());
        QVariantMap message{{qmkeys::subject, QStringLiteral("s")}};
        EXPECT_FALSE(box.addMessage(message, false));
        // The folder path for such a name is a null QString.
        EXPECT_TRUE(QMManager::quickMessagesFolder(bad).isNull());
    }
    // None of the attempts above may have made anything two levels above a user folder.
    EXPECT_FALSE(QDir(QMManager::userFolder(QStringLiteral("x")) + QStringLiteral("/../../escape")).exists());
}

TEST_F(QMManagerTest, AddMessageRewritesTheRecord) {
    // User 100 is a pal and user 200 a stranger.
    session.pals = {100};
    auto box = open();

    const QDateTime given(QDate(2020, 1, 2), QTime(3, 4, 5));
    // Each case gives the message, the scrambling argument of addMessage, the session's options
    // and the scrambleLevel expected in the rewritten record, where an invalid QVariant means
    // none. By the table, level 30 gives 3 and -20 gives -2, 100 and 105 both give 10, and 0 and 9
    // both give 5.
    const struct {
        const char *what;
        QVariantMap in;
        bool scrambling;
        bool scrambleQMs;
        int level;
        bool sparePals;
        QVariant scrambleLevel; // invalid: none
    } cases[] = {
        {"full message",
         {{qmkeys::body, QStringLiteral("b")},
          {qmkeys::jpegImage, QByteArray("jpg")},
          {qmkeys::gsmAudio, QByteArray(330, 'g')},
          {qmkeys::uuid, QStringLiteral("mine")},
          {qmkeys::userID, 200}},
         false,
         true,
         30,
         true,
         QVariant()},
        {"bare message",
         {{qmkeys::subject, QStringLiteral("s")}, {qmkeys::date, given}},
         false,
         true,
         30,
         true,
         QVariant()},
        {"stranger, level 30", {{qmkeys::userID, 200}}, true, true, 30, true, 3},
        {"stranger, level 0", {{qmkeys::userID, 200}}, true, true, 0, true, 5},
        {"stranger, level 100", {{qmkeys::userID, 200}}, true, true, 100, true, 10},
        {"stranger, level 105", {{qmkeys::userID, 200}}, true, true, 105, true, 10},
        {"stranger, level -20", {{qmkeys::userID, 200}}, true, true, -20, true, -2},
        {"stranger, level 9", {{qmkeys::userID, 200}}, true, true, 9, true, 5},
        {"scrambling off", {{qmkeys::userID, 200}}, true, false, 30, true, QVariant()},
        {"system message",
         {{qmkeys::userID, 200}, {qmkeys::messageType, 2}},
         true,
         true,
         30,
         true,
         QVariant()},
        {"spared pal", {{qmkeys::userID, 100}}, true, true, 30, true, QVariant()},
        {"unspared pal", {{qmkeys::userID, 100}}, true, true, 30, false, 3},
        {"outbox copy", {{qmkeys::userID, 200}}, false, true, 30, false, QVariant()},
    };
    // In the table, a level is only set when addMessage is asked to scramble, the session
    // scrambles, the message is not of type 2, and the sender is not a pal the session spares.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        session.scramble = c.scrambleQMs;
        session.level = c.level;
        session.sparePals = c.sparePals;
        // The record is a copy passed by reference, because addMessage rewrites it in place and
        // the checks below read the rewritten form.
        QVariantMap record = c.in;
        // A one-second margin, so that a date stamped within the same second still does not
        // compare as earlier.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        const QMRecord stored = box->addMessage(record, c.scrambling);
        ASSERT_TRUE(stored);

        // A fresh 36-character uuid replaces any uuid the message brought with it, including
        // "mine".
        const QString uuid = record.value(qmkeys::uuid).toString();
        EXPECT_EQ(uuid.size(), 36);
        EXPECT_NE(uuid, QStringLiteral("mine"));
        // Each part leaves the record for its own file, leaving behind only a flag that says
        // whether the message had it.
        for (const auto &[part, flag] :
             {std::pair{qmkeys::body, qmkeys::hasText}, std::pair{qmkeys::jpegImage, qmkeys::hasImage},
              std::pair{qmkeys::gsmAudio, qmkeys::hasAudio}}) {
            EXPECT_FALSE(record.contains(part));
            EXPECT_EQ(record.value(flag), QVariant(c.in.contains(part)));
        }
        EXPECT_EQ(record.value(qmkeys::hasRead), QVariant(false));
        EXPECT_EQ(record.value(qmkeys::hasReplied), QVariant(false));
        if (c.in.contains(qmkeys::date)) {
            EXPECT_EQ(record.value(qmkeys::date).toDateTime(), given);
        } else {
            EXPECT_GE(record.value(qmkeys::date).toDateTime(), before);
        }
        EXPECT_EQ(record.value(qmkeys::scrambleLevel), c.scrambleLevel);
        // The list holds the very object handed back, not a copy.
        EXPECT_EQ(box->messages().last(), stored); // the list holds the record handed back
        // The stored record and the caller's rewritten map hold the same values.
        EXPECT_EQ(stored->toMap(), record);
    }
    // The first message in the box is the full-message case, whose parts are read back from their
    // files through its uuid.
    const QVariantMap full = box->messages().first()->toMap();
    EXPECT_EQ(box->getTextForMessage(full), QStringLiteral("b"));
    EXPECT_EQ(box->getImageForMessage(full), QByteArray("jpg"));
    EXPECT_EQ(box->getAudioForMessage(full), QByteArray(330, 'g'));
    // The bare message had no body, so no text is found; the accessor also accepts a header, not
    // only a map.
    EXPECT_EQ(box->getTextForMessage(*box->messages().at(1)), std::nullopt);
}

TEST_F(QMManagerTest, MessagesSurviveReopeningAndUpdatesAndDeletesWriteThrough) {
    // A non-ASCII body, a 20000-byte image and 660 bytes of audio go through the Text, Images and
    // Audio files.
    QVariantMap withAll{{qmkeys::subject, QStringLiteral("one")},
                        {qmkeys::body, QStringLiteral("text \u00e6")},
                        {qmkeys::jpegImage, QByteArray(20000, 'j')},
                        {qmkeys::gsmAudio, QByteArray(660, 'a')}};
    QVariantMap textOnly{{qmkeys::subject, QStringLiteral("two")}, {qmkeys::body, QStringLiteral("t")}};
    {
        auto box = open();
        // The session does not scramble by default, so asking for scrambling leaves the records
        // exactly as addMessage rewrote them.
        ASSERT_TRUE(box->addMessage(withAll, true));
        ASSERT_TRUE(box->addMessage(textOnly, true));
    }
    // Reopening reads everything back from the files; withAll and textOnly now hold the rewritten
    // records, so they compare with what is listed.
    auto box = open();
    ASSERT_EQ(box->messages().size(), 2);
    EXPECT_TRUE(values(*box).contains(withAll) && values(*box).contains(textOnly));
    EXPECT_EQ(box->getImageForMessage(withAll), QByteArray(20000, 'j'));

    // The listed record is changed in place and written; a copy written later updates that same object.
    const QMRecord listed = box->messages().at(values(*box).indexOf(textOnly));
    listed->insert(qmkeys::hasRead, true);
    ASSERT_TRUE(box->updateMessage(listed));
    // A separate object with the same uuid; after updateMessage with it, the listed record ends
    // equal to it, rating included.
    auto copy = std::make_shared<QMHeader>(*listed);
    copy->insert(qmkeys::rating, 1);
    ASSERT_TRUE(box->updateMessage(copy));
    EXPECT_TRUE(box->messages().contains(listed));
    EXPECT_EQ(*listed, *copy);
    const QVariantMap read = listed->toMap();
    {
        // Read directly with the login name as password, the Headers file holds the updated
        // record.
        auto headers = Database::open(file(QStringLiteral("Inbox"), QStringLiteral("Headers")));
        headers->setPassword(name);
        EXPECT_EQ(headers->objectForKey(read.value(qmkeys::uuid).toString()).toMap(), read);
    }

    const int audioRecords = Database::open(file(QStringLiteral("Inbox"), QStringLiteral("Audio")))->count();
    ASSERT_TRUE(box->deleteMessage(read)); // no audio: the Audio file stays as it is
    EXPECT_EQ(Database::open(file(QStringLiteral("Inbox"), QStringLiteral("Audio")))->count(), audioRecords);
    // Without a uuid there is nothing to look up, so the delete fails.
    EXPECT_FALSE(box->deleteMessage({{qmkeys::subject, QStringLiteral("no uuid")}}));
    box.reset();

    box = open();
    EXPECT_EQ(values(*box), QList<QVariantMap>{withAll});
    // Deleting the last message removes its text, image and audio as well.
    ASSERT_TRUE(box->deleteMessage(withAll));
    EXPECT_EQ(box->getAudioForMessage(withAll), std::nullopt);
    // Each file, Headers included, lists no key once the box is empty.
    for (const QString &type : kTypes)
        EXPECT_EQ(Database::open(file(QStringLiteral("Inbox"), type))->allKeys(), QStringList{});
}

TEST_F(QMManagerTest, HeadersPasswordFollowsTheFileVersion) {
    const QVariantMap old{{qmkeys::uuid, QStringLiteral("old")},
                          {qmkeys::subject, QStringLiteral("earlier")}};
    // The files are written before any box exists, so the folder is made by hand.
    QDir().mkpath(QMManager::quickMessagesFolder(name));
    {
        // An earlier store: records, no version, enciphered under the user ID.
        auto headers = Database::open(file(QStringLiteral("Inbox"), QStringLiteral("Headers")));
        // The old Inbox file gets no version and the decimal user ID as its password.
        headers->setPassword(QStringLiteral("4711"));
        headers->setObject(old, QStringLiteral("old"));
        // A current store whose headers were written under another password.
        auto other = Database::open(file(QStringLiteral("Outbox"), QStringLiteral("Headers")));
        other->setVersion(1);
        other->setPassword(QStringLiteral("someone else"));
        other->setObject(old, QStringLiteral("old"));
    }
    // The box reads the old file with the user ID as password and leaves its version at 0 rather
    // than raising it.
    EXPECT_EQ(values(*open(QStringLiteral("Inbox"))), QList<QVariantMap>{old});
    EXPECT_EQ(Database::open(file(QStringLiteral("Inbox"), QStringLiteral("Headers")))->version(), 0);
    // A versioned file is read under the login name, so records written under any other password
    // are not listed.
    EXPECT_TRUE(open(QStringLiteral("Outbox"))->messages().isEmpty());

    auto box = open(QStringLiteral("Outbox")); // new headers go under the login name
    QVariantMap added{{qmkeys::subject, QStringLiteral("new")}};
    ASSERT_TRUE(box->addMessage(added, false));
    box.reset();
    auto headers = Database::open(file(QStringLiteral("Outbox"), QStringLiteral("Headers")));
    headers->setPassword(name);
    EXPECT_EQ(headers->objectForKey(added.value(qmkeys::uuid).toString()), QVariant(added));
}

TEST_F(QMManagerTest, BrokenFilesAreRepairedAndTheOriginalKeptAside) {
    QList<QVariantMap> added;
    {
        auto box = open();
        for (int i = 0; i < 20; ++i) {
            QVariantMap m{{qmkeys::subject, QStringLiteral("m%1").arg(i)},
                          {qmkeys::body, QStringLiteral("b")}};
            ASSERT_TRUE(box->addMessage(m, false));
            added << m;
        }
    }
    const QString headers = file(QStringLiteral("Inbox"), QStringLiteral("Headers"));
    QFile damaged(headers);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    const QByteArray original = damaged.readAll();
    damaged.seek(0);
    // Only the first eight bytes change; the rest of the file still holds all 20 records.
    damaged.write("garbage!"); // spoils the file's magic header
    damaged.close();
    QFile garbage(file(QStringLiteral("Inbox"), QStringLiteral("Audio")));
    // The Audio file is replaced whole by bytes that are not a store at all.
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly | QIODevice::Truncate));
    garbage.write(QByteArray(4096, 'z'));
    garbage.close();

    auto box = open();
    ASSERT_TRUE(box->hasHeadersFile() && box->hasAudioFile());
    // All 20 messages come back from the damaged Headers file, and the replaced Audio file takes a
    // new clip.
    EXPECT_EQ(box->messages().size(), added.size());
    for (const QVariantMap &m : added)
        EXPECT_TRUE(values(*box).contains(m));
    QVariantMap more{{qmkeys::gsmAudio, QByteArray(330, 'x')}};
    EXPECT_TRUE(box->addMessage(more, false));

    // Each damaged file is renamed aside with a .broken- suffix next to its replacement, two of
    // them here.
    const QStringList aside = QDir(QMManager::quickMessagesFolder(name))
                                  .entryList({QStringLiteral("Inbox * v3.qmdb.broken-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 2);
    for (const QString &entry : aside) {
        QFile kept(QMManager::quickMessagesFolder(name) + QLatin1Char('/') + entry);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        const QByteArray bytes = kept.readAll();
        // Each kept file is the damaged one as it was: the Headers copy starts with the
        // overwritten bytes and matches the original everywhere after them.
        EXPECT_TRUE(bytes.startsWith("garbage!") || bytes == QByteArray(4096, 'z'));
        if (entry.startsWith(QStringLiteral("Inbox Headers"))) {
            EXPECT_EQ(bytes.mid(8), original.mid(8));
        }
    }
}

// Stores damaged by changing bytes of a valid one: what can be read is listed, the damaged file is kept
// aside, and the box stores new messages again.
class DamagedStoreTest : public QMManagerTest {
protected:
    // Adds count messages with a body through a box that is destroyed on return, so the next open
    // starts fresh on those files; the rewritten maps are returned for comparison.
    QList<QVariantMap> fill(int count) {
        QList<QVariantMap> added;
        auto box = open();
        for (int i = 0; i < count; ++i) {
            QVariantMap m{{qmkeys::subject, QStringLiteral("m%1").arg(i)},
                          {qmkeys::body, QStringLiteral("b")}};
            EXPECT_TRUE(box->addMessage(m, false));
            added << m;
        }
        return added;
    }
    // Changes the int at the offset of the headers file.
    void poke(qint64 offset, qint32 value) {
        QFile f(file(QStringLiteral("Inbox"), QStringLiteral("Headers")));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(offset);
        // The four bytes of the int are written in memory order over the existing bytes, not
        // inserted.
        f.write(reinterpret_cast<const char *>(&value), sizeof value);
    }
    // The offset of the record stored under the key: its header of seven ints comes just before it.
    qint64 recordOf(const QString &key) {
        QFile f(file(QStringLiteral("Inbox"), QStringLiteral("Headers")));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        // The first occurrence of the key's UTF-8 bytes is taken as the key, and the record starts
        // 28 bytes, seven ints of four bytes, before it.
        const qint64 at = f.readAll().indexOf(key.toUtf8());
        EXPECT_GT(at, 28);
        return at - 28;
    }
    // Counts the Headers files set aside, so each case needs a fresh name to start from none.
    qsizetype keptAside() const {
        return QDir(QMManager::quickMessagesFolder(name))
            .entryList({QStringLiteral("Inbox Headers v3.qmdb.broken-*")}, QDir::Files)
            .size();
    }
    // Confirms that the repaired box adds a message, lists it and reads its text back.
    void expectStoresAgain(QMManager &box) {
        QVariantMap more{{qmkeys::body, QStringLiteral("after")}};
        const qsizetype before = box.messages().size();
        ASSERT_TRUE(box.addMessage(more, false));
        EXPECT_EQ(box.messages().size(), before + 1);
        EXPECT_EQ(box.getTextForMessage(more), QStringLiteral("after"));
    }
};

TEST_F(DamagedStoreTest, ABrokenRecordCostsOnlyItself) {
    const struct {
        const char *what;
        int field; // of the record's header: flags, hash, key size, value size, padding, left, right
        qint32 value;
    } cases[] = {
        {"value size past the end of the file", 3, 0x7fffff00},
        {"key size past the end of the file", 2, 0x7fffff00},
        {"negative value size", 3, -5},
        {"child offset out of the file", 6, 0x7ffffff0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh name gives each case its own undamaged files.
        name = QStringLiteral("damaged-%1").arg(++serial);
        const QList<QVariantMap> added = fill(6);
        // field * 4 is the byte offset of that int within the record header; for example, 12 for
        // the value size.
        poke(recordOf(added.at(2).value(qmkeys::uuid).toString()) + c.field * 4, c.value);

        auto box = open();
        for (const QVariantMap &m : added) {
            // Only the damaged record may be missing; every other record must still be listed.
            if (m != added.at(2)) {
                EXPECT_TRUE(values(*box).contains(m)) << m.value(qmkeys::subject).toString().toStdString();
            }
        }
        EXPECT_LE(keptAside(), 1);
        expectStoresAgain(*box);
        const qsizetype listed = box->messages().size();
        box.reset();
        // Reopening lists the same count, so the repair was written to disk and is not redone on
        // each open.
        EXPECT_EQ(open()->messages().size(), listed);
    }
}

TEST_F(DamagedStoreTest, DamagedHeadersAreNeitherTrustedNorNeeded) {
    // One bit of the bucket count: more buckets than the file holds, or fewer, which sends QDBM's walk
    // and look-ups to the wrong places.
    const qint32 buckets = 8191;
    // Offsets into the file header, as the labels say: 0 for the magic, 24 for the file size, 32
    // for the bucket count and 40 for the record count.
    const struct {
        const char *what;
        qint64 offset;
        qint32 value;
    } cases[] = {
        {"record count in the billions", 40, 0x7ffffff0},
        {"file size wrong", 24, 12},
        {"record count below zero", 40, -1},
        {"a bit more buckets than the file holds", 32, buckets ^ 0x2000},
        {"a bit fewer buckets", 32, buckets ^ 0x1000},
        {"one bucket less", 32, buckets ^ 1},
        {"bucket array larger than the file", 32, 0x3fffffff},
        {"no bucket array", 32, 0},
        {"no magic", 0, 0x21212121},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        name = QStringLiteral("damaged-%1").arg(++serial);
        const QList<QVariantMap> added = fill(4);
        poke(c.offset, c.value);
        auto box = open();
        EXPECT_EQ(values(*box).size(), 4);
        for (const QVariantMap &m : added)
            EXPECT_TRUE(values(*box).contains(m));
        // Exactly one repair is reported, keeping all 4 messages and losing none, so the records
        // are recovered without relying on the damaged header fields.
        const QList<StoreRepair> repairs = box->takeRepairs();
        ASSERT_EQ(repairs.size(), 1);
        EXPECT_EQ(repairs[0].box, QStringLiteral("Inbox"));
        EXPECT_EQ(repairs[0].type, QStringLiteral("Headers"));
        EXPECT_EQ(repairs[0].kept, 4);
        EXPECT_EQ(repairs[0].lost, 0);
        EXPECT_EQ(keptAside(), 1);
        EXPECT_TRUE(box->takeRepairs().isEmpty()) << "told once";
        expectStoresAgain(*box);
    }
}

// One damaged byte of a box of messages: the repair keeps every message whose record can still be read,
// the count says what was kept and lost, the damaged file lies aside as it was, and the box lists and
// stores from then on.
TEST_F(DamagedStoreTest, ADamagedByteCostsAtMostItsOwnMessageAndTheCountsSaySo) {
    // at counts bytes from the start of the record. 3 * 4 is the value-size int and 4 * 4 the
    // padding int; 28 is the key, after the seven-int header. 28 + 12 is the version record's
    // value, after its twelve-character key, and 28 + 36 a message's value, after its 36-character
    // uuid.
    const struct {
        const char *what;
        int messages;
        int record;  // the damaged record: -1 for the version record
        qint64 at;   // from the start of that record
        quint8 mask; // the bits changed
        int kept;
        int lost;
    } cases[] = {
        // QDBM's walk jumps over the records after it, or ends as if at the end of the file.
        {"a record's value size, one bit up", 21, 5, 3 * 4 + 1, 0x02, 21, 0},
        {"a record's value size, one bit down", 21, 5, 3 * 4, 0x01, 21, 0},
        {"a record's padding size", 21, 5, 4 * 4, 0x40, 21, 0},
        {"the version record's value size", 5, -1, 3 * 4 + 2, 0x01, 5, 0},
        {"the version record's value", 5, -1, 28 + 12 + 1, 0x10, 5, 0},
        {"an enciphered value", 21, 9, 28 + 36 + 1, 0x04, 20, 1},
        {"a key", 21, 9, 28 + 3, 0x01, 20, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        name = QStringLiteral("damaged-%1").arg(++serial);
        const QList<QVariantMap> added = fill(c.messages);
        const QString key =
            c.record < 0 ? QStringLiteral("_qmdbVersion") : added.at(c.record).value(qmkeys::uuid).toString();
        const QString headers = file(QStringLiteral("Inbox"), QStringLiteral("Headers"));
        QByteArray damaged;
        {
            QFile f(headers);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            damaged = f.readAll();
            // recordOf reads the file before the changed bytes are written back, so the key is
            // still found in the case that damages it.
            const qint64 at = recordOf(key) + c.at;
            damaged[at] = char(quint8(damaged[at]) ^ c.mask);
            f.seek(0);
            f.write(damaged);
        }

        auto box = open();
        const QList<StoreRepair> repairs = box->takeRepairs();
        ASSERT_EQ(repairs.size(), 1);
        EXPECT_EQ(repairs[0].kept, c.kept);
        EXPECT_EQ(repairs[0].lost, c.lost);
        // asidePath names the file kept aside, whose bytes must match the damaged ones exactly.
        QFile aside(repairs[0].asidePath);
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_TRUE(aside.readAll() == damaged) << "the damaged file lies aside as it was";
        EXPECT_EQ(box->messages().size(), c.kept);
        for (int i = 0; i < c.messages; ++i) {
            if (i != c.record) {
                EXPECT_TRUE(values(*box).contains(added.at(i))) << i;
            }
        }
        expectStoresAgain(*box);
        box.reset();
        box = open();
        // The message stored after the repair survives a reopen, and no second repair is reported.
        EXPECT_EQ(box->messages().size(), c.kept + 1);
        EXPECT_TRUE(box->takeRepairs().isEmpty());
        EXPECT_EQ(keptAside(), 1);
    }
}

TEST_F(QMManagerTest, AMissingPicturesOrClipsFileIsMadeAgain) {
    auto box = open();
    for (const QString &type : {QStringLiteral("Images"), QStringLiteral("Audio")}) {
        SCOPED_TRACE(type.toStdString());
        // Each round deletes one file while the box is open; the next add must create it again and
        // store its part there.
        ASSERT_TRUE(QFile::remove(file(QStringLiteral("Inbox"), type)));
        QVariantMap m{{qmkeys::jpegImage, QByteArray("jpg")}, {qmkeys::gsmAudio, QByteArray(33, 'g')}};
        ASSERT_TRUE(box->addMessage(m, false));
        EXPECT_TRUE(QFile::exists(file(QStringLiteral("Inbox"), type)));
        EXPECT_EQ(box->getImageForMessage(m), QByteArray("jpg"));
        EXPECT_EQ(box->getAudioForMessage(m), QByteArray(33, 'g'));
    }
}

TEST_F(QMManagerTest, SecondInstanceNeitherHangsNorTakesALockForDamage) {
    auto first = open();
    QVariantMap kept{{qmkeys::body, QStringLiteral("kept")}};
    ASSERT_TRUE(first->addMessage(kept, false));

    // The child opens the same box while the parent's box still holds the files.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // If the child blocks, SIGALRM ends it after ten seconds, and the WIFEXITED check below
        // fails.
        alarm(10); // a hang fails the test instead of blocking it
        QMManager second(kUserID, name, QStringLiteral("Inbox"));
        int failures = 0;
        // Each failed expectation adds one to the exit status, so 0 means every check held.
        failures += second.hasHeadersFile() || second.hasTextFile() || second.hasImagesFile() ||
                    second.hasAudioFile();
        QVariantMap message{{qmkeys::body, QStringLiteral("not stored")}};
        const QVariantMap before = message;
        failures += second.addMessage(message, true) != nullptr;
        failures += message != before; // handed back unchanged, so the caller loses nothing
        _exit(failures);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the second instance did not finish";
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // A locked file must not be mistaken for damage, so nothing is set aside.
    const QStringList aside =
        QDir(QMManager::quickMessagesFolder(name)).entryList({QStringLiteral("*.broken-*")}, QDir::Files);
    EXPECT_TRUE(aside.isEmpty());
    // Once the first box is closed, a new one lists just the message stored before the child ran.
    first.reset();
    EXPECT_EQ(values(*open()), QList<QVariantMap>{kept});
}

TEST_F(QMManagerTest, CompactingReportsSizes) {
    auto box = open();
    QVariantMap m{{qmkeys::jpegImage, QByteArray(50000, 'i')}};
    ASSERT_TRUE(box->addMessage(m, false));
    ASSERT_TRUE(box->deleteMessage(m));
    // The deleted 50000-byte image still takes room in the Images file until compaction, which
    // reports the sizes before and after.
    const QMManager::Sizes sizes = box->optimizeImages();
    EXPECT_GT(sizes.before, 50000u);
    EXPECT_LT(sizes.after, sizes.before);
}

// A session that ends while the optimiser compacts: closing the box stops the compaction and closes every
// file, so the next session's box is the only one on them, and whoever still holds the old box finds it
// closed rather than writing through a second handle.
TEST_F(QMManagerTest, ClosingABoxStopsItsCompactionAndLetsGoOfEveryFile) {
    constexpr int kCount = 300;
    {
        // Written straight into the files (one synchronisation, not one per message): big enough that the
        // compaction is still copying when the box is closed.
        QDir().mkpath(QMManager::quickMessagesFolder(name));
        // 300 images of 100000 bytes each, about 30 MB, with the headers at version 1 under the
        // login name so the box reads them.
        auto headers = Database::open(file(QStringLiteral("Inbox"), QStringLiteral("Headers")));
        auto images = Database::open(file(QStringLiteral("Inbox"), QStringLiteral("Images")));
        ASSERT_TRUE(headers && images);
        headers->setVersion(1);
        headers->setPassword(name);
        for (int i = 0; i < kCount; ++i) {
            const QString uuid = QStringLiteral("m%1").arg(i);
            ASSERT_TRUE(
                headers->setObject(QVariantMap{{qmkeys::uuid, uuid}, {qmkeys::hasImage, true}}, uuid));
            ASSERT_TRUE(images->setObject(QByteArray(100000, char(i)), uuid));
        }
        ASSERT_TRUE(headers->synchronize() && images->synchronize());
    }
    auto box = open();
    ASSERT_EQ(box->messages().size(), kCount);
    const QVariantMap first{{qmkeys::uuid, QStringLiteral("m0")}, {qmkeys::hasImage, true}};
    const QVariantMap last{{qmkeys::uuid, QStringLiteral("m299")}, {qmkeys::hasImage, true}};
    const QString copy = file(QStringLiteral("Inbox"), QStringLiteral("Images")) + QStringLiteral(".dptmp");
    // Compaction runs on another thread while this one closes the box during the copy.
    std::thread worker([&] { box->optimizeImages(); });
    QDeadlineTimer deadline(30000);
    // Waits until the temporary copy passes 1000000 bytes, for at most 30 seconds, so that close
    // lands while the copy is being made.
    while (QFileInfo(copy).size() < 1000000 && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    box->close();
    worker.join();
    // After close, the temporary copy is gone, no file is held, and calls fail instead of
    // reopening files.
    EXPECT_TRUE(box->isClosed());
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_FALSE(box->hasHeadersFile() || box->hasTextFile() || box->hasImagesFile() || box->hasAudioFile());
    QVariantMap late{{qmkeys::body, QStringLiteral("late")}};
    EXPECT_FALSE(box->addMessage(late, false));
    EXPECT_EQ(box->getImageForMessage(first), std::nullopt);
    EXPECT_FALSE(box->hasTextFile()) << "a closed box opens nothing again";

    // No handle of this process is left on the files: a process of its own takes their locks at once.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // A separate process would block or fail on any lock this one still held; it must list all 300
    // messages and add one within 60 seconds.
    if (child == 0) {
        alarm(60);
        QMManager next(kUserID, name, QStringLiteral("Inbox"));
        QVariantMap m{{qmkeys::body, QStringLiteral("next")}};
        _exit(next.hasImagesFile() && next.messages().size() == kCount && next.addMessage(m, false) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    box.reset();
    auto reopened = open();
    // After the closed box is destroyed, a reopened box sees the child's message as well, the last
    // image intact and no repair.
    EXPECT_EQ(reopened->messages().size(), kCount + 1);
    EXPECT_EQ(reopened->getImageForMessage(last), QByteArray(100000, char(299)));
    EXPECT_TRUE(reopened->takeRepairs().isEmpty());
}

// Headers files whose links send QDBM round for good (the fuzz target's time-outs are kept beside it):
// each opens in a bounded time as a damaged file, is set aside and replaced, and the box stores again.
TEST_F(DamagedStoreTest, HeadersFilesThatKeptQdbmGoingForeverOpenInBoundedTime) {
    QStringList inputs;
    // The corpus files named hang-* are Headers files copied in as they are; at least two must be
    // present.
    const QDir corpus(QStringLiteral(ORVO_SOURCE_DIR "/tests/fuzz/corpus/StoreFile"));
    for (const QString &input : corpus.entryList({QStringLiteral("hang-*")}, QDir::Files))
        inputs << corpus.filePath(input);
    ASSERT_GE(inputs.size(), 2);
    for (const QString &input : inputs) {
        SCOPED_TRACE(input.toStdString());
        // Each input starts in an empty folder, so keptAside counts only this input's copy.
        QDir(QMManager::quickMessagesFolder(name)).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(QMManager::quickMessagesFolder(name)));
        ASSERT_TRUE(QFile::copy(input, file(QStringLiteral("Inbox"), QStringLiteral("Headers"))));
        // Opening runs in a child process, so a hang can be ended without taking the test process
        // with it.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            QMManager box(kUserID, name, QStringLiteral("Inbox"));
            QVariantMap m{{qmkeys::body, QStringLiteral("stored")}};
            const bool stored =
                box.addMessage(m, false) && box.getTextForMessage(m) == QStringLiteral("stored");
            // The child succeeds only if a repair was reported and a message was stored and read
            // back.
            _exit(stored && !box.takeRepairs().isEmpty() ? 0 : 1);
        }
        // Generous: a hang is what is looked for, not a speed.
        int status = 0;
        // Polls the child without blocking for up to 60 seconds; on time-out the child is killed
        // and reaped before the test fails.
        const bool ended = QTest::qWaitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, 60000);
        if (!ended) {
            ::kill(child, SIGKILL);
            waitpid(child, &status, 0);
        }
        ASSERT_TRUE(ended) << "opening the box never ended";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(keptAside(), 1);
    }
}

} // namespace
