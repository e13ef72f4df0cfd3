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

enum class LineEnds { LF, CRLF, Mixed };

// An entity written with the line ends asked for: Mixed changes from one line to the next, so that
// delimiter lines, the line breaks before them and the headers end in either.
class EntityWriter {
public:
    explicit EntityWriter(LineEnds ends)
        : ends_(ends) {}

    QByteArray lineEnd() {
        const bool crlf = ends_ == LineEnds::CRLF || (ends_ == LineEnds::Mixed && ++lines_ % 3 != 0);
        return crlf ? "\r\n" : "\n";
    }

    QByteArray entity(const QList<FakeWebServer::MimePart> &parts) {
        QByteArray bytes = "Content-Type: multipart/mixed;" + lineEnd() + " boundary=\"b=1\"" + lineEnd() +
                           "MIME-Version: 1.0" + lineEnd() + lineEnd();
        for (const FakeWebServer::MimePart &part : parts) {
            bytes += "--b=1" + lineEnd();
            bytes += "Content-Disposition: form-data; filename=" + part.fileName + lineEnd();
            bytes += "Content-Type: " + part.contentType + lineEnd();
            if (part.base64) {
                bytes += "Content-Transfer-Encoding: base64" + lineEnd() + lineEnd();
                const QByteArray encoded = part.content.toBase64();
                for (qsizetype at = 0; at < encoded.size(); at += 76)
                    bytes += encoded.mid(at, 76) + lineEnd();
            } else {
                bytes += lineEnd() + part.content + lineEnd();
            }
        }
        return bytes + "--b=1--" + lineEnd();
    }

private:
    LineEnds ends_;
    int lines_ = 0;
};

// Text, bytes as they are and bytes in base64, in turn, so that each kind ends a run somewhere.
QList<FakeWebServer::MimePart> partsOfEachKind(qsizetype count) {
    QList<FakeWebServer::MimePart> parts;
    for (qsizetype i = 1; i <= count; ++i) {
        const QByteArray n = QByteArray::number(i);
        QByteArray bytes;
        for (qsizetype b = 0; b <= i % 9; ++b)
            bytes += char((i * 31 + b * 7) % 256);
        bytes += "\n\r" + n + '\n'; // ends in a line feed of its own, never in a carriage return
        switch (i % 3) {
        case 0:
            parts.append({"strPart" + n, "text/plain; charset=utf-8", "Zo\xc3\xab " + n, false});
            break;
        case 1:
            parts.append({"binPart" + n, "application/octet-stream", bytes, false});
            break;
        default:
            parts.append({"binPart" + n, "image/jpeg", bytes, true});
            break;
        }
    }
    return parts;
}

// Every part comes back byte for byte, wherever the runs the library builds them in begin and end,
// whichever line ends the sender used.
TEST(MultipartParser, KeepsEveryByteWhateverTheLineEnds) {
    const qsizetype counts[] = {1, 2, 499, 500, 501, 999, 1000, 1001};
    for (const LineEnds ends : {LineEnds::LF, LineEnds::CRLF, LineEnds::Mixed}) {
        for (const qsizetype count : counts) {
            SCOPED_TRACE(testing::Message() << count << " parts, line ends " << int(ends));
            const QList<FakeWebServer::MimePart> parts = partsOfEachKind(count);
            const auto parsed = parse(EntityWriter(ends).entity(parts));
            ASSERT_TRUE(parsed.has_value());
            ASSERT_EQ(parsed->size(), count);
            for (qsizetype i = 0; i < count; ++i) {
                SCOPED_TRACE(i + 1);
                const auto &read = parsed->at(i);
                ASSERT_EQ(read.fileName, QString::fromLatin1(parts.at(i).fileName));
                ASSERT_EQ(read.isText ? read.text.toUtf8() : read.bytes, parts.at(i).content);
            }
        }
    }
}

