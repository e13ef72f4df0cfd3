// The incoming-call prompt, offscreen, with a clock the test turns and the answers recorded.
#include "videochat/windows/VideoChatInvitationController.h"

#include "application/MainWindowOpener.h"
#include "protocols/WebServiceServices.h"
#include "session/ProfileCache.h"
#include "session/ProfileKeys.h"
#include "videochat/windows/VideoChatInvitationWindow.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// One call of the prompt's answer callback: the participant it was for and whether it accepted.
// The tests count these to check that each invitation gets exactly one answer.
struct Answered {
    CallParticipantPtr participant;
    bool accept;
};

// Registers itself as the shared MainWindowOpener when constructed. Every override does nothing
// except addRefuseUser, which records the user ID and name so a test can check that the refuse
// sheet was asked for.
struct RefuseSheets final : MainWindowOpener {
    RefuseSheets() { setSharedInstance(this); }
    QList<QPair<qint32, QString>> opened;
    void showWindow() override {}
    void closeWindow() override {}
    void showCommunity() override {}
    void showQuickMessages() override {}
    void showVideoChat() override {}
    void confirmLogout() override {}
    QWidget *window() const override { return nullptr; }
    void dispose() override {}
    void disposeSetupPalsWindow() override {}
    void addRefuseUser(qint32 userID, const QString &name, QWidget *) override {
        opened.append({userID, name});
    }
};

// Registers itself as the shared WebServiceServices and records each profile request as one
// string. For user 7 asking for the small picture and text with empty cache IDs, it reads "7
// large=0 small=1 text=1  ", ending in two spaces from the empty IDs. The large-picture cache ID
// is not recorded.
struct ProfileRequests final : WebServiceServices {
    ProfileRequests() { setSharedInstance(this); }
    QStringList requests;
    void retrieveQMList() override {}
    void retrieveProfileData(qint32 userID, bool largePic, bool smallPic, bool textData, const QString &,
                             const QString &smallPicCacheID, const QString &textCacheID) override {
        requests << QStringLiteral("%1 large=%2 small=%3 text=%4 %5 %6")
                        .arg(userID)
                        .arg(largePic)
                        .arg(smallPic)
                        .arg(textData)
                        .arg(smallPicCacheID, textCacheID);
    }
};

// Only the user ID and name vary between the callers the tests build; address, port and flags stay
// fixed.
CallParticipantPtr caller(qint32 userID, const QString &name) {
    return std::make_shared<CallParticipant>(userID, name, QStringLiteral("10.0.0.7"), 2000, QString(), false,
                                             true, false);
}

class VideoChatInvitationControllerTest : public ::testing::Test {
protected:
    VideoChatInvitationControllerTest()
        : cache(folder.path()) {
        prompt.setProfileCache(&cache);
        // The clock returns the fixture's now, so time moves only when tickAt sets it.
        prompt.setClock([this] { return now; });
        prompt.setAnswer([this](const CallParticipantPtr &p, bool accept) { answers.append({p, accept}); });
    }

    void show(const CallParticipantPtr &p) {
        prompt.setParticipant(p);
        prompt.showWindow();
    }
    QString field(const char *name) const { return label(name)->text(); }
    QLabel *label(const char *name) const {
        return prompt.window()->findChild<QLabel *>(QString::fromLatin1(name));
    }
    QAbstractButton *button(const char *name) const {
        return prompt.window()->findChild<QAbstractButton *>(QString::fromLatin1(name));
    }
    // Sets the clock and runs one expiry check, as a timer tick would; tickAt(1.02) puts now 1020
    // ms after start.
    void tickAt(double seconds) {
        now = start.addMSecs(qint64(seconds * 1000));
        prompt.expireTimer();
    }

    QTemporaryDir folder;
    ProfileCache cache;
    ProfileRequests web;
    // A fixed starting instant, so every tick is measured from a known origin.
    const QDateTime start = QDateTime(QDate(2026, 5, 1), QTime(12, 0), Qt::UTC);
    QDateTime now = start;
    QList<Answered> answers;
    VideoChatInvitationController prompt;
};

} // namespace

