#include "messages/Database.h"
#include "messages/DepotCheck.h"

#include <QColor>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class DatabaseTest : public testing::Test {
protected:
    QString path(const QString &name = QStringLiteral("store.qmdb")) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

QByteArray dpmgr(const QStringList &arguments) {
    QProcess process;
    process.start(QStringLiteral("dpmgr"), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0) return QByteArray("<failed>");
    return process.readAllStandardOutput();
}

bool haveDpmgr() {
    return !QStandardPaths::findExecutable(QStringLiteral("dpmgr")).isEmpty();
}

TEST(DatabaseCipher, IsRC4KeyedBySHA1OfBigEndianUTF16) {
    // Worked out independently: RC4 keyed by SHA-1(FE FF + UTF-16BE("alicé")).
    const QByteArray clear("hello quick message");
    const QByteArray cipher = Database::cipherRC4(QStringLiteral("alic\u00e9"), clear);
    EXPECT_EQ(cipher.toHex(), QByteArray("e12b2392c9c71068503a888135aa1e2a065390"));
    EXPECT_EQ(Database::cipherRC4(QStringLiteral("alic\u00e9"), cipher), clear);
    EXPECT_EQ(Database::cipherRC4(QStringLiteral("alic\u00e9"), clear),
              cipher); // the key stream is the password's
}

TEST_F(DatabaseTest, ValuesRoundTripWithAndWithoutPassword) {
    const QVariantMap record{{QStringLiteral("subject"), QStringLiteral("Hi \u00e5")},
                             {QStringLiteral("userID"), -5},
                             {QStringLiteral("hasRead"), true},
                             {QStringLiteral("date"), QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58))},
                             {QStringLiteral("textColor"), QColor::fromRgbF(0.1f, 0.2f, 0.3f, 0.4f)},
                             {QStringLiteral("font"), QFont(QStringLiteral("DejaVu Serif"), 13, QFont::Bold)},
                             {QStringLiteral("list"), QVariantList{1, QStringLiteral("two")}}};
    for (const std::optional<QString> &password :
         {std::optional<QString>(), std::optional(QStringLiteral("pw"))}) {
        SCOPED_TRACE(password.value_or(QStringLiteral("<none>")).toStdString());
        QFile::remove(path());
        auto db = Database::open(path());
        ASSERT_TRUE(db);
        EXPECT_EQ(db->version(), 0);
        EXPECT_EQ(db->count(), 0);
        db->setVersion(1);
        db->setPassword(password);
        ASSERT_TRUE(db->setObject(record, QStringLiteral("k\u00fc")));
        ASSERT_TRUE(db->setObject(QByteArray(3000, '\xA5'), QStringLiteral("bytes")));
        db->synchronize();
        db.reset();

        db = Database::open(path());
        ASSERT_TRUE(db);
        EXPECT_EQ(db->version(), 1); // written before the password, so readable without it
        db->setPassword(password);
        EXPECT_EQ(db->objectForKey(QStringLiteral("k\u00fc")), QVariant(record));
        EXPECT_EQ(db->objectForKey(QStringLiteral("bytes")).toByteArray(), QByteArray(3000, '\xA5'));
        EXPECT_EQ(db->count(), 3);
        EXPECT_EQ(db->allValues().size(), 2);
    }
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(DatabaseTest, WrongPasswordReadsNothingAndWalksSkip) {
    auto db = Database::open(path());
    ASSERT_TRUE(db);
    db->setPassword(QStringLiteral("right"));
    db->setObject(QStringLiteral("secret"), QStringLiteral("a"));
    db->setPassword(QStringLiteral("wrong"));
    EXPECT_FALSE(db->objectForKey(QStringLiteral("a")).isValid());
    EXPECT_TRUE(db->allValues().isEmpty());
    db->setPassword(std::nullopt);
    EXPECT_FALSE(db->objectForKey(QStringLiteral("a")).isValid());
    db->setObject(QStringLiteral("plain"), QStringLiteral("b"));
    db->setPassword(QStringLiteral("right"));
    EXPECT_EQ(db->allValues(), QVariantList{QStringLiteral("secret")});
}

