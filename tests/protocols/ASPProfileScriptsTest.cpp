// The profile, picture and rating scripts of the web-service client against the stand-in service,
// in-process: what they send, what the profile cache and the session's own profile keep of the replies,
// and what they announce.
#include "protocols/ASPScriptsController.h"
#include "support/EventWait.h"

#include "foundation/OrvoUtils.h"
#include "platform/HTTPClient.h"
#include "platform/NotificationCenter.h"
#include "protocols/ProfileNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "support/InProcessStandIn.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable texts in failures.
inline void PrintTo(const QString &text, std::ostream *os) {
    *os << '"' << text.toStdString() << '"';
}

namespace {
namespace keys = profilekeys;

constexpr qint32 kAlice = 1001;
constexpr qint32 kBrian = 1002;

QSize pictureSize(const QVariant &bytes) {
    return QImage::fromData(bytes.toByteArray(), "JPG").size();
}

class ASPProfileScriptsTest : public ::testing::Test, protected InProcessStandIn {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.filePath(QStringLiteral("cache"))));
        ASSERT_NO_FATAL_FAILURE(startStandIn());
        actAs(kAlice, aliceSession);
        NotificationCenter::defaultCenter().addObserver(
            &observer, QString::fromLatin1(kProfileNotification), nullptr, [this](const Notification &n) {
                announced << n.userInfo.value(profilenotificationkeys::userID).toInt();
            });
    }
    void TearDown() override {
        HTTPClient::dispose();
        qunsetenv("ORVO_WEB_HOST");
        qunsetenv("XDG_CACHE_HOME");
    }

    void actAs(qint32 userID, const QString &sessionID, QVariantMap profile = {}) {
        session.setUserID(userID);
        session.setSessionID(sessionID);
        session.setProfile(std::make_shared<QVariantMap>(std::move(profile)));
    }
    // Until every request has been answered and handled.
    static bool settle() {
        return QTest::qWaitFor(
            [] { return HTTPClient::sharedInstance()->findChildren<HTTPHandle *>().isEmpty(); },
            kEventWaitMs);
    }
    void fetch(qint32 userID, bool large, bool small, bool text, const QString &largeID = {},
               const QString &smallID = {}, const QString &textID = {}) {
        controller.retrieveProfileData(userID, large, small, text, largeID, smallID, textID);
        ASSERT_TRUE(settle());
    }
    // The stand-in's log entries of one script, oldest first.
    QList<QJsonObject> requestsOf(const char *script) const {
        QList<QJsonObject> found;
        QFile file(folder.filePath(QStringLiteral("requests.log")));
        if (!file.open(QIODevice::ReadOnly)) return found;
        while (!file.atEnd()) {
            const QJsonObject line = QJsonDocument::fromJson(file.readLine()).object();
            if (line.value(QLatin1String("script")) == QLatin1String(script) ||
                (line.value(QLatin1String("event")) == QLatin1String("push") &&
                 line.value(QLatin1String("command")) == QLatin1String(script)))
                found << line;
        }
        return found;
    }
    ProfileCache &cache() { return profiles; }

    LoginSession session;
    ProfileCache profiles{folder.filePath(QStringLiteral("cache/Orvo"))};
    ASPScriptsController controller{
        {.session = session, .http = *HTTPClient::sharedInstance(), .profiles = &profiles}};
    QObject observer;
    QList<qint32> announced;
};
} // namespace

TEST_F(ASPProfileScriptsTest, AMembersProfileFillsTheCacheAndIsAnnounced) {
    controller.retrieveProfileData(kBrian, false, false, false, {}, {}, {});
    EXPECT_TRUE(HTTPClient::sharedInstance()->findChildren<HTTPHandle *>().isEmpty()); // nothing asked

    fetch(kBrian, true, true, true);
    EXPECT_EQ(announced, QList<qint32>{kBrian});
    const QJsonObject sent =
        requestsOf("retrieveProfileData").value(0).value(QLatin1String("fields")).toObject();
    EXPECT_EQ(sent.value(QLatin1String("lngProfileUserID")), QStringLiteral("1002"));
    EXPECT_FALSE(sent.contains(QLatin1String("strTextCacheID"))); // a cache ID not given is not sent

    QString textID, largeID, smallID;
    const auto text = cache().getProfileForUser(kBrian, &textID);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->value(keys::displayName).toString(), QStringLiteral("brian"));
    EXPECT_EQ(text->value(keys::profileComment).toString(),
              QStringLiteral("Hello, I am brian.\nI live on the stand-in service."));
    EXPECT_EQ(text->value(keys::interests).toStringList(), (QStringList{"Video chat", "Music"}));
    EXPECT_EQ(text->value(keys::dateUserCreated).toDateTime(),
              QDateTime(QDate(2008, 3, 7), QTime(14, 5), Qt::UTC));
    EXPECT_EQ(text->value(keys::enabled), true);
    EXPECT_EQ(textID, QStringLiteral("t1002.1"));
    const auto large = cache().getLargeImageForUser(kBrian, &largeID);
    const auto small = cache().getSmallImageForUser(kBrian, &smallID);
    ASSERT_TRUE(large && small);
    EXPECT_EQ(pictureSize(large->value(keys::largeImage)), QSize(160, 120));
    EXPECT_EQ(pictureSize(small->value(keys::smallImage)), QSize(80, 60));
    EXPECT_EQ(small->value(keys::approved), true);
    EXPECT_EQ(largeID, QStringLiteral("p1002.1"));
    EXPECT_FALSE(session.profile()->contains(keys::largeImage)); // another member's pictures stay theirs
}