TEST_F(VideoChatInvitationControllerTest, ShowsTheCallerAtTheTopRightAboveOtherWindowsAndRegistersItself) {
    // The prompt registers during construction, before anything is shown.
    EXPECT_EQ(CallPrompt::sharedInstance(), &prompt);
    // Markup in a caller's name must appear literally, which the PlainText check below confirms.
    show(caller(7, QStringLiteral("Bob <b>")));
    VideoChatInvitationWindow *window = prompt.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_NEAR(window->windowOpacity(), 0.9, 0.01);
    EXPECT_EQ(field("nameTextField"), QStringLiteral("Bob <b>"));
    EXPECT_EQ(label("nameTextField")->textFormat(), Qt::PlainText);
    // The black placeholder until a picture arrives.
    const QImage placeholder = label("imageView")->pixmap().toImage();
    ASSERT_EQ(placeholder.size(), QSize(80, 60));
    EXPECT_EQ(placeholder.pixelColor(40, 30), QColor(Qt::black));
    EXPECT_TRUE(prompt.isInvitationInProgress());

    // The expected origin sits 5 pixels in from the visible area's right and top edges. For 1280
    // wide and a 300-wide window, 1280 - 300 - 5 = 975 and 0 + 5 = 5; for the offset area, 100 +
    // 800 - 200 - 5 = 695 and 30 + 5 = 35.
    const struct {
        QRect visible;
        QSize window;
        QPoint origin;
    } corners[] = {
        {{0, 0, 1280, 1024}, {300, 150}, {975, 5}},
        {{100, 30, 800, 600}, {200, 100}, {695, 35}}, // a panel on top and a screen to the right
    };
    for (const auto &c : corners)
        EXPECT_EQ(VideoChatInvitationWindow::topRightOrigin(c.visible, c.window), c.origin);
}

// The shown value is 20 seconds minus the elapsed time, rounded down: 1.02 s leaves 18.98 and
// shows 18, and 19.9 s shows 0. The field stays empty until the first tick. Only a tick after 20 s
// declines, and a later tick adds no second answer.
TEST_F(VideoChatInvitationControllerTest, CountsDownWholeSecondsAndDeclinesAtTheFirstTickAfterTwenty) {
    const CallParticipantPtr bob = caller(7, QStringLiteral("Bob"));
    show(bob);
    EXPECT_TRUE(prompt.isCountingDown());
    EXPECT_EQ(field("timeRemainingTextField"), QString());
    tickAt(1.02);
    EXPECT_EQ(field("timeRemainingTextField"), QStringLiteral("18"));
    tickAt(19.9);
    EXPECT_EQ(field("timeRemainingTextField"), QStringLiteral("0"));
    EXPECT_TRUE(answers.isEmpty());
    tickAt(20.01);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].participant, bob);
    EXPECT_FALSE(answers[0].accept);
    EXPECT_FALSE(prompt.isCountingDown());
    EXPECT_FALSE(prompt.window()->isVisible());
    EXPECT_FALSE(prompt.isInvitationInProgress());
    tickAt(25);
    EXPECT_EQ(answers.size(), 1);
}

TEST_F(VideoChatInvitationControllerTest, EachInvitationIsAnsweredExactlyOnce) {
    const struct {
        const char *first;
        bool accept;
    } cases[] = {{"acceptButton", true}, {"declineButton", false}};
    // Whichever button comes first decides the answer. The other button, a tick past the deadline
    // and dispose must each add nothing and leave the participant cleared.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        answers.clear();
        const CallParticipantPtr bob = caller(7, QStringLiteral("Bob"));
        show(bob);
        button(c.first)->click();
        // Whatever follows finds the invitation answered.
        button("acceptButton")->click();
        button("declineButton")->click();
        tickAt(30);
        prompt.dispose();
        ASSERT_EQ(answers.size(), 1);
        EXPECT_EQ(answers[0].participant, bob);
        EXPECT_EQ(answers[0].accept, c.accept);
        EXPECT_EQ(prompt.participant(), nullptr);
        EXPECT_FALSE(prompt.window()->isVisible());
    }
}

// Refusing goes through the shared opener with the caller's ID and name but answers nothing. The
// countdown keeps running, so 6 s shows 14, and the call can still be accepted.
TEST_F(VideoChatInvitationControllerTest, RefusingTheCallerLeavesTheInvitationPendingAndCountingDown) {
    RefuseSheets sheets;
    show(caller(7, QStringLiteral("Bob")));
    tickAt(5);
    button("refuseButton")->click();
    ASSERT_EQ(sheets.opened.size(), 1);
    EXPECT_EQ(sheets.opened[0], qMakePair(7, QStringLiteral("Bob")));
    EXPECT_TRUE(answers.isEmpty());
    EXPECT_TRUE(prompt.isCountingDown());
    tickAt(6);
    EXPECT_EQ(field("timeRemainingTextField"), QStringLiteral("14"));
    button("acceptButton")->click();
    ASSERT_EQ(answers.size(), 1);
    EXPECT_TRUE(answers[0].accept);
}

