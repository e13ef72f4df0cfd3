#include "platform/MultipartParser.h"

#include "support/FakeWebServer.h"

#include <gtest/gtest.h>
#include <limits>

namespace {
constexpr qsizetype kAnyNumber = std::numeric_limits<qsizetype>::max();

std::optional<QList<MultipartParser::Part>> parse(QByteArrayView bytes, qsizetype mostParts = kAnyNumber) {
    return MultipartParser::parse(bytes, mostParts);
}

// The entity the fake server's own MIME writer puts after a reply's first line.
QByteArray entity(const QList<FakeWebServer::MimePart> &parts) {
    const QByteArray body = FakeWebServer::Reply::multipart("x.asp", parts).body;
    return body.mid(body.indexOf("\r\n") + 2);
}

TEST(MultipartParser, ReadsPartsInOrderAsTextOrBytes) {
    const QByteArray picture("\x89PNG\r\n\x1a\n\x00\x00\r\n--", 14);
    const QList<FakeWebServer::MimePart> parts{
        {"strName", "text/plain; charset=utf-8", "Zo\xc3\xab", false},
        {"binPicture", "image/jpeg", picture, true},
        {"strLatin", "text/plain; charset=iso-8859-1", "caf\xe9", false},
        {"strEncoded", "text/plain", "line one\r\nline two", true},
        {"binRaw", "application/octet-stream", "abc", false},
    };
    const auto parsed = parse(entity(parts));
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), 5);
    const struct {
        const char *fileName;
        bool isText;
        QString text;
        QByteArray bytes;
    } expected[] = {
        {"strName", true, QString::fromUtf8("Zo\xc3\xab"), {}},
        {"binPicture", false, {}, picture},
        {"strLatin", true, QString::fromUtf8("caf\xc3\xa9"), {}},
        {"strEncoded", true, QStringLiteral("line one\r\nline two"), {}},
        {"binRaw", false, {}, "abc"},
    };
    for (qsizetype i = 0; i < parsed->size(); ++i) {
        SCOPED_TRACE(expected[i].fileName);
        const auto &part = parsed->at(i);
        EXPECT_EQ(part.fileName, QString::fromLatin1(expected[i].fileName));
        EXPECT_EQ(part.isText, expected[i].isText);
        EXPECT_EQ(part.text, expected[i].text);
        EXPECT_EQ(part.bytes, expected[i].bytes);
    }
}

TEST(MultipartParser, PartsWithoutTypeAreTextAndNestedMultipartsAreSkipped) {
    const QByteArray bytes = "Content-Type: multipart/mixed; boundary=outer\r\n\r\n"
                             "--outer\r\n"
                             "Content-Disposition: attachment; filename=strPlain\r\n\r\n"
                             "plain\r\n"
                             "--outer\r\n"
                             "Content-Type: multipart/mixed; boundary=inner\r\n\r\n"
                             "--inner\r\n\r\nhidden\r\n--inner--\r\n"
                             "--outer\r\n"
                             "Content-Type: text/plain\r\n\r\n"
                             "no name\r\n"
                             "--outer--\r\n";
    const auto parsed = parse(bytes);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), 2);
    EXPECT_EQ(parsed->at(0).fileName, QStringLiteral("strPlain"));
    EXPECT_TRUE(parsed->at(0).isText);
    EXPECT_EQ(parsed->at(0).text, QStringLiteral("plain"));
    EXPECT_TRUE(parsed->at(1).fileName.isEmpty());
    EXPECT_EQ(parsed->at(1).text, QStringLiteral("no name"));
}

// However many parts a sender puts in, the first ones asked for are read, each whole wherever the runs the
// library builds them in begin and end, and the rest are dropped unread.
TEST(MultipartParser, ReadsTheFirstPartsAskedForWholeAcrossItsRuns) {
    constexpr qsizetype run = MultipartParser::kPartsAtOnce;
    const QByteArray lookalike = "a\r\n------=_FakeWebServer_0123456789--not the close\r\n";
    const struct {
        qsizetype count;
        qsizetype most;
        bool cutShort; // no close delimiter: the entity ends inside its last part
    } cases[] = {
        {2 * run + 1, kAnyNumber, false},
        {2 * run + 1, kAnyNumber, true},
        {run + 1, run, false},
        {20000, 1000, false},
        {3, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " parts, " << c.most << " asked for");
        QList<FakeWebServer::MimePart> parts;
        for (qsizetype i = 1; i <= c.count; ++i) {
            const QByteArray n = QByteArray::number(i);
            if (i % run ==
                0) // the last part of a run, its bytes like the close delimiter, as they are or encoded
                parts.append({"binPart" + n, "application/octet-stream", lookalike + n, i / run % 2 == 0});
            else
                parts.append({"strInterest" + n, "text/plain", "Topic " + n, false});
        }
        QByteArray bytes = entity(parts);
        if (c.cutShort) bytes.chop(bytes.size() - bytes.lastIndexOf("\r\n--"));
        const auto parsed = parse(bytes, c.most);
        ASSERT_TRUE(parsed.has_value());
        ASSERT_EQ(parsed->size(), std::min(c.count, c.most));
        for (qsizetype i = 0; i < parsed->size(); ++i) {
            const auto &sent = parts.at(i);
            const auto &read = parsed->at(i);
            ASSERT_EQ(read.fileName, QString::fromLatin1(sent.fileName));
            ASSERT_EQ(read.isText ? read.text.toUtf8() : read.bytes, sent.content);
        }
    }
}

TEST(MultipartParser, AnythingElseIsNotMultipart) {
    const QByteArray cases[] = {
        "",
        "Content-Type: text/plain\r\n\r\nhello\r\n",
        "intReturnCode:0\r\nstrName:x\r\n",
        QByteArray("\x00\xff\xfe garbage", 11),
    };
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_FALSE(parse(bytes).has_value());
    }
}
} // namespace