TEST_F(ASPProfileScriptsTest, ARefetchWithCacheIDsGetsOnlyWhatChangedAndKeepsTheRest) {
    fetch(kBrian, true, true, true);
    const QByteArray firstSmall = cache().getSmallImageForUser(kBrian)->value(keys::smallImage).toByteArray();
    QString smallID, textID;
    cache().getSmallImageForUser(kBrian, &smallID);
    cache().getProfileForUser(kBrian, &textID);

    // Only the small picture, held already: the reply carries neither texts nor pictures.
    fetch(kBrian, false, true, false, {}, smallID, textID);
    const QJsonObject sent =
        requestsOf("retrieveProfileData").value(1).value(QLatin1String("fields")).toObject();
    EXPECT_EQ(sent.value(QLatin1String("blnTextData")), QStringLiteral("1"));
    EXPECT_EQ(sent.value(QLatin1String("strSmallPicCacheID")), smallID);
    EXPECT_EQ(cache().getProfileForUser(kBrian)->value(keys::interests).toStringList(),
              (QStringList{"Video chat", "Music"}));
    EXPECT_EQ(cache().getSmallImageForUser(kBrian)->value(keys::smallImage), firstSmall);

    // Edited on the service: the same request now brings the new texts and picture.
    ASSERT_FALSE(standIn->control({{"cmd", "editProfile"},
                                   {"login", "brian"},
                                   {"interests", QJsonArray{"Chess"}},
                                   {"newPicture", true}}));
    fetch(kBrian, false, true, false, {}, smallID, textID);
    EXPECT_EQ(cache().getProfileForUser(kBrian)->value(keys::interests).toStringList(), QStringList{"Chess"});
    EXPECT_NE(cache().getSmallImageForUser(kBrian)->value(keys::smallImage), firstSmall);
    EXPECT_EQ(cache().getSmallImageForUser(kBrian)->value(keys::picCacheID).toString(),
              QStringLiteral("p1002.2"));
    EXPECT_EQ(announced, (QList<qint32>{kBrian, kBrian, kBrian}));
}

TEST_F(ASPProfileScriptsTest, TheOwnProfileUploadsAndComesBackIntoTheSessionAndTheCache) {
    const QByteArray large = QByteArray("\xff\xd8 own large \r\n\xff\xd9", 18);
    const QByteArray small = QByteArray("\xff\xd8 own small\xff\xd9", 15);
    actAs(kAlice, aliceSession,
          {{keys::location, QStringLiteral("Quay")},
           {keys::age, 41},
           {keys::enabled, true},
           {keys::profileComment, QStringLiteral("Line one\nLine two")},
           {keys::interests, QStringList{"Kites", "Maps"}},
           {keys::largeImage, large},
           {keys::smallImage, small}});
    controller.updateProfileWithImage(true);
    ASSERT_TRUE(settle());
    const QJsonObject upload = requestsOf("updateProfile").value(0);
    EXPECT_EQ(upload.value(QLatin1String("returnCode")), 0);
    EXPECT_EQ(upload.value(QLatin1String("fields")).toObject().value(QLatin1String("strProfileComment")),
              QStringLiteral("Line one\r\nLine two"));
    EXPECT_EQ(upload.value(QLatin1String("fileBytes")).toObject().value(QLatin1String("binLargePicture")),
              18);
    // The service tells the member that the profile changed.
    const QJsonObject push = requestsOf("PUP").value(0);
    EXPECT_EQ(push.value(QLatin1String("userID")), kAlice);

    session.profile()->remove(keys::largeImage);
    session.profile()->remove(keys::smallImage);
    fetch(kAlice, true, true, true);
    EXPECT_EQ(session.profile()->value(keys::largeImage), large);
    EXPECT_EQ(session.profile()->value(keys::smallImage), small);
    EXPECT_EQ(session.profile()->value(keys::approved), true);
    const auto text = cache().getProfileForUser(kAlice);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->value(keys::profileComment).toString(), QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(text->value(keys::interests).toStringList(), (QStringList{"Kites", "Maps"}));
    EXPECT_EQ(text->value(keys::location).toString(), QStringLiteral("Quay"));
    EXPECT_EQ(cache().getLargeImageForUser(kAlice)->value(keys::largeImage), large);
}

