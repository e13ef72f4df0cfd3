/*
 * Tests quickmessage's free functions. Composed texts are cut by UTF-8 byte length and away texts
 * by UTF-16 units, and neither cut splits a character. Send-status maps carry a reason only when
 * one is given, and absent keys read as zero or false. Pictures are carried as JPEG, upside down
 * with red and blue exchanged, and restored for display. A received message's font falls back to
 * the small system font and is capped in size.
 */
#include "messages/QuickMessage.h"
#include "foundation/OrvoUtils.h"

#include <QBuffer>
#include <QColor>

#include <gtest/gtest.h>
#include <limits>

// The subject limit is 75 UTF-8 bytes. The euro sign takes 3 bytes, so 25 fit (75 bytes) and a
// 26th would make 78. The clef takes 4 bytes, so "x" plus 18 clefs is 73 bytes and a 19th would
// make 77. Line breaks and tabs become spaces in subjects.
TEST(QuickMessage, ComposedTextsAreCutOnCharacterBoundaries) {
    const QString euro(QChar(0x20AC));                        // 3 bytes of UTF-8
    const QString clef = QString::fromUcs4(U"\U0001D11E", 1); // 4 bytes, two UTF-16 units
    const struct {
        const char *what;
        QString subject;
        QString expected;
    } subjects[] = {
        {"lines and tabs", QStringLiteral("a\nb\tc"), QStringLiteral("a b c")},
        {"multi-byte", euro.repeated(30), euro.repeated(25)},
        {"surrogates", QStringLiteral("x") + clef.repeated(20), QStringLiteral("x") + clef.repeated(18)},
        {"short", QStringLiteral("hello"), QStringLiteral("hello")},
    };
    for (const auto &c : subjects) {
        SCOPED_TRACE(c.what);
        const QString subject = quickmessage::composedSubject(c.subject);
        EXPECT_EQ(subject, c.expected);
        EXPECT_LE(orvoutils::utf8Length(subject), 75);
    }
    // The body limit is 32767 UTF-8 bytes. "ab" plus 10921 euros is 2 + 32763 = 32765 bytes, and
    // one more euro would make 32768.
    const QString body = quickmessage::composedBody(QStringLiteral("ab") + euro.repeated(11000));
    EXPECT_LE(orvoutils::utf8Length(body), 32767);
    EXPECT_EQ(body.size(), 2 + 10921);
    // Unlike subjects, bodies keep their line breaks.
    EXPECT_EQ(quickmessage::composedBody(QStringLiteral("line\nline")), QStringLiteral("line\nline"));
}

// Away subjects are cut at 75 UTF-16 units: "x" plus 37 pairs is exactly 75 units. The trailing
// newline lies beyond the cut.
TEST(QuickMessage, AwayTextsAreCutInUnitsWithoutSplittingPairs) {
    const QString clef = QString::fromUcs4(U"\U0001D11E", 1);
    const QString subject =
        quickmessage::awaySubject(QStringLiteral("x") + clef.repeated(40) + QStringLiteral("\n"));
    EXPECT_EQ(subject, QStringLiteral("x") + clef.repeated(37));
    EXPECT_EQ(quickmessage::awaySubject(QStringLiteral("gone\tfishing")), QStringLiteral("gone fishing"));
    // Away bodies are cut at 32767 units.
    EXPECT_EQ(quickmessage::awayBody(QString(40000, QLatin1Char('z'))).size(), 32767);
}

TEST(QuickMessage, SendStatusCarriesAReasonOnlyWhenGiven) {
    // Without a reason, the map holds exactly the uuid and the return code.
    const QVariantMap ok = quickmessage::sendStatus(QStringLiteral("u"), 0);
    EXPECT_EQ(ok, (QVariantMap{{qmstatuskeys::uuid, QStringLiteral("u")}, {qmstatuskeys::returnCode, 0}}));
    const QVariantMap failed =
        quickmessage::sendStatus(QStringLiteral("u"), 999, QStringLiteral("timed out"));
    EXPECT_EQ(failed.value(qmstatuskeys::reason).toString(), QStringLiteral("timed out"));
    // These reads on an empty map show the defaults for missing keys.
    EXPECT_EQ(quickmessage::intValue({}, qmstatuskeys::returnCode), 0); // absent reads as 0
    EXPECT_FALSE(quickmessage::boolValue({}, qmkeys::hasImage));
}