TEST_F(DatabaseTest, WalksNeverYieldTheVersionRecord) {
    auto db = Database::open(path());
    ASSERT_TRUE(db);
    db->setVersion(1);
    EXPECT_EQ(db->count(), 1);
    EXPECT_TRUE(db->allKeys().isEmpty() && db->allValues().isEmpty());
    db->setObject(1, QStringLiteral("_qmdbVersionX"));
    EXPECT_EQ(db->allKeys(), QStringList{QStringLiteral("_qmdbVersionX")});
    EXPECT_FALSE(db->objectForKey(QStringLiteral("absent")).isValid());
    EXPECT_FALSE(db->removeObjectForKey(QStringLiteral("absent")));
    EXPECT_TRUE(db->removeObjectForKey(QStringLiteral("_qmdbVersionX")));
    EXPECT_EQ(
        db->objectsForKeys({QStringLiteral("_qmdbVersion"), QStringLiteral("x")}, QStringLiteral("none")),
        (QVariantList{1, QStringLiteral("none")}));
}

// A value as the archive's streamed form holds it: the QVariant as QDataStream writes it.
QByteArray streamedArchive(const QByteArray &stream) {
    const quint32 size = qToLittleEndian(quint32(stream.size()));
    return "ORVA\x0d" + QByteArray(reinterpret_cast<const char *>(&size), 4) + stream;
}

QByteArray streamed(const QVariant &value) {
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << value;
    return streamedArchive(bytes);
}

TEST_F(DatabaseTest, ForeignBytesAreNoValue) {
    // Values put by another tool, cut short or nested without end: nothing, never a crash.
    const QByteArray good =
        Database::archive(QVariantMap{{QStringLiteral("k"), QVariantList{1, QStringLiteral("s")}}});
    ASSERT_TRUE(Database::unarchive(good).isValid());
    ASSERT_TRUE(Database::unarchive(streamed(QColor(Qt::red))).isValid());
    QList<QByteArray> bad = {
        QByteArray(), QByteArray("ORVA"), QByteArray("ORVA\x0a\xff\xff\xff\xff", 9),
        QByteArray("ORVA\x06\xff\xff\xff\x7f", 9), QByteArray(5000, 'x'), good + QByteArray(1, '\0'),
        QByteArray("ORVA") + QByteArray("\x09\x01\0\0\0", 5).repeated(100) + "\x01",
        // Only colours come through Qt's stream readers, which size containers by the counts they
        // read: this list of texts claims four billion entries, room for which was made at once.
        streamed(QStringList{QStringLiteral("a")}),
        streamedArchive(QByteArray("\0\0\0\x0b\0\xff\xff\xff\xf0", 9)),
        QByteArray("ORVA\x0e\x02\0\0\0x\0y\0", 10), // a font without a description
    };
    for (qsizetype cut = 1; cut < good.size(); ++cut)
        bad << good.left(cut);
    for (const QByteArray &bytes : bad)
        EXPECT_FALSE(Database::unarchive(bytes).isValid()) << bytes.toHex().constData();
}

TEST_F(DatabaseTest, FilesAreReadableByDpmgr) {
    if (!haveDpmgr()) GTEST_SKIP() << "dpmgr (qdbm-util) is not installed";
    {
        auto db = Database::open(path());
        ASSERT_TRUE(db);
        db->setVersion(1);
        db->setObject(QStringLiteral("text"), QStringLiteral("uuid-1"));
        db->synchronize();
    }
    QList<QByteArray> keys = dpmgr({QStringLiteral("list"), QStringLiteral("-k"), path()}).split('\n');
    keys.removeAll(QByteArray());
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (QList<QByteArray>{"_qmdbVersion", "uuid-1"}));
    EXPECT_EQ(dpmgr({QStringLiteral("get"), QStringLiteral("-n"), path(), QStringLiteral("uuid-1")}),
              Database::archive(QStringLiteral("text")));
    EXPECT_TRUE(dpmgr({QStringLiteral("inform"), path()}).contains("records: 2"));

    ASSERT_NE(dpmgr({QStringLiteral("create"), path(QStringLiteral("made.qmdb"))}), QByteArray("<failed>"));
    auto made = Database::open(path(QStringLiteral("made.qmdb")));
    ASSERT_TRUE(made);
    EXPECT_EQ(made->count(), 0);
}

TEST_F(DatabaseTest, BrokenFileIsReportedAsBroken) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(4096, 'z'));
    file.close();
    Database::OpenError error = Database::OpenError::None;
    EXPECT_FALSE(Database::open(path(), &error));
    EXPECT_EQ(error, Database::OpenError::Broken);
}

// A store of count records of valueBytes each, with every other one deleted again, as a box that kept
// half of its messages leaves it.
void fillHalfDeleted(Database &db, int count, int valueBytes) {
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(db.setObject(QByteArray(valueBytes, char(i)), QStringLiteral("key-%1").arg(i)));
    for (int i = 1; i < count; i += 2)
        ASSERT_TRUE(db.removeObjectForKey(QStringLiteral("key-%1").arg(i)));
    ASSERT_TRUE(db.synchronize());
}

