/*
 * Tests QMOptimizer's report helpers and its run over two message boxes. The first two tests fix
 * the size text, the percentage saved, and the per-box and total lines built from them. The
 * fixture gives each test a member name of its own under Qt's test-mode paths. It fills boxes with
 * messages and then deletes three quarters of them, and it measures each box's four files with an
 * external tool. The run tests check that there are ten progress reports in order and which lines
 * each report fills. They also check that an absent box counts as zero bytes and that the stop
 * callback ends the run early.
 */
#include "messages/QMOptimizer.h"
#include "messages/QMManager.h"
#include "messages/QuickMessage.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The unit steps up at each 1024. 1048575 bytes is 1023.999 KB, which shows as 1024.0 KB, not as
// MB. GB is the largest unit, so 5 << 40 bytes is 5 × 1024 = 5120.0 GB.
TEST(QMOptimizerText, SizesCountInBinaryUnitsWithOneDecimal) {
    const struct {
        quint64 bytes;
        const char *text;
    } cases[] = {
        {0, "0 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {quint64(3) << 30, "3.0 GB"},
        {quint64(5) << 40, "5120.0 GB"}, // beyond 32 bits
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(QMOptimizer::fileSize(c.bytes), QString::fromLatin1(c.text));
    }
}

// The percentage is saved × 100 / before, truncated, so 2/3 gives 66 and not 67. With kMax, saved
// × 100 would not fit even 64 bits, so these cases require 33 and 100 without that product
// overflowing.
TEST(QMOptimizerText, PercentageIsTruncatedAndNeverOverflows) {
    constexpr quint64 kMB = quint64(1) << 20;
    constexpr quint64 kMax = std::numeric_limits<quint64>::max();
    const struct {
        quint64 saved, before;
        int percent;
    } cases[] = {
        {50 * kMB, 200 * kMB, 25}, // 50 MB * 100 does not fit 32 bits
        {1, 3, 33},
        {2, 3, 66},
        {0, 0, 0}, // nothing open: no division by zero
        {quint64(1) << 62, quint64(1) << 63, 50},
        {kMax / 3, kMax, 33},
        {kMax, kMax, 100},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.saved << " of " << c.before);
        EXPECT_EQ(QMOptimizer::percentage(c.saved, c.before), c.percent);
    }
    // The arguments are before and after, and the saving is their difference: 200 − 150 = 50 MB,
    // and 50 of 200 is 25%.
    EXPECT_EQ(QMOptimizer::totalLine(200 * kMB, 150 * kMB), QStringLiteral("Total saved 50.0 MB. (25%)"));
    EXPECT_EQ(QMOptimizer::totalLine(0, 0), QStringLiteral("Total saved 0 bytes. (0%)"));
    // As with totalLine, the original size comes first.
    EXPECT_EQ(QMOptimizer::boxLine(2048, 1024),
              QStringLiteral("Original size = 2.0 KB, Optimized size = 1.0 KB"));
}

// Two boxes of one member on disk, bloated by messages stored and deleted again.
class QMOptimizerRun : public testing::Test {
protected:
    // Test mode points QStandardPaths at test locations, so the boxes are created there and not in
    // the user's real folders.
    static void SetUpTestSuite() { QStandardPaths::setTestModeEnabled(true); }
    // The counter is shared by every test of the fixture, so each test opens files under a name
    // that no earlier test in this process used.
    void SetUp() override { name = QStringLiteral("optimizer-%1").arg(++serial); }

    // Each call makes a new manager on the same box files. The tests let managers go out of scope
    // before measuring or reopening.
    std::shared_ptr<QMManager> open(const QString &box) {
        return std::make_shared<QMManager>(4711, name, box);
    }
    // Stores count messages with a picture, a clip and text, then deletes all but every fourth.
    static void bloat(QMManager &box, int count) {
        QList<QVariantMap> stored;
        for (int i = 0; i < count; ++i) {
            // The subject and the byte fill depend on i, so no two stored messages are alike.
            QVariantMap message{{qmkeys::subject, QStringLiteral("m%1").arg(i)},
                                {qmkeys::body, QString(2000, QLatin1Char('t'))},
                                {qmkeys::jpegImage, QByteArray(6000, char(i))},
                                {qmkeys::gsmAudio, QByteArray(3300, char(i))}};
            // A fatal assertion here returns only from this helper, which is why the callers wrap
            // it in ASSERT_NO_FATAL_FAILURE.
            ASSERT_TRUE(box.addMessage(message, false));
            stored << message;
        }
        for (int i = 0; i < count; ++i) {
            // Indices that are not multiples of four are deleted, keeping 0, 4, 8 and so on. Of
            // 120 inbox messages, 30 remain, which the run test checks; of 40 outbox messages, 10
            // remain.
            if (i % 4) {
                ASSERT_TRUE(box.deleteMessage(stored[i]));
            }
        }
    }
    // The size of the box's four files as QDBM's own tool reads them.
    quint64 sizeOnDisk(const QString &box) const {
        quint64 total = 0;
        for (const char *type : {"Headers", "Text", "Images", "Audio"}) {
            const QString file = QMManager::quickMessagesFolder(name) +
                                 QStringLiteral("/%1 %2 v3.qmdb").arg(box, QLatin1String(type));
            QProcess tool;
            tool.start(QStringLiteral("dpmgr"), {QStringLiteral("inform"), file});
            // These failures are not fatal, so the loop goes on. A file whose output has no size
            // match adds 0, since an empty capture converts to 0.
            EXPECT_TRUE(tool.waitForFinished(60000));
            const QRegularExpressionMatch size =
                QRegularExpression(QStringLiteral("file size: (\\d+)"))
                    .match(QString::fromLatin1(tool.readAllStandardOutput()));
            EXPECT_TRUE(size.hasMatch()) << file.toStdString();
            total += size.captured(1).toULongLong();
        }
        return total;
    }