// A caller arriving while another is pending is declined at once, and the first caller's name
// stays on screen.
TEST_F(VideoChatInvitationControllerTest, ASecondCallerIsDeclinedAndTheShownCallerStays) {
    const CallParticipantPtr bob = caller(7, QStringLiteral("Bob"));
    const CallParticipantPtr carl = caller(8, QStringLiteral("Carl"));
    show(bob);
    tickAt(4);
    show(carl);
    ASSERT_EQ(answers.size(), 1);
    EXPECT_EQ(answers[0].participant, carl);
    EXPECT_FALSE(answers[0].accept);
    EXPECT_EQ(field("nameTextField"), QStringLiteral("Bob"));
    tickAt(5);
    // Showing 15 at 5 s means the second caller did not restart the countdown.
    EXPECT_EQ(field("timeRemainingTextField"), QStringLiteral("15"))
        << "the first caller's countdown goes on";
    button("acceptButton")->click();
    ASSERT_EQ(answers.size(), 2);
    EXPECT_EQ(answers[1].participant, bob);
    EXPECT_TRUE(answers[1].accept);
    // The prompt is free again for the next call.
    show(carl);
    EXPECT_EQ(field("nameTextField"), QStringLiteral("Carl"));
    EXPECT_EQ(answers.size(), 2);
}

// Disposing drops the pending invitation without answering it, so a tick past the deadline
// declines nobody.
TEST_F(VideoChatInvitationControllerTest, DisposingWhilePendingAnswersNobody) {
    show(caller(7, QStringLiteral("Bob")));
    prompt.dispose();
    EXPECT_FALSE(prompt.isInvitationInProgress());
    EXPECT_FALSE(prompt.isCountingDown());
    EXPECT_FALSE(prompt.window()->isVisible());
    tickAt(21);
    EXPECT_TRUE(answers.isEmpty());

    // Nor does a prompt that goes away, which takes its registration along.
    QList<Answered> lost;
    {
        // A second controller takes over the shared registration while it lives. After it is
        // destroyed, no instance is registered at all, not even the fixture's prompt, and its
        // pending caller gets no answer.
        VideoChatInvitationController other;
        other.setAnswer([&](const CallParticipantPtr &p, bool a) { lost.append({p, a}); });
        other.setParticipant(caller(9, QStringLiteral("Dee")));
        other.showWindow();
        EXPECT_EQ(CallPrompt::sharedInstance(), &other);
    }
    EXPECT_TRUE(lost.isEmpty());
    EXPECT_FALSE(CallPrompt::isFilled());
}

TEST_F(VideoChatInvitationControllerTest, ShowsCachedFactsAndApprovedPictureAndFetchesWhatIsMissing) {
    using namespace profilekeys;
    // A solid red picture encoded as JPEG in memory serves as the small profile image.
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG");

    // Nothing cached: both parts are asked for.
    show(caller(7, QStringLiteral("Bob")));
    // With nothing cached, the small picture and the text are both requested, the large picture is
    // not, and both cache IDs are empty.
    EXPECT_EQ(web.requests, QStringList{QStringLiteral("7 large=0 small=1 text=1  ")});

    // Another member's record changes nothing; a disabled profile shows its rating only.
    prompt.setupProfile({{userID, 8}, {overallRating, 99}});
    EXPECT_EQ(field("overallRatingTextField"), QString());
    prompt.setupProfile({{userID, 7},
                         {overallRating, 12},
                         {ratingLevel, 3},
                         {enabled, false},
                         {location, QStringLiteral("Oslo")},
                         {gender, 1}});
    // With the profile disabled, the rating shows but location and gender stay blank.
    EXPECT_EQ(field("overallRatingTextField"), QStringLiteral("12"));
    EXPECT_EQ(field("locationTextField"), QString());
    EXPECT_EQ(field("genderTextField"), QString());
    prompt.setupProfile({{userID, 7}, {enabled, true}, {location, QStringLiteral("Oslo")}, {gender, 1}});
    EXPECT_EQ(field("locationTextField"), QStringLiteral("Oslo"));
    EXPECT_FALSE(field("genderTextField").isEmpty());

    // A picture shows only once reviewed and approved.
    prompt.setupProfileImage({{userID, 7}, {smallImage, jpeg}, {reviewed, true}, {approved, false}});
    EXPECT_EQ(label("imageView")->pixmap().toImage().pixelColor(40, 30), QColor(Qt::black));
    prompt.setupProfileImage({{userID, 7}, {smallImage, jpeg}, {reviewed, true}, {approved, true}});
    // The check is that red is above 200 rather than an exact colour, since JPEG compression
    // shifts the pixel values.
    EXPECT_GT(label("imageView")->pixmap().toImage().pixelColor(40, 30).red(), 200);
}