// How many of the records fillHalfDeleted kept read back whole.
int keptRecords(Database &db, int count, int valueBytes) {
    int kept = 0;
    for (int i = 0; i < count; i += 2)
        kept +=
            db.objectForKey(QStringLiteral("key-%1").arg(i)).toByteArray() == QByteArray(valueBytes, char(i));
    return kept;
}

TEST_F(DatabaseTest, CompactingReplacesTheFileWholeAndLeavesNothingBehind) {
    auto db = Database::open(path());
    ASSERT_TRUE(db);
    ASSERT_NO_FATAL_FAILURE(fillHalfDeleted(*db, 200, 2000));
    const quint64 before = db->size();
    ASSERT_TRUE(db->optimize());
    EXPECT_LT(db->size(), before / 2 + 20000);
    EXPECT_EQ(keptRecords(*db, 200, 2000), 100);
    // The handle is the new file's: what is written now is there when the file is opened again.
    ASSERT_TRUE(db->setObject(QStringLiteral("after"), QStringLiteral("late")));
    ASSERT_TRUE(db->synchronize());
    EXPECT_TRUE(db->isStillAtPath());
    db.reset();
    db = Database::open(path());
    ASSERT_TRUE(db);
    EXPECT_EQ(db->count(), 101);
    EXPECT_EQ(db->objectForKey(QStringLiteral("late")), QVariant(QStringLiteral("after")));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("store.qmdb")});
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Stopped, it leaves the file as it was.
    const std::atomic<bool> stop{true};
    const quint64 size = db->size();
    EXPECT_FALSE(db->optimize(&stop));
    EXPECT_EQ(db->size(), size);
    EXPECT_EQ(db->count(), 101);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("store.qmdb")});
}

// A compaction killed at any moment: the store's file holds every record, and the next open leaves no copy
// beside it.
TEST_F(DatabaseTest, ACompactionKilledAtAnyPointLosesNothing) {
    constexpr int kCount = 400;
    constexpr int kBytes = 6000;
    {
        auto db = Database::open(path());
        ASSERT_TRUE(db);
        ASSERT_NO_FATAL_FAILURE(fillHalfDeleted(*db, kCount, kBytes));
    }
    for (int point = 0; point < 24; ++point) {
        SCOPED_TRACE(point);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            auto db = Database::open(path());
            for (;;) // compacts until killed
                if (!db || !db->optimize()) _exit(1);
        }
        // Killed a little later each time, so the kills fall all over the copy, the rename and the next run.
        QThread::usleep(unsigned(1000 + point * 2500));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the compaction failed by itself";

        // The store's name holds a whole file, not only once a copy left beside it is settled.
        const DepotCheck::Result left = DepotCheck::check(path());
        EXPECT_EQ(left.state, DepotCheck::State::Sound) << left.fault.toStdString();
        EXPECT_EQ(left.records, kCount / 2);
        auto db = Database::open(path());
        ASSERT_TRUE(db);
        EXPECT_EQ(db->count(), kCount / 2);
        EXPECT_EQ(keptRecords(*db, kCount, kBytes), kCount / 2);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("store.qmdb")});
        if (HasFailure()) return;
    }
}

// QDBM's own compaction (which earlier versions used) empties the store once its copy is whole and copies
// the copy back: cut short there, the copy holds everything and takes the store's place. A copy cut short
// while it was written is incomplete and goes; the store it was made from stands.
TEST_F(DatabaseTest, ACopyLeftByACompactionCutShortIsSettledAtTheNextOpen) {
    QByteArray whole;
    {
        auto db = Database::open(path());
        ASSERT_TRUE(db);
        ASSERT_NO_FATAL_FAILURE(fillHalfDeleted(*db, 60, 500));
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        whole = file.readAll();
    }
    const QString copy = path() + QStringLiteral(".dptmp");
    const struct {
        const char *when;
        QByteArray store;
        QByteArray copy;
    } cases[] = {
        {"emptied before the copy back", QByteArray(), whole},
        {"part copied back", whole.left(whole.size() / 2), whole},
        {"while the copy was written", whole, whole.left(whole.size() / 3)},
        {"just before the copy was removed", whole, whole},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.when);
        for (const auto &[name, bytes] : {std::pair(path(), c.store), std::pair(copy, c.copy)}) {
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
        }
        auto db = Database::open(path());
        ASSERT_TRUE(db);
        EXPECT_EQ(keptRecords(*db, 60, 500), 30);
        EXPECT_FALSE(QFile::exists(copy));
    }
}

} // namespace