// A part whose headers say plainly what it is is read without the MIME library; one they say in a form only
// the library reads (a name in RFC 2231's form, here) is left to it. Both read a content alike, in order.
TEST(MultipartParser, PartsReadPlainlyAndByTheLibraryComeBackAlike) {
    const struct {
        const char *name;
        QByteArray headers;
        QByteArray content;
        QByteArray read;
    } cases[] = {
        {"none", "Content-Type: application/octet-stream\r\n", "a=3D\r\nb", "a=3D\r\nb"},
        {"7bit", "Content-Transfer-Encoding: 7bit\r\n", "plain", "plain"},
        {"binary", "Content-Type: image/jpeg\r\nContent-Transfer-Encoding: BINARY\r\n",
         QByteArray("\x00\xff\r\n\x01", 5), QByteArray("\x00\xff\r\n\x01", 5)},
        {"base64", "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: Base64\r\n",
         "AP8N\r\nCgE=\r\n", QByteArray("\x00\xff\r\n\x01", 5)},
        {"quoted-printable",
         "Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: quoted-printable\r\n",
         "Zo=C3=ab a=3Db=\r\nc=\nd\r\ne",
         "Zo\xc3\xab a=b"
         "cd\r\ne"},
        {"charset", "Content-Type: text/plain; charset=\"iso-8859-1\"\r\n", "caf\xe9", "caf\xc3\xa9"},
    };
    QByteArray entity = "Content-Type: multipart/mixed; boundary=b\r\n\r\n";
    for (const auto &c : cases) {
        entity += "--b\r\nContent-Disposition: attachment; filename=plain\r\n" + c.headers + "\r\n" +
                  c.content + "\r\n";
        entity += "--b\r\nContent-Disposition: attachment; filename*=utf-8''library\r\n" + c.headers +
                  "\r\n" + c.content + "\r\n";
    }
    entity += "--b--\r\n";
    const auto parsed = parse(entity);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), 2 * qsizetype(std::size(cases)));
    for (qsizetype i = 0; i < parsed->size(); ++i) {
        const auto &c = cases[i / 2];
        const auto &part = parsed->at(i);
        SCOPED_TRACE(testing::Message() << c.name << " " << part.fileName.toStdString());
        EXPECT_EQ(part.fileName, i % 2 == 0 ? QStringLiteral("plain") : QStringLiteral("library"));
        EXPECT_EQ(part.isText ? part.text.toUtf8() : part.bytes, c.read);
    }
}

// Headers cost what they are to pass over: however long an entity's headers or a part's, and wherever
// the boundary stands in its type, the parts are read; a part that only the library reads, with headers
// longer than the library is given, is dropped, and the part after it read.
TEST(MultipartParser, LongHeadersArePassedOverAndTheirPartsRead) {
    constexpr qsizetype kLong = 4 * MultipartParser::kMostHeaderBytes;
    QByteArray filler;
    for (qsizetype i = 0; filler.size() < kLong; ++i)
        filler += "X-Filler-" + QByteArray::number(i) + ": " + QByteArray(40, 'f') + "\r\n";
    QByteArray parameters;
    for (qsizetype i = 0; parameters.size() < kLong; ++i)
        parameters += "; p" + QByteArray::number(i) + "=\"v\"";
    const QByteArray entity =
        filler + "Content-Type: multipart/mixed" + parameters + ";\r\n boundary=b\r\n" + filler + "\r\n" +
        "--b\r\n" + filler + "Content-Disposition: form-data; filename=strOne\r\n" + filler + "\r\none\r\n" +
        "--b\r\nContent-Type: text/plain" + parameters +
        "; charset=utf-8\r\nContent-Disposition: form-data; filename=strTwo\r\n\r\ntwo\r\n" +
        "--b\r\nContent-Type: text/plain" + parameters +
        "\r\nContent-Disposition: form-data; filename*=utf-8''strDropped\r\n\r\nx\r\n" +
        "--b\r\nContent-Disposition: form-data; filename=strThree\r\n\r\nthree\r\n--b--\r\n";
    const auto parsed = parse(entity);
    ASSERT_TRUE(parsed.has_value());
    ASSERT_EQ(parsed->size(), 3);
    const char *const names[] = {"strOne", "strTwo", "strThree"};
    const char *const texts[] = {"one", "two", "three"};
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(parsed->at(i).fileName, QString::fromLatin1(names[i]));
        EXPECT_EQ(parsed->at(i).text, QString::fromLatin1(texts[i]));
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
