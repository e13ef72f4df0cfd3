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

// The member's own records, kept as typed where they enter, show as another member's do: each text made fit
// as its kind, the first interests only.
TEST(ProfileTexts, TheOwnRecordsShowAsAnotherMembersDo) {
    using orvoutils::OutsideText;
    const QString typed =
        QString::fromUtf16(u"Own\u202E") + QString(60, QChar(0x0301)) + QString(200000, QLatin1Char('x'));
    QVariantMap profile = longTexts();
    profile.insert(keys::location, typed);
    profile.insert(keys::profileComment, QStringLiteral("one\ntwo\t") + typed);
    profile.insert(keys::interests, QStringList(150, typed));
    profile = profiletexts::ownFromOutside(profile, QStringLiteral("[ASP]"));
    EXPECT_EQ(profile.value(keys::interests).toStringList().size(), 150);
    const QVariantMap place = profiletexts::ownPlaceFromOutside(
        {{QStringLiteral("id"), 9},
         {QStringLiteral("name"), typed},
         {QStringLiteral("hyperLink"), typed},
         {QStringLiteral("welcomeMessage"), QStringLiteral("Hi\nthere ") + typed},
         {QStringLiteral("password"), typed}},
        QStringLiteral("[ASP]"));

    const struct {
        const QVariantMap &kept;
        QVariantMap shown;
        QString key;
        OutsideText kind;
    } texts[] = {
        {profile, profiletexts::ownToShow(profile), keys::displayName, OutsideText::DisplayName},
        {profile, profiletexts::ownToShow(profile), keys::location, OutsideText::OneLine},
        {profile, profiletexts::ownToShow(profile), keys::hyperlink, OutsideText::Address},
        {profile, profiletexts::ownToShow(profile), keys::profileComment, OutsideText::SeveralLines},
        {place, profiletexts::ownPlaceToShow(place), QStringLiteral("name"), OutsideText::OneLine},
        {place, profiletexts::ownPlaceToShow(place), QStringLiteral("hyperLink"), OutsideText::Address},
        {place, profiletexts::ownPlaceToShow(place), QStringLiteral("welcomeMessage"),
         OutsideText::SeveralLines},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.key.toStdString());
        const QString kept = t.kept.value(t.key).toString();
        EXPECT_EQ(t.shown.value(t.key).toString(), orvoutils::cleanUpOutsideText(kept, t.kind));
        EXPECT_NE(t.shown.value(t.key).toString(), kept) << "shown as typed";
    }
    const QString interest = profile.value(keys::interests).toStringList().first();
    EXPECT_EQ(profiletexts::ownToShow(profile).value(keys::interests).toStringList(),
              QStringList(orvoutils::kMaxInterestCount,
                          orvoutils::cleanUpOutsideText(interest, OutsideText::OneLine)));
}
