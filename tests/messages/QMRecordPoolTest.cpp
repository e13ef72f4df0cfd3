#include "messages/QMRecordPool.h"

#include "messages/QuickMessage.h"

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
