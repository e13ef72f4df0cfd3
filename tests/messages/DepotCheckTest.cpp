/*
 * Checks DepotCheck against QDBM depot files. The fixture writes a real store through puts,
 * growing values, deletes and puts into freed space, then keeps the file's bytes. One test expects
 * that file to be judged sound, with the record count QDBM itself reports. The other damages a
 * copy of the bytes in one way per case and expects each copy to be judged damaged, with a fault
 * text. The helpers read and write native-order 32-bit fields at byte offsets: buckets start at 48
 * and take four bytes each, and each record opens with seven four-byte fields.
 */
#include "messages/DepotCheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <depot.h>
#include <functional>
#include <gtest/gtest.h>

namespace {

// With three buckets this is 48 + 12 = 60, the offset of the first record.
constexpr qint64 kRecords = 48 + 3 * 4; // the records begin after the header and three buckets
// Each field's index times four is its offset inside a record, so a record's fixed part is 7 × 4 =
// 28 bytes.
enum RecordField { Flags, Hash, KeySize, ValueSize, PaddingSize, Left, Right };

// memcpy reads a field at any alignment; nothing checks the bounds, so at + 4 must lie within the
// file.
qint32 intAt(const QByteArray &file, qint64 at) {
    qint32 value = 0;
    std::memcpy(&value, file.constData() + at, sizeof value);
    return value;
}
void setInt(QByteArray &file, qint64 at, qint32 value) {
    std::memcpy(file.data() + at, &value, sizeof value);
}
// For example, bucket(2) is 48 + 8 = 56.
qint64 bucket(int n) {
    return 48 + 4 * n;
}
// For example, fieldOf(60, ValueSize) is 60 + 12 = 72.
qint64 fieldOf(qint64 record, RecordField field) {
    return record + 4 * field;
}
// The records in file order.
QList<qint64> records(const QByteArray &file) {
    QList<qint64> out;
    // Each step skips the 28-byte fixed part plus the key, value and padding. A record at 60 with
    // key 6, value 10 and padding 4 puts the next one at 108. This is only called on the undamaged
    // file, whose sizes add up.
    for (qint64 at = kRecords; at < file.size(); at += 28 + intAt(file, fieldOf(at, KeySize)) +
                                                       intAt(file, fieldOf(at, ValueSize)) +
                                                       intAt(file, fieldOf(at, PaddingSize)))
        out << at;
    return out;
}
// The root of a bucket whose tree has a child below it, and that child.
std::pair<qint64, qint64> rootWithChild(const QByteArray &file) {
    // Tries buckets 0 to 2 and skips any without a root. On each root, Left is checked before
    // Right. It returns {0, 0} when no tree has a child, which the damage test asserts against.
    for (int b = 0; b < 3; ++b) {
        const qint64 root = intAt(file, bucket(b));
        if (!root) continue;
        for (const RecordField side : {Left, Right})
            if (const qint32 child = intAt(file, fieldOf(root, side))) return {root, child};
    }
    return {0, 0};
}

// A file QDBM wrote through every kind of change, on three buckets so that records share trees: puts,
// values that grow (the record moves and its old place is freed), deletes, and puts into freed space.
class DepotCheckTest : public testing::Test {
protected:
    void SetUp() override {
        // Three buckets for fifty keys force collisions, so records end up linked into shared
        // trees.
        DEPOT *depot = dpopen(QFile::encodeName(path()).constData(), DP_OWRITER | DP_OCREAT, 3);
        ASSERT_TRUE(depot);
        const auto put = [&](const QByteArray &key, const QByteArray &value) {
            ASSERT_TRUE(dpput(depot, key.constData(), int(key.size()), value.constData(), int(value.size()),
                              DP_DOVER));
        };
        for (int i = 0; i < 40; ++i)
            put("key-" + QByteArray::number(i), QByteArray(10 + i, 'v'));
        // Keys 0, 3, 6 … 39 grow from under 50 bytes to 300 or more, so those records move.
        for (int i = 0; i < 40; i += 3)
            put("key-" + QByteArray::number(i), QByteArray(300 + i, 'w'));
        // Deletes keys 1, 5, 9 … 37, ten in all; QDBM takes a size of -1 to mean the key's string
        // length.
        for (int i = 1; i < 40; i += 4)
            ASSERT_TRUE(dpout(depot, ("key-" + QByteArray::number(i)).constData(), -1));
        for (int i = 40; i < 50; ++i)
            put("key-" + QByteArray::number(i), QByteArray(20, 'n'));
        // Read before closing, so the expected count is QDBM's own.
        live = dprnum(depot);
        ASSERT_TRUE(dpclose(depot));
        QFile written(path());
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        file = written.readAll();
    }
    QString path() const { return dir.filePath(QStringLiteral("store")); }

