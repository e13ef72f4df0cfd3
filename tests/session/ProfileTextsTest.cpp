#include "session/ProfileTexts.h"

#include "foundation/OrvoUtils.h"
#include "session/ProfileCache.h"
#include "session/ProfileCacheFile.h"
#include "session/ProfileKeys.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
namespace keys = profilekeys;

const QString kLong = QString::fromUtf16(u"Cut\u202E\u0007") + QString(200000, QLatin1Char('x'));

// What each text of a profile keeps of kLong: its kind's bound, without the override and the bell.
QString keptOf(qsizetype bound) {
    return QStringLiteral("Cut") + QString(bound - 3, QLatin1Char('x'));
}

// Far more interests than any profile has, the last one longer than a line.
QStringList manyInterests() {
    QStringList interests(20000, QStringLiteral("Folk"));
    interests.last() = kLong;
    return interests;
}

QVariantMap longTexts() {
    return {{keys::userID, 7},
            {keys::age, 30},
            {keys::displayName, kLong},
            {keys::hyperlink, kLong},
            {keys::location, kLong},
            {keys::myPlaceName, kLong},
            {keys::directoryComment, kLong},
            {keys::homeRoomName, kLong},
            {keys::profileComment, kLong},
            {keys::interests, QStringList{kLong, QStringLiteral("Jazz")} + manyInterests()}};
}

// Every text of the profile that the record holds is cut to its bound.
void expectBounded(const QVariantMap &profile) {
    const struct {
        const QString &key;
        qsizetype bound;
    } texts[] = {
        {keys::displayName, orvoutils::kMaxDisplayNameLength},
        {keys::hyperlink, orvoutils::kMaxAddressLength},
        {keys::location, orvoutils::kMaxOneLineTextLength},
        {keys::myPlaceName, orvoutils::kMaxOneLineTextLength},
        {keys::directoryComment, orvoutils::kMaxOneLineTextLength},
        {keys::homeRoomName, orvoutils::kMaxOneLineTextLength},
        {keys::profileComment, orvoutils::kMaxSeveralLinesLength},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.key.toStdString());
        // (The cache keeps no directory comment or home room.)
        if (profile.contains(t.key)) {
            EXPECT_EQ(profile.value(t.key).toString(), keptOf(t.bound));
        }
    }
    // The first hundred interests, each a line.
    EXPECT_EQ(profile.value(keys::interests).toStringList(),
              (QStringList{keptOf(orvoutils::kMaxOneLineTextLength), QStringLiteral("Jazz")} +
               QStringList(orvoutils::kMaxInterestCount - 2, QStringLiteral("Folk"))));
    EXPECT_EQ(profile.value(keys::age), 30);
}

} // namespace

TEST(ProfileTexts, EachTextKeepsItsKindsBound) {
    const QVariantMap profile = profiletexts::fromOutside(longTexts(), QStringLiteral("[ASP]"));
    EXPECT_EQ(profile.keys(), longTexts().keys());
    expectBounded(profile);
    // A record without texts stays as it is.
    const QVariantMap pictures{{keys::userID, 7}, {keys::largeImage, QByteArray(10, 'j')}};
    EXPECT_EQ(profiletexts::fromOutside(pictures, QStringLiteral("[ASP]")), pictures);
}

// A cache file of a program that kept the texts whole reads back bounded.
TEST(ProfileTexts, ACacheFileWithLongTextsReadsBackBounded) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QVariantMap stored = longTexts();
    stored.insert(keys::addedToCache, now);
    ASSERT_TRUE(ProfileCacheFile::write(folder.filePath(QStringLiteral("profileCache1.dat")), {stored}));
    ProfileCache cache(folder.path(), [now] { return now; });
    const auto profile = cache.getProfileForUser(7);
    ASSERT_TRUE(profile);
    EXPECT_TRUE(profile->contains(keys::location));
    expectBounded(*profile);
}
