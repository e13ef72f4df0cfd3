#include "messages/QuickMessage.h"
#include "foundation/OrvoUtils.h"

#include <gtest/gtest.h>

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
    const QString body = quickmessage::composedBody(QStringLiteral("ab") + euro.repeated(11000));
    EXPECT_LE(orvoutils::utf8Length(body), 32767);
    EXPECT_EQ(body.size(), 2 + 10921);
    EXPECT_EQ(quickmessage::composedBody(QStringLiteral("line\nline")), QStringLiteral("line\nline"));
}

TEST(QuickMessage, AwayTextsAreCutInUnitsWithoutSplittingPairs) {
    const QString clef = QString::fromUcs4(U"\U0001D11E", 1);
    const QString subject =
        quickmessage::awaySubject(QStringLiteral("x") + clef.repeated(40) + QStringLiteral("\n"));
    EXPECT_EQ(subject, QStringLiteral("x") + clef.repeated(37));
    EXPECT_EQ(quickmessage::awaySubject(QStringLiteral("gone\tfishing")), QStringLiteral("gone fishing"));
    EXPECT_EQ(quickmessage::awayBody(QString(40000, QLatin1Char('z'))).size(), 32767);
}

TEST(QuickMessage, SendStatusCarriesAReasonOnlyWhenGiven) {
    const QVariantMap ok = quickmessage::sendStatus(QStringLiteral("u"), 0);
    EXPECT_EQ(ok, (QVariantMap{{qmstatuskeys::uuid, QStringLiteral("u")}, {qmstatuskeys::returnCode, 0}}));
    const QVariantMap failed =
        quickmessage::sendStatus(QStringLiteral("u"), 999, QStringLiteral("timed out"));
    EXPECT_EQ(failed.value(qmstatuskeys::reason).toString(), QStringLiteral("timed out"));
    EXPECT_EQ(quickmessage::intValue({}, qmstatuskeys::returnCode), 0); // absent reads as 0
    EXPECT_FALSE(quickmessage::boolValue({}, qmkeys::hasImage));
}