    QTemporaryDir dir;
    QByteArray file;
    int live = 0;
};

TEST_F(DepotCheckTest, FilesQdbmWroteAreSound) {
    const DepotCheck::Result churned = DepotCheck::check(path());
    EXPECT_EQ(churned.state, DepotCheck::State::Sound) << churned.fault.toStdString();
    EXPECT_EQ(churned.records, live);

    EXPECT_EQ(DepotCheck::check(dir.filePath(QStringLiteral("none"))).state, DepotCheck::State::Absent);
    EXPECT_EQ(DepotCheck::check(QByteArrayView()).state, DepotCheck::State::Absent);
    // A bucket count of -1 leaves the choice to QDBM; the empty file it writes must also pass.
    DEPOT *fresh = dpopen(QFile::encodeName(dir.filePath(QStringLiteral("fresh"))).constData(),
                          DP_OWRITER | DP_OCREAT, -1);
    ASSERT_TRUE(fresh);
    dpclose(fresh);
    const DepotCheck::Result empty = DepotCheck::check(dir.filePath(QStringLiteral("fresh")));
    EXPECT_EQ(empty.state, DepotCheck::State::Sound) << empty.fault.toStdString();
    EXPECT_EQ(empty.records, 0);
}

// What sends a QDBM lookup or walk round for good, or reads past the end of the file.
TEST_F(DepotCheckTest, DamageQdbmWouldLoopOnOrReadPastIsFound) {
    const QList<qint64> all = records(file);
    // More than forty records in file order means moved and deleted ones are among them.
    ASSERT_GT(all.size(), 40);
    const std::pair<qint64, qint64> link = rootWithChild(file);
    const qint64 root = link.first;
    const qint64 child = link.second;
    ASSERT_NE(child, 0);
    qint64 deleted = 0;
    // Keeps the last record in file order whose flag has bit 1 set.
    for (const qint64 at : all)
        if (intAt(file, fieldOf(at, Flags)) & 1) deleted = at;
    ASSERT_NE(deleted, 0);

    const struct {
        const char *damage;
        std::function<void(QByteArray &)> apply;
    } cases[] = {
        {"a child links back to its root",
         [&](QByteArray &f) { setInt(f, fieldOf(child, Left), qint32(root)); }},
        {"a record links to itself", [&](QByteArray &f) { setInt(f, fieldOf(root, Right), qint32(root)); }},
        {"a bucket leads into the middle of a record",
         [&](QByteArray &f) { setInt(f, bucket(0), qint32(all[3] + 4)); }},
        {"a link leads into the bucket array", [&](QByteArray &f) { setInt(f, fieldOf(child, Left), 48); }},
        {"two buckets share a tree",
         [&](QByteArray &f) {
             // Points whichever of buckets 0 and 1 does not already hold this root at it, so both
             // lead to one tree.
             const qint32 other = intAt(f, bucket(0)) == qint32(root) ? 1 : 0;
             setInt(f, bucket(other), qint32(root));
         }},
        {"a deleted record's size wraps round",
         [&](QByteArray &f) { setInt(f, fieldOf(deleted, PaddingSize), 0x7fffffff); }},
        {"a value runs past the end",
         [&](QByteArray &f) { setInt(f, fieldOf(all.last(), ValueSize), 1 << 20); }},
        {"a size is negative", [&](QByteArray &f) { setInt(f, fieldOf(all[5], KeySize), -4); }},
        {"the header's file size", [&](QByteArray &f) { setInt(f, 24, qint32(f.size() + 100)); }},
        {"the header's record count", [&](QByteArray &f) { setInt(f, 40, intAt(f, 40) + 1); }},
        {"the bucket count", [&](QByteArray &f) { setInt(f, 32, 0x40000000); }},
        {"the file cut short", [&](QByteArray &f) { f.chop(10); }},
        {"no store at all", [&](QByteArray &f) { f.fill('z'); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.damage);
        QByteArray damaged = file;
        c.apply(damaged);
        // Rewrites the header's file size to the damaged copy's length, so only the intended
        // damage is left to find. The two cases that test that size itself keep the mismatch.
        if (QByteArrayView(c.damage) != "the file cut short" &&
            QByteArrayView(c.damage) != "the header's file size")
            setInt(damaged, 24, qint32(damaged.size())); // the header still fits the file
        // The check runs on the bytes in memory; nothing damaged is written to disk.
        const DepotCheck::Result result = DepotCheck::check(QByteArrayView(damaged));
        EXPECT_EQ(result.state, DepotCheck::State::Damaged);
        EXPECT_FALSE(result.fault.isEmpty());
    }
}

} // namespace