// A red band in the top 8 rows should come back as blue near the bottom of the carried picture.
// The thresholds leave room for JPEG error.
TEST(QuickMessage, PicturesTravelFlippedAndComeBackAsTheMemberSawThem) {
    QImage picture(32, 24, QImage::Format_RGB888);
    picture.fill(Qt::white);
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 8; ++y)
            picture.setPixelColor(x, y, QColor(255, 0, 0)); // a red band at the top
    const QByteArray jpeg = quickmessage::jpegImage(picture);
    ASSERT_FALSE(jpeg.isEmpty());
    // As carried: the band is blue and at the bottom.
    const QImage carried = QImage::fromData(jpeg, "JPG");
    ASSERT_EQ(carried.size(), QSize(32, 24));
    EXPECT_GT(carried.pixelColor(16, 20).blue(), 200);
    EXPECT_LT(carried.pixelColor(16, 20).red(), 60);
    // A high green value near the top rules out both red and blue there, so the top of the carried
    // picture stays white.
    EXPECT_GT(carried.pixelColor(16, 2).green(), 200); // white
    // As shown again: red at the top.
    const QImage shown = quickmessage::pictureFromJPEG(jpeg);
    EXPECT_GT(shown.pixelColor(16, 2).red(), 200);
    EXPECT_LT(shown.pixelColor(16, 2).blue(), 60);
    // Quality 0.5 is well below the writer's default.
    QByteArray full;
    QBuffer buffer(&full);
    buffer.open(QIODevice::WriteOnly);
    QImage noisy(320, 240, QImage::Format_RGB888);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            noisy.setPixelColor(x, y, QColor((x * 7) % 256, (y * 13) % 256, (x * y) % 256));
    noisy.save(&buffer, "JPG", 95);
    EXPECT_LT(quickmessage::jpegImage(noisy).size(), full.size() * 2 / 3);
    // Data that is not a picture gives a null image, and an empty image gives no bytes.
    EXPECT_TRUE(quickmessage::pictureFromJPEG("no picture").isNull());
    EXPECT_TRUE(quickmessage::jpegImage(QImage()).isEmpty());
}

TEST(QuickMessage, AReceivedFontFallsBackToTheSmallSystemFont) {
    // The two flags passed to messageFont are bold and italic, as the checks below show.
    const QFont small = quickmessage::smallSystemFont();
    const struct {
        const char *what;
        QString family;
        int size;
    } fallbacks[] = {{"no family", QString(), 12},
                     {"no size", QStringLiteral("DejaVu Sans"), 0},
                     {"unknown family", QStringLiteral("No Such Family"), 12}};
    // Each case is one way the received font can fail: a missing family, a size of 0, or a family
    // not installed. Each of these yields the small system font as a whole.
    for (const auto &c : fallbacks) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(quickmessage::messageFont(c.family, c.size, true, true), small);
    }
    const QFont font = quickmessage::messageFont(QStringLiteral("DejaVu Sans"), 15, true, true);
    EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(font.pointSize(), 15);
    EXPECT_TRUE(font.bold());
    EXPECT_TRUE(font.italic());
    EXPECT_FALSE(quickmessage::messageFont(QStringLiteral("DejaVu Sans"), 15, false, false).bold());
}

// However large a size the sender's program names, the text shows at a size a member reads.
TEST(QuickMessage, AReceivedFontIsNoLargerThanTheComposeWindowOffers) {
    // Every size above 72, up to the int maximum, is shown at 72, while family and bold are kept.
    const struct {
        int size;
        int shown;
    } cases[] = {{72, 72}, {73, 72}, {400, 72}, {1000, 72}, {std::numeric_limits<int>::max(), 72}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        const QFont font = quickmessage::messageFont(QStringLiteral("DejaVu Sans"), c.size, true, false);
        EXPECT_EQ(font.pointSize(), c.shown);
        EXPECT_EQ(font.family(), QStringLiteral("DejaVu Sans"));
        EXPECT_TRUE(font.bold());
    }
    // A negative size falls back like a size of 0 and does not clamp to 72.
    EXPECT_EQ(quickmessage::messageFont(QStringLiteral("DejaVu Sans"), std::numeric_limits<int>::min(), false,
                                        false),
              quickmessage::smallSystemFont());
}