    static inline int serial = 0;
    QString name;
};

TEST_F(QMOptimizerRun, ReportsTenStepsAndTheSizesQdbmReads) {
    {
        auto inbox = open(QStringLiteral("Inbox"));
        auto outbox = open(QStringLiteral("Outbox"));
        ASSERT_NO_FATAL_FAILURE(bloat(*inbox, 120));
        ASSERT_NO_FATAL_FAILURE(bloat(*outbox, 40));
    }
    const quint64 inboxBefore = sizeOnDisk(QStringLiteral("Inbox"));
    const quint64 outboxBefore = sizeOnDisk(QStringLiteral("Outbox"));

    QList<QMOptimizerProgress> reports;
    {
        auto inbox = open(QStringLiteral("Inbox"));
        auto outbox = open(QStringLiteral("Outbox"));
        QMOptimizer::run(inbox, outbox, [&](const QMOptimizerProgress &p) { reports << p; });
        // What was kept is still there.
        EXPECT_EQ(inbox->messages().size(), 30);
        EXPECT_EQ(inbox->getTextForMessage(*inbox->messages().first()), QString(2000, QLatin1Char('t')));
    }
    const quint64 inboxAfter = sizeOnDisk(QStringLiteral("Inbox"));
    const quint64 outboxAfter = sizeOnDisk(QStringLiteral("Outbox"));
    EXPECT_LT(inboxAfter, inboxBefore);

    // Eight equal steps of 1/8 cover four files in each of the two boxes, then two final reports
    // at 0.99 and 1.0.
    const QList<double> steps{0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875, 0.99, 1.0};
    ASSERT_EQ(reports.size(), steps.size());
    for (qsizetype i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(reports[i].progress, steps[i]);
        // Each box's line appears once that box is done, and stays.
        EXPECT_EQ(reports[i].inboxText.isEmpty(), i < 4);
        EXPECT_EQ(reports[i].outboxText.isEmpty(), i < 8);
        EXPECT_EQ(reports[i].totalText.isEmpty(), i < 8);
    }
    EXPECT_EQ(reports[0].text, QStringLiteral("Optimizing inbox headers..."));
    EXPECT_EQ(reports[1].text, QStringLiteral("Optimizing inbox images..."));
    EXPECT_EQ(reports[7].text, QStringLiteral("Optimizing outbox text..."));
    // The 0.99 report carries no step text.
    EXPECT_EQ(reports[8].text, QString());
    // The final lines must equal lines built from the externally measured sizes, so the
    // optimizer's own size figures must agree with the tool.
    EXPECT_EQ(reports[9].inboxText, QMOptimizer::boxLine(inboxBefore, inboxAfter));
    EXPECT_EQ(reports[9].outboxText, QMOptimizer::boxLine(outboxBefore, outboxAfter));
    EXPECT_EQ(reports[9].totalText,
              QMOptimizer::totalLine(inboxBefore + outboxBefore, inboxAfter + outboxAfter));
}

TEST_F(QMOptimizerRun, BoxesThatAreNotOpenCountNothing) {
    QList<QMOptimizerProgress> reports;
    // With no boxes open, all ten reports are still produced, and the sizes and the total read as
    // zero.
    QMOptimizer::run(nullptr, nullptr, [&](const QMOptimizerProgress &p) { reports << p; });
    ASSERT_EQ(reports.size(), 10);
    EXPECT_EQ(reports.last().inboxText, QStringLiteral("Original size = 0 bytes, Optimized size = 0 bytes"));
    EXPECT_EQ(reports.last().totalText, QStringLiteral("Total saved 0 bytes. (0%)"));
}

TEST_F(QMOptimizerRun, AStopEndsTheRunBeforeTheNextFile) {
    auto inbox = open(QStringLiteral("Inbox"));
    QList<QMOptimizerProgress> reports;
    // The stop callback returns true once three reports have arrived. Exactly three reports means
    // the run checks it before the next file and then reports nothing more.
    QMOptimizer::run(
        inbox, nullptr, [&](const QMOptimizerProgress &p) { reports << p; },
        [&] { return reports.size() == 3; });
    EXPECT_EQ(reports.size(), 3);
}

} // namespace
