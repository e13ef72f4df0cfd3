/*
 * Checks the value conversions in aspvalues against known answers: password digests against the
 * system sha1sum tool, line ends in both directions, date text written and read, the framing of a
 * clip into fixed-size GSM records, and which numbered entries of a reply are read. Every
 * conversion test runs a table of cases under SCOPED_TRACE, so a failure names the input that
 * caused it.
 */
#include "protocols/ASPValues.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <limits>

namespace {
TEST(PasswordDigest, MatchesSha1sumOfTheUtf8Bytes) {
    // The digest is compared with the external tool's output, so without the tool there is nothing
    // to compare against and the test is skipped rather than failed.
    if (QStandardPaths::findExecutable(QStringLiteral("sha1sum")).isEmpty())
        GTEST_SKIP() << "sha1sum is not installed";
    // The cases are an empty string, plain ASCII, multibyte UTF-8 with spaces, and format and
    // escape characters that must be hashed as literal bytes.
    const QString passwords[] = {QString(), QStringLiteral("secret"),
                                 QString::fromUtf8("p\xc3\xa4ss w\xc3\xb6rd \xe2\x82\xac"),
                                 QStringLiteral("%s%n\\0")};
    for (const QString &password : passwords) {
        SCOPED_TRACE(password.toStdString());
        QProcess sha1sum;
        sha1sum.start(QStringLiteral("sha1sum"), {});
        ASSERT_TRUE(sha1sum.waitForStarted());
        sha1sum.write(password.toUtf8());
        // Closing the write channel ends sha1sum's input; without it the tool would wait for more
        // data and waitForFinished would time out.
        sha1sum.closeWriteChannel();
        ASSERT_TRUE(sha1sum.waitForFinished());
        // sha1sum prints the hex digest followed by a name marker, so only the first 40
        // characters, the 20-byte SHA-1 in hex, are kept.
        const QString expected = QString::fromLatin1(sha1sum.readAllStandardOutput().left(40));
        const QString digest = aspvalues::passwordDigest(password);
        EXPECT_EQ(digest, expected);
        EXPECT_EQ(digest.size(), 40);
        // Comparing with its lower-cased self checks that the digest uses lower-case hex, as
        // sha1sum does.
        EXPECT_EQ(digest, digest.toLower());
    }
}

TEST(LineEnds, GoOutAsCrLfAndComeBackAsLf) {
    const struct {
        const char *in;
        const char *out;
        const char *back;
    } cases[] = {
        {"one", "one", "one"},
        {"a\nb\n", "a\r\nb\r\n", "a\nb\n"},
        {"a\r\nb", "a\r\nb", "a\nb"}, // an existing CR LF stays one line end
        {"\n\n", "\r\n\r\n", "\n\n"},
        {"lone\rcr", "lone\rcr", "lone\rcr"},
        {"\r\r\n\n\r", "\r\r\n\r\n\r", "\r\n\n\r"}, // a CR ends no line but before its LF
    };
    // Each row is checked both ways: in must go out as out, and out must come back as back. For
    // the last row the existing CR LF stays, the lone LF gains a CR, and the lone CRs at each end
    // pass through unchanged.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(aspvalues::crlfText(QString::fromLatin1(c.in)), QString::fromLatin1(c.out));
        EXPECT_EQ(aspvalues::lfText(QString::fromLatin1(c.out)), QString::fromLatin1(c.back));
    }
}