// A member who lists twenty thousand interests, one of them hostile, shows the first hundred, each made fit
// to show: the reply's fields are read up to the first missing number and no further than the bound.
TEST_F(ASPProfileScriptsTest, AProfilesInterestsAreBoundedInNumberAndEachMadeFitToShow) {
    QStringList interests{QString::fromUtf16(u"Ja\u202Ezz\u0007") + QString(40, QChar(0x0301))};
    for (int i = 2; i <= 20000; ++i)
        interests << QStringLiteral("Interest %1").arg(i);
    actAs(kBrian, brianSession, {{keys::interests, interests}});
    controller.updateProfileWithImage(false);
    ASSERT_TRUE(settle());
    actAs(kAlice, aliceSession);
    fetch(kBrian, false, false, true);
    const auto text = cache().getProfileForUser(kBrian);
    ASSERT_TRUE(text);
    const QStringList kept = text->value(keys::interests).toStringList();
    ASSERT_EQ(kept.size(), orvoutils::kMaxInterestCount);
    EXPECT_EQ(kept.first(), QStringLiteral("Jazz") + QString(30, QChar(0x0301)));
    EXPECT_EQ(kept.last(), QStringLiteral("Interest 100"));
}

// A member's own interests past the hundred a profile shows come with the login and go back whole with the
// next profile upload: the service keeps them all.
TEST_F(ASPProfileScriptsTest, TheOwnInterestsPastAHundredSurviveALoginAndAProfileSave) {
    QStringList many;
    for (int i = 1; i <= 150; ++i)
        many << QStringLiteral("Topic %1").arg(i);
    ASSERT_FALSE(standIn->control(
        {{"cmd", "editProfile"}, {"login", "alice"}, {"interests", QJsonArray::fromStringList(many)}}));
    const auto logIn = [this] {
        session.reset();
        controller.authenticateUser(QStringLiteral("alice"), QStringLiteral("pw"));
        return settle() && session.loginState() == LoginSession::Running;
    };
    ASSERT_TRUE(logIn());
    ASSERT_TRUE(session.profile());
    EXPECT_EQ(session.profile()->value(keys::interests).toStringList(), many);

    session.profile()->insert(keys::age, 3);
    controller.updateProfileWithImage(false);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(logIn());
    EXPECT_EQ(session.profile()->value(keys::age), 3);
    EXPECT_EQ(session.profile()->value(keys::interests).toStringList(), many);
}

TEST_F(ASPProfileScriptsTest, ADisabledProfileIsKeptAsDisabled) {
    actAs(kBrian, brianSession, {{keys::enabled, false}});
    controller.updateProfileWithImage(false);
    ASSERT_TRUE(settle());
    actAs(kAlice, aliceSession);
    fetch(kBrian, false, false, true);
    EXPECT_EQ(requestsOf("retrieveProfileData").value(0).value(QLatin1String("returnCode")), 138);
    EXPECT_EQ(cache().getProfileForUser(kBrian)->value(keys::enabled), false);
    EXPECT_EQ(announced, QList<qint32>{kBrian});
}

TEST_F(ASPProfileScriptsTest, AFailedLoadStoresNothingButStillAnnounces) {
    fetch(kBrian, true, true, true);
    const QDateTime stored = cache().getProfileForUser(kBrian)->value(keys::addedToCache).toDateTime();
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close(); // refuses from now on
    qputenv("ORVO_WEB_HOST", QByteArray("127.0.0.1:") + QByteArray::number(port));

    // A store from now on would carry a later time.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QDateTime::currentDateTimeUtc() > stored; }, kEventWaitMs));
    fetch(kBrian, true, true, true);
    EXPECT_EQ(announced, (QList<qint32>{kBrian, kBrian}));
    const auto text = cache().getProfileForUser(kBrian);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->value(keys::addedToCache).toDateTime(), stored);
    EXPECT_EQ(text->value(keys::interests).toStringList(), (QStringList{"Video chat", "Music"}));
    EXPECT_TRUE(cache().getLargeImageForUser(kBrian)->contains(keys::largeImage));
}

TEST_F(ASPProfileScriptsTest, RatingsReachTheRatedMemberAndSelfRatingIsRefused) {
    controller.rateUser(kBrian, 3);
    controller.rateUser(kAlice, 1);
    ASSERT_TRUE(settle());
    const QList<QJsonObject> ratings = requestsOf("rateUser");
    ASSERT_EQ(ratings.size(), 2);
    QMap<QString, int> codeByRated;
    for (const QJsonObject &r : ratings)
        codeByRated.insert(
            r.value(QLatin1String("fields")).toObject().value(QLatin1String("lngRatedUserID")).toString(),
            r.value(QLatin1String("returnCode")).toInt());
    EXPECT_EQ(codeByRated.value(QStringLiteral("1002")), 0);
    EXPECT_EQ(codeByRated.value(QStringLiteral("1001")), 146);
    const QJsonObject push = requestsOf("URU").value(0);
    EXPECT_EQ(push.value(QLatin1String("userID")), kBrian);
    EXPECT_EQ(push.value(QLatin1String("fields")).toObject().value(QLatin1String("lngDailyPosRating")),
              QStringLiteral("1"));
}
