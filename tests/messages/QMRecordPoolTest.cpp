#include "messages/QMRecordPool.h"

#include "messages/QuickMessage.h"
#include "messages/ValueArchive.h"

#include <QList>
#include <gtest/gtest.h>

namespace {

QMHeader numbered(int n) {
    return QMHeader::fromMap({{qmkeys::uuid, QString::number(n)}, {qmkeys::userID, n}});
}

} // namespace

TEST(QMRecordPool, RecordsOutliveThePoolAndEachOther) {
    // Enough records for several blocks of each size; every one its own object, readable after the
    // pool is gone and after its neighbours in the same block are dropped.
    constexpr int kRecords = 2000;
    QList<QMRecord> records;
    {
        QMRecordPool pool;
        for (int n = 0; n < kRecords; ++n)
            records.append(pool.make(numbered(n)));
    }
    for (int n = 0; n < kRecords; ++n)
        records[n]->insert(qmkeys::subject, QString(n % 50, QLatin1Char('s')));
    QList<QMRecord> kept;
    for (int n = 0; n < kRecords; n += 97)
        kept.append(records[n]);
    records.clear();
    for (const QMRecord &record : kept) {
        const int n = int(record->userID());
        EXPECT_EQ(record.use_count(), 1);
        EXPECT_EQ(record->uuid(), QString::number(n));
        EXPECT_EQ(record->subject(), QString(n % 50, QLatin1Char('s')));
    }
}

TEST(QMRecordPool, KeepsTheTextsOfRecordsReadIntoIt) {
    // Texts of every length, the longest larger than a first block, read into the pool's memory:
    // each record keeps its own after the pool and every other record are gone.
    const int lengths[] = {0, 1, 40, 3000, 9000, 70000};
    QList<QMRecord> records;
    {
        QMRecordPool pool;
        valuearchive::KeyCache keys;
        for (const int length : lengths) {
            const QVariantMap stored{{qmkeys::name, QString(length, QLatin1Char('n'))},
                                     {qmkeys::subject, QStringLiteral("s%1").arg(length)},
                                     {qmkeys::uuid, QString::number(length)}};
            std::optional<QMHeader> header =
                QMHeader::fromArchive(valuearchive::archive(stored), &keys, &pool);
            ASSERT_TRUE(header);
            records.append(pool.make(std::move(*header)));
        }
    }
    for (int i = int(records.size()) - 1; i >= 0; --i) {
        const QMRecord record = records.takeLast();
        const int length = lengths[i];
        EXPECT_EQ(record->name(), QString(length, QLatin1Char('n')));
        EXPECT_EQ(record->subject(), QStringLiteral("s%1").arg(length));
        EXPECT_TRUE(record->hasUuid(QString::number(length)));
        QMHeader copy = *record; // a copy shares the texts; a change gives it its own
        copy.insert(qmkeys::subject, QStringLiteral("changed"));
        EXPECT_EQ(record->subject(), QStringLiteral("s%1").arg(length));
        EXPECT_EQ(copy.name(), record->name());
    }
}