TEST(Dates, SentInTheirOwnZoneAndReadAsGmt) {
    // The time is built at a fixed offset of two hours, so text showing 14:05 proves dateText
    // keeps the value's own zone, and the UTC copy reading 12:05 proves the conversion shows in
    // the text; seconds are dropped in both.
    const QDateTime plusTwo(QDate(2008, 3, 7), QTime(14, 5, 59), QTimeZone(2 * 3600));
    EXPECT_EQ(aspvalues::dateText(plusTwo), QStringLiteral("03/07/2008 14:05"));
    EXPECT_EQ(aspvalues::dateText(plusTwo.toUTC()), QStringLiteral("03/07/2008 12:05"));

    const struct {
        const char *text;
        bool valid;
        QDateTime utc;
    } cases[] = {
        {"03/07/2008 14:05", true, QDateTime(QDate(2008, 3, 7), QTime(14, 5), Qt::UTC)},
        {"3/7/2008 4:05", true, QDateTime(QDate(2008, 3, 7), QTime(4, 5), Qt::UTC)},
        {"12/31/1999 23:59", true, QDateTime(QDate(1999, 12, 31), QTime(23, 59), Qt::UTC)},
        {"13/01/2008 10:00", false, {}},
        {"02/30/2008 10:00", false, {}},
        {"03/07/2008 24:00", false, {}},
        {"03/07/08 14:05", false, {}},
        {"03/07/2008", false, {}},
        {"", false, {}},
        {"yesterday", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = aspvalues::replyDate(QString::fromLatin1(c.text));
        // Asserting on validity stops a row before an empty optional is dereferenced. Rejected
        // rows cover month 13, a day past the month's end, hour 24, a two-digit year, a missing
        // time, empty text and free text; single-digit month, day and hour are accepted.
        ASSERT_EQ(date.has_value(), c.valid);
        if (c.valid) {
            EXPECT_EQ(*date, c.utc);
            // The time spec is checked on its own because QDateTime equality compares instants, so
            // a local time equal to the same instant would pass the line above.
            EXPECT_EQ(date->timeSpec(), Qt::UTC);
        }
    }
}

TEST(GSMRecords, FrameWholeBlocksAndDropPartialOnes) {
    // The clip is 760 bytes, two whole 330-byte blocks plus a 100-byte tail, filled with values 1
    // to 251, so no data byte is zero and the zero lead byte of each record stands out.
    QByteArray clip;
    for (int i = 0; i < 2 * 330 + 100; ++i)
        clip.append(char(i % 251 + 1));
    const QByteArray records = aspvalues::gsmRecordsFromClip(clip);
    // Each whole block becomes a 331-byte record, a zero byte followed by the block, and the tail
    // is dropped, so 760 bytes give 662.
    ASSERT_EQ(records.size(), 2 * 331);
    EXPECT_EQ(records.at(0), '\0');
    EXPECT_EQ(records.at(331), '\0');
    EXPECT_EQ(records.mid(1, 330), clip.left(330));
    EXPECT_EQ(records.mid(332, 330), clip.mid(330, 330));

    // Reading back strips each lead byte. A trailing piece one byte short of a record is ignored,
    // as is an input too short to hold any record.
    EXPECT_EQ(aspvalues::clipFromGSMRecords(records), clip.left(660));
    EXPECT_EQ(aspvalues::clipFromGSMRecords(records + QByteArray(330, 'x')), clip.left(660));
    EXPECT_TRUE(aspvalues::clipFromGSMRecords(QByteArray(330, 'x')).isEmpty());
    EXPECT_TRUE(aspvalues::gsmRecordsFromClip(QByteArray(329, 'x')).isEmpty());
}

// A count is the service's word only: the entries read are the ones whose fields arrived.
TEST(EntryIndices, FollowTheFieldsThatArrivedNotTheCount) {
    // Each row gives the keys of a reply; an index is the number after either prefix, kept only if
    // it lies between 1 and the count.
    const struct {
        const char *what;
        qint64 count;
        QStringList keys;
        QList<int> indices;
    } cases[] = {
        {"as announced", 2, {"lngID1", "strName1", "strName2"}, {1, 2}},
        {"huge count", 2147483647, {"lngID1", "strName2"}, {1, 2}},
        {"huge count, nothing sent", 2147483647, {"intCount"}, {}},
        {"far index within the count", 2147483647, {"lngID2000000000"}, {2000000000}},
        {"beyond the count", 1, {"lngID1", "lngID2", "strName3"}, {1}},
        {"negative count", -5, {"lngID1"}, {}},
        {"zero, leading zero, sign, junk",
         100,
         {"lngID0", "lngID01", "lngID-1", "lngID+2", "lngID3x", "lngID", "lngIDs4", "lngID99999999999"},
         {}},
        {"other fields", 9, {"lngIDX1", "strNameless", "lngParentID1", "strNam1"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QVariantMap reply;
        for (const QString &key : c.keys)
            reply.insert(key, 1);
        // Only the key names matter, and an index found under both prefixes counts once: lngID1
        // and strName1 give just 1. Leading zeros, signs, trailing junk, zero and numbers past the
        // int range are all rejected.
        EXPECT_EQ(aspvalues::entryIndices(reply, c.count,
                                          {QLatin1StringView("lngID"), QLatin1StringView("strName")}),
                  c.indices);
    }
}
} // namespace
