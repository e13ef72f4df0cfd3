#include "platform/MultipartParser.h"

#include "support/FakeWebServer.h"

#include <gtest/gtest.h>

namespace {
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
    const auto parsed = MultipartParser::parse(entity(parts));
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
    const auto parsed = MultipartParser::parse(bytes);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), 2);
    EXPECT_EQ(parsed->at(0).fileName, QStringLiteral("strPlain"));
    EXPECT_TRUE(parsed->at(0).isText);
    EXPECT_EQ(parsed->at(0).text, QStringLiteral("plain"));
    EXPECT_TRUE(parsed->at(1).fileName.isEmpty());
    EXPECT_EQ(parsed->at(1).text, QStringLiteral("no name"));
}

// However many parts a sender puts in, the first ones are read and the rest dropped unread.
TEST(MultipartParser, ReadsNoMoreThanTheMostPartsOfAReply) {
    for (const qsizetype count :
         {MultipartParser::kMostParts, MultipartParser::kMostParts + 1, qsizetype(20000)}) {
        SCOPED_TRACE(count);
        QList<FakeWebServer::MimePart> parts;
        for (qsizetype i = 0; i < count; ++i)
            parts.append({"strInterest" + QByteArray::number(i + 1), "text/plain", "Topic", false});
        const auto parsed = MultipartParser::parse(entity(parts));
        ASSERT_TRUE(parsed.has_value());
        ASSERT_EQ(parsed->size(), MultipartParser::kMostParts);
        EXPECT_EQ(parsed->first().fileName, "strInterest1");
        EXPECT_EQ(parsed->last().fileName, QStringLiteral("strInterest%1").arg(MultipartParser::kMostParts));
        EXPECT_EQ(parsed->last().text, "Topic");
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
        EXPECT_FALSE(MultipartParser::parse(bytes).has_value());
    }
}
} // namespace
