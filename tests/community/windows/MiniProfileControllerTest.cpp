// The mini profile card against a scripted web host: which member it shows, and when and for what it asks
// the web service.
#include "community/windows/MiniProfileController.h"

#include "platform/HTTPClient.h"
#include "platform/NotificationCenter.h"
#include "protocols/ASPScriptsController.h"
#include "protocols/ProfileNotifications.h"
#include "session/LoginSession.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "support/FakeWebServer.h"
#include "support/HostilePictures.h"
#include "support/ManualClock.h"
#include "ui/ElidingLabel.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <optional>

using namespace std::chrono_literals;

namespace {

// The wait is taken from the controller itself, so the manual clock can be moved to just before
// the fetch or exactly onto it.
constexpr std::chrono::milliseconds kFetchDelay(MiniProfileController::kFetchDelayMs);

class MiniProfileFetch : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake server's host and port go into ORVO_WEB_HOST before the scripts controller is
        // built, and TearDown removes the variable again.
        ASSERT_TRUE(web.listen());
        qputenv("ORVO_WEB_HOST", web.hostAndPort().toUtf8());
        // Every request gets the same key-value reply with return code 0, which is enough for the
        // card's fetches to finish.
        web.setResponder([](const FakeWebServer::Request &) {
            return FakeWebServer::Reply::keyValue("retrieveProfileData.asp", {"intReturnCode:0"});
        });
        session.setUserName(QStringLiteral("ann"));
        session.setUserID(42);
        session.setSessionID(QStringLiteral("S1"));
        session.setLoginState(LoginSession::Running);
        // scripts is optional so that TearDown can destroy it at a set point, after the card and
        // before the shared HTTP client is disposed.
        scripts.emplace(ASPScriptsController::Collaborators{
            .session = session, .http = *HTTPClient::sharedInstance(), .profiles = &profiles});
        // Bob (7) is cached whole, Cy (8) has no small picture.
        ProfileCache *cache = ProfileCache::sharedInstance();
        // Bob and Cy go into the shared cache, not into the fixture's own profiles. The only
        // difference between their entries is the third argument.
        cache->addProfile({{profilekeys::userID, 7}, {profilekeys::displayName, "Bob"}}, false, true, true);
        cache->addProfile({{profilekeys::userID, 8}, {profilekeys::displayName, "Cy"}}, false, false, true);
        // The card is built last and runs on the manual clock's timers, so its delayed fetch fires
        // only when the test advances the clock.
        card = std::make_unique<MiniProfileController>(
            MiniProfileController::Host{[](const QString &) {}, clock.timers()});
    }
    void TearDown() override {
        // The card goes first and the scripts controller next, so neither is still in use when the
        // shared HTTP client is disposed.
        card.reset();
        scripts.reset();
        HTTPClient::dispose();
        qunsetenv("ORVO_WEB_HOST");
    }

    void show(qint32 userID, const QString &name) {
        // Only the member's id and name change between calls; the address, the 2000 and the two
        // false flags stay fixed.
        card->setupForUser(userID, name, QStringLiteral("203.0.113.9"), 2000, QString(), false, false);
    }
    // The profile requests so far, each as its form fields.
    QList<QMap<QByteArray, QByteArray>> requests() const {
        QList<QMap<QByteArray, QByteArray>> out;
        for (const FakeWebServer::Request &request : web.requests()) {
            // Requests for any other script are skipped. If a form repeats a field, insert keeps
            // its last value.
            if (request.path != "/videochat9/retrieveProfileData.asp") continue;
            QMap<QByteArray, QByteArray> fields;
            for (const auto &[name, value] : request.formFields())
                fields.insert(name, value);
            out << fields;
        }
        return out;
    }
    // The members whose profiles were asked for and are not answered yet.
    QList<qint32> awaitingAnswer() const {
        QList<qint32> members;
        // A request counts as awaiting an answer for as long as the scripts controller still lists
        // it as pending. The member is read from its lngProfileUserID field.
        for (const PendingObject &request : scripts->pendingRequests())
            members << request.dictionary->value("lngProfileUserID").toInt();
        return members;
    }
    QString shownName() const { return label("miniProfileNameTextField")->text(); }
    // A label's text, or a text view's shown as one.
    QString textOf(const char *name) const {
        const QWidget *field = card->view()->findChild<QWidget *>(QLatin1String(name));
        // A label and a text view both carry a text property, so one lookup serves both. A widget
        // that is not found gives an empty string.
        return field ? field->property("text").toString() : QString();
    }
    const QLabel *label(const char *name) const {
        return card->view()->findChild<QLabel *>(QLatin1String(name));
    }

    FakeWebServer web;
    LoginSession session;
    // The program's profile cache and web-service client, as the card finds them; the cache's clock is
    // the test's.
    QTemporaryDir cacheFolder;
    QDateTime now = QDateTime::currentDateTimeUtc();
    // The cache reads the time through this lambda, so changing now ages every stored record at
    // once, as the picture-age test does.
    ProfileCache profiles{cacheFolder.path(), [this] { return now; }};
    std::optional<ASPScriptsController> scripts;
    // The card's wait runs when the test moves this clock.
    ManualClock clock;
    std::unique_ptr<MiniProfileController> card;
};

} // namespace

