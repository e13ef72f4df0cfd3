// A member's profile changes on the service while the member is logged in: the presence server tells the
// program, the program fetches its own profile with both pictures and keeps them in the profile cache in
// the member's cache folder, next to what an earlier run left there, a damaged record of it dropped and
// the temporary files of the writes that run was killed in removed.
#include "session/ProfileCacheFile.h"
#include "session/ProfileKeys.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <gtest/gtest.h>

namespace {

constexpr qint32 kAlice = 1001;

// The record of the user in a cache file, or an empty record.
QVariantMap recordIn(const QString &path, qint32 userID) {
    for (const QVariantMap &record : ProfileCacheFile::read(path).records)
        if (record.value(profilekeys::userID).toInt() == userID) return record;
    return {};
}

} // namespace

TEST(ProfileUpdate, AnEditOnTheServiceReachesTheMembersProfileCache) {
    const E2EMember &alice = e2emembers::alice;
    StandInProcess standIn({alice.onService()});
    ASSERT_TRUE(standIn.start(false)) << standIn.diagnostics().toStdString();
    MemberSession session(alice, MemberSession::optionsFor(alice, standIn));
    ProgramDriver &program = session.program();

    // What an earlier run left in the large-picture file: two members, the second one damaged since.
    const QString folder = program.folder() + QStringLiteral("/cache/Orvo");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto earlier = [](qint32 userID) {
        return QVariantMap{
            {profilekeys::userID, userID},
            {profilekeys::addedToCache, QDateTime::currentDateTimeUtc()},
            {profilekeys::largeImage, QByteArray("earlier picture of ") + QByteArray::number(userID)}};
    };
    QByteArray file = ProfileCacheFile::encode({earlier(4242), earlier(4343)});
    file[file.indexOf("picture of 4343")] = '#';
    QFile large(folder + QStringLiteral("/imageCache1.dat"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.write(file) == file.size());
    large.close();
    // And what writes of it and of the settings left when that run was killed in the middle of them.
    const QString settings = program.folder() + QStringLiteral("/config/Orvo VideoChat");
    ASSERT_TRUE(QDir().mkpath(settings));
    const QStringList leftovers = {folder + QStringLiteral("/imageCache1.dat.Zz9Yy8"),
                                   settings + QStringLiteral("/defaults.plist.Ab12Cd")};
    for (const QString &path : leftovers) {
        QFile leftover(path);
        ASSERT_TRUE(leftover.open(QIODevice::WriteOnly) && leftover.write(QByteArray(80 * 1024, 'x')) > 0);
    }

    ASSERT_TRUE(session.start());
    ASSERT_TRUE(session.logInTypingThePassword());
    ASSERT_TRUE(standIn.waitForLog([](const QJsonObject &line) {
        return line.value("event") == "login" && line.value("userID") == kAlice;
    }));

    ASSERT_TRUE(standIn.control(
        {{"cmd", "editProfile"}, {"login", "alice"}, {"location", "Lighthouse"}, {"newPicture", true}}));
    // The program asks for all of its own profile, holding no cache IDs.
    EXPECT_TRUE(standIn.waitForLog([](const QJsonObject &line) {
        const QJsonObject fields = line.value("fields").toObject();
        return line.value("script") == "retrieveProfileData" && line.value("returnCode") == 0 &&
               fields.value("lngProfileUserID") == "1001" && fields.value("blnLargePic") == "1" &&
               fields.value("blnSmallPic") == "1" && fields.value("blnTextData") == "1" &&
               !fields.contains("strLargePicCacheID");
    })) << standIn.logText().toStdString();

    const QString texts = folder + QStringLiteral("/profileCache1.dat");
    ASSERT_TRUE(program.waitFor([&] {
        return recordIn(texts, kAlice).value(profilekeys::location) == "Lighthouse";
    })) << program.output().toStdString();
    const QString larges = folder + QStringLiteral("/imageCache1.dat");
    const QString smalls = folder + QStringLiteral("/smallCache1.dat");
    ASSERT_TRUE(program.waitFor([&] { return !recordIn(smalls, kAlice).isEmpty(); }));
    const QImage largePicture =
        QImage::fromData(recordIn(larges, kAlice).value(profilekeys::largeImage).toByteArray());
    const QImage smallPicture =
        QImage::fromData(recordIn(smalls, kAlice).value(profilekeys::smallImage).toByteArray());
    EXPECT_EQ(largePicture.size(), QSize(160, 120));
    EXPECT_EQ(smallPicture.size(), QSize(80, 60));
    EXPECT_EQ(recordIn(larges, kAlice).value(profilekeys::picCacheID), "p1001.2");
    EXPECT_EQ(recordIn(larges, 4242).value(profilekeys::largeImage), QByteArray("earlier picture of 4242"));
    EXPECT_TRUE(recordIn(larges, 4343).isEmpty());
    for (const QString &path : leftovers)
        EXPECT_FALSE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(program.isRunning());
    EXPECT_TRUE(program.quit());
}