// A second call for the same member keeps the name the card already shows. A call for a different
// member replaces it at once, without any wait.
TEST_F(MiniProfileFetch, TheSameMemberAgainChangesNothingAnotherShowsAtOnce) {
    show(9, QStringLiteral("Dee"));
    EXPECT_EQ(shownName(), "Dee");
    show(9, QStringLiteral("Deirdre"));
    EXPECT_EQ(shownName(), "Dee");
    EXPECT_EQ(card->displayName(), "Dee");
    show(10, QStringLiteral("Eve"));
    EXPECT_EQ(shownName(), "Eve");
    EXPECT_EQ(card->userID(), 10);
}

TEST_F(MiniProfileFetch, OnlyAMemberMissingFromTheCacheIsFetchedAQuarterSecondLaterAndOnlyTheLastOfABurst) {
    // Text and small picture cached: nothing is asked.
    show(7, QStringLiteral("Bob"));
    // Bob is cached whole, so even well past the delay nothing becomes pending.
    clock.advance(kFetchDelay + 1s);
    EXPECT_TRUE(awaitingAnswer().isEmpty());

    // The picture missing: one request, not before the delay, for the picture only.
    show(8, QStringLiteral("Cy"));
    // Cy's request appears exactly at the delay and not 1 ms earlier.
    clock.advance(kFetchDelay - 1ms);
    EXPECT_TRUE(awaitingAnswer().isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(awaitingAnswer(), QList<qint32>{8});
    // The wait here is real time, up to 60 s, until the fake server's reply clears the pending
    // request.
    ASSERT_TRUE(QTest::qWaitFor([&] { return awaitingAnswer().isEmpty(); }, 60000));
    ASSERT_EQ(requests().size(), 1);
    const auto cy = requests().first();
    EXPECT_EQ(cy.value("lngProfileUserID"), "8");
    // The small picture is asked for, the large one not.
    EXPECT_NE(cy.value("blnSmallPic"), cy.value("blnLargePic"));

    // Three members passed over within the delay: one request, for the last.
    show(11, QStringLiteral("F"));
    // F is shown at 0 ms, G at 100 ms and H at 200 ms. Each show restarts the wait, so the one
    // fetch comes at 200 ms plus the delay, and only for 13.
    clock.advance(100ms);
    show(12, QStringLiteral("G"));
    clock.advance(100ms);
    show(13, QStringLiteral("H"));
    clock.advance(kFetchDelay - 1ms);
    EXPECT_TRUE(awaitingAnswer().isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(awaitingAnswer(), QList<qint32>{13});
    // A further second passes and no request appears for 11 or 12.
    clock.advance(1s);
    EXPECT_EQ(awaitingAnswer(), QList<qint32>{13});
    ASSERT_TRUE(QTest::qWaitFor([&] { return awaitingAnswer().isEmpty(); }, 60000));
    // There are two requests in all: Cy's earlier one and H's.
    ASSERT_EQ(requests().size(), 2);
    EXPECT_EQ(requests().last().value("lngProfileUserID"), "13");
}

TEST_F(MiniProfileFetch, TheOwnCardFollowsTheOwnProfileAsItArrives) {
    // At login the own profile has no picture yet.
    session.setProfile(std::make_shared<QVariantMap>(QVariantMap{
        {profilekeys::userID, 42}, {profilekeys::enabled, true}, {profilekeys::location, "Harbour"}}));
    // The session's profile has a location but no picture, so the card shows the notice button
    // instead of a picture.
    card->setupForSelf();
    const auto *notice =
        card->view()->findChild<QPushButton *>(QStringLiteral("miniProfileMessageLinkButton"));
    EXPECT_TRUE(notice->isVisibleTo(card->view()));
    EXPECT_EQ(textOf("miniProfileLocationTextField"), "Harbour");

    // The profile with its pictures arrives, and later an edit of it.
    QImage red(80, 60, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The profile with its picture goes into the fixture's cache. The post that follows is handled
    // at once, because the card is checked right after it without advancing the clock.
    profiles.addProfile({{profilekeys::userID, 42},
                         {profilekeys::enabled, true},
                         {profilekeys::picCacheID, "p42.1"},
                         {profilekeys::smallImage, hostilepictures::jpegOf(red, 95)},
                         {profilekeys::location, "Harbour"}},
                        false, true, true);
    const auto announce = [] {
        NotificationCenter::defaultCenter().post(QLatin1String(kProfileNotification), nullptr,
                                                 {{profilenotificationkeys::userID, 42}});
    };
    announce();
    EXPECT_FALSE(notice->isVisibleTo(card->view()));
    const QImage shown = label("miniProfileImageView")->pixmap().toImage();
    // (40, 30) is the middle of the 80 by 60 red picture.
    EXPECT_GT(shown.pixelColor(40, 30).red(), 200);
    EXPECT_LT(shown.pixelColor(40, 30).green(), 60);
    // This second record carries only the new location. The card picks it up on the next
    // notification.
    profiles.addProfile({{profilekeys::userID, 42}, {profilekeys::location, "Lighthouse"}}, false, false,
                        true);
    announce();
    EXPECT_EQ(textOf("miniProfileLocationTextField"), "Lighthouse");
    clock.advance(kFetchDelay + 1s);
    EXPECT_TRUE(awaitingAnswer().isEmpty()) << "nothing is asked for the own card";
}

TEST_F(MiniProfileFetch, APictureRecordTooOldToShowStillSendsItsCacheID) {
    profiles.addProfile({{profilekeys::userID, 20},
                         {profilekeys::enabled, true},
                         {profilekeys::picCacheID, "p20.3"},
                         {profilekeys::smallImage, QByteArray("old picture")}},
                        false, true, true);
    // Moving the clock 60 s past the image lifetime makes the stored picture too old to show. The
    // fetch must still send its cache ID and ask for the small picture.
    now = now.addSecs(ProfileCache::kImageLifetimeSeconds + 60);
    show(20, QStringLiteral("Tom"));
    clock.advance(kFetchDelay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return awaitingAnswer().isEmpty(); }, 60000));
    ASSERT_EQ(requests().size(), 1);
    EXPECT_EQ(requests().first().value("strSmallPicCacheID"), "p20.3");
    EXPECT_EQ(requests().first().value("blnSmallPic"), "1");
}

// At 13 points, the card shows a location on its one line: an ordinary one whole, a longer one cut with
// an ellipsis and the whole in its tool tip.
TEST_F(MiniProfileFetch, ALocationShowsOnOneLineWholeOrWithItsTip) {
    const QFont usual = QApplication::font();
    QFont large = usual;
    large.setPointSizeF(13);
    // The larger font is set before the card is rebuilt, so the card's widgets pick it up. It is
    // restored only after that card is destroyed.
    QApplication::setFont(large);
    card = std::make_unique<MiniProfileController>(
        MiniProfileController::Host{[](const QString &) {}, clock.timers()});
    const struct {
        const char *what;
        QString location;
        bool cut;
    } cases[] = {
        {"a town", QStringLiteral("Harbour"), false},
        {"the longest country and a state", QStringLiteral("Sao Tome and Principe - Principe Island"), true},
        {"one of 300 characters", QStringLiteral("Somewhere ").repeated(30), true},
    };
    // Each case gets a new member id. Showing the same member twice would keep the first case's
    // card.
    qint32 userID = 20;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ProfileCache::sharedInstance()->addProfile({{profilekeys::userID, userID},
                                                    {profilekeys::enabled, true},
                                                    {profilekeys::location, c.location}},
                                                   false, false, true);
        show(userID++, QStringLiteral("Dee"));
        QWidget *view = card->view();
        // The card is shown at its own size hint, so the location gets whatever width the layout
        // gives it.
        view->resize(view->sizeHint());
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        auto *field = view->findChild<ElidingLabel *>(QStringLiteral("miniProfileLocationTextField"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), c.location);
        // A height below two line spacings means the location takes a single line.
        EXPECT_LT(field->height(), 2 * field->fontMetrics().lineSpacing()) << "one line";
        // Drawn, so that the tip follows what shows.
        field->grab();
        const QString shown = field->shownText();
        EXPECT_EQ(shown == c.location, !c.cut) << shown.toStdString() << " in " << field->width() << " px";
        if (c.cut) {
            // U+2026 is the horizontal ellipsis.
            EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        }
        QTextDocument tip;
        tip.setHtml(field->toolTip());
        // The tip is read as HTML and its zero-width spaces are removed before comparing. A
        // location shown whole has an empty tip.
        EXPECT_EQ(tip.toPlainText().remove(QChar(0x200B)), c.cut ? c.location : QString());
    }
    card.reset();
    QApplication::setFont(usual);
}
