// What a member does with quick messages beyond sending and reading them, in the real program against the
// stand-in service: compacting the message stores, and the automatic reply while Away.
#include "support/DriverChecks.h"
#include "support/MemberSession.h"
#include "support/StandInProcess.h"

#include <QImage>
#include <QJsonArray>
#include <gtest/gtest.h>

namespace {

const E2EMember &kAlice = e2emembers::alice;
const E2EMember &kBrian = e2emembers::brian;
const QString kOptimizer = QStringLiteral("QMOptimizerWindow");

class QuickMessageTools : public ::testing::Test {
protected:
    void SetUp() override {
        standIn = std::make_unique<StandInProcess>(QList<StandInProcess::Member>{
            kAlice.onService({kBrian.login}), kBrian.onService({kAlice.login})});
        ASSERT_TRUE(standIn->start(false)) << standIn->diagnostics().toStdString();
    }

    void startBothLoggedIn() {
        aliceSession = MemberSession::started(kAlice, *standIn);
        brianSession = MemberSession::started(kBrian, *standIn);
        ASSERT_TRUE(aliceSession->logInUntilTheServiceHasIt(*standIn, QStringLiteral("login"), "presence"));
        ASSERT_TRUE(brianSession->logInUntilTheServiceHasIt(*standIn, QStringLiteral("login"), "presence"));
    }
    QJsonObject aliceSendsBrian(const QString &subject) {
        return aliceSession->program().send({{"cmd", "sendQuickMessage"},
                                             {"userID", kBrian.userID},
                                             {"name", kBrian.displayName},
                                             {"subject", subject},
                                             {"body", "Are you there?"}});
    }
    // Brian chooses a state from his program's online-state menu items (his program takes it at once).
    void brianBecomes(const QString &state) {
        ProgramDriver &brian = brianSession->program();
        ASSERT_TRUE(
            succeeded(brian.trigger(QStringLiteral("changeOnlineState:"), kBrian.mainWindow(), state)));
    }
    // The away replies Brian's program sent to Alice so far.
    int awayRepliesToAlice() const {
        int count = 0;
        for (const QJsonObject &line : standIn->log()) {
            const QJsonObject fields = line.value("fields").toObject();
            if (line.value("script") == "sendQM" && line.value("returnCode") == 0 &&
                fields.value("lngToUserID").toString() == QString::number(kAlice.userID) &&
                fields.value("blnIsAwayMessage").toString() == QStringLiteral("1"))
                ++count;
        }
        return count;
    }
    // Once the stand-in holds no message for the member any more.
    bool nothingWaitsFor(const E2EMember &member, int removals) const {
        return standIn->waitForLog(
            [&](const QJsonObject &) {
                int seen = 0;
                for (const QJsonObject &line : standIn->log())
                    if (line.value("event") == "qmRemoved" && line.value("to") == member.userID) ++seen;
                return seen >= removals;
            },
            20000);
    }

    std::unique_ptr<StandInProcess> standIn;
    std::unique_ptr<MemberSession> aliceSession;
    std::unique_ptr<MemberSession> brianSession;
};

} // namespace

TEST_F(QuickMessageTools, TheOptimizerCompactsTheStoresFromTheMenu) {
    ASSERT_NO_FATAL_FAILURE(startBothLoggedIn());
    ProgramDriver &alice = aliceSession->program();
    ASSERT_TRUE(succeeded(aliceSendsBrian(QStringLiteral("Something to keep"))));

    ProgramDriver &brian = brianSession->program();
    ASSERT_TRUE(nothingWaitsFor(kBrian, 1)) << standIn->logText().toStdString();
    const QJsonObject chosen = brian.send({{"cmd", "menu"},
                                           {"window", kBrian.mainWindow()},
                                           {"menu", "Orvo VideoChat"},
                                           {"item", "Optimize Message Store…"}});
    ASSERT_TRUE(succeeded(chosen)) << chosen.value("error").toString().toStdString();
    ASSERT_TRUE(brian.waitFor([&] { return brian.hasWindow(QStringLiteral("Message Store Optimizer")); }));
    ASSERT_TRUE(succeeded(brian.click(kOptimizer, QStringLiteral("qmStart"))));
    EXPECT_FALSE(brian.read(kOptimizer, QStringLiteral("qmStart")).value("enabled").toBool());
    ASSERT_TRUE(brian.waitFor(
        [&] {
            return brian.read(kOptimizer, QStringLiteral("qmStart")).value("enabled").toBool() &&
                   !brian.read(kOptimizer, QStringLiteral("qmTotal")).value("value").toString().isEmpty();
        },
        20000));
    const QString total = brian.read(kOptimizer, QStringLiteral("qmTotal")).value("value").toString();
    EXPECT_TRUE(total.startsWith(QStringLiteral("Total saved "))) << total.toStdString();
    EXPECT_TRUE(brian.read(kOptimizer, QStringLiteral("qmInbox"))
                    .value("value")
                    .toString()
                    .startsWith(QStringLiteral("Original size = ")));

    const QString picture = screenshotPath(QStringLiteral("qm-optimizer.png"));
    ASSERT_TRUE(succeeded(brian.screenshot(kOptimizer, picture)));
    const QImage shot(picture);
    ASSERT_FALSE(shot.isNull());
    // The result lines are drawn: some dark text pixels in the lower half of the window.
    int dark = 0;
    for (int y = shot.height() / 2; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            if (qGray(shot.pixel(x, y)) < 100) ++dark;
    EXPECT_GT(dark, 50);
    EXPECT_TRUE(alice.quit());
}

TEST_F(QuickMessageTools, AMemberWhoIsAwayAnswersEachSenderOnce) {
    ASSERT_NO_FATAL_FAILURE(startBothLoggedIn());
    ASSERT_NO_FATAL_FAILURE(brianBecomes(QStringLiteral("Away")));

    ASSERT_TRUE(succeeded(aliceSendsBrian(QStringLiteral("First"))));
    ASSERT_TRUE(nothingWaitsFor(kBrian, 1)) << standIn->logText().toStdString();
    ASSERT_TRUE(succeeded(aliceSendsBrian(QStringLiteral("Second"))));
    ASSERT_TRUE(nothingWaitsFor(kBrian, 2)) << standIn->logText().toStdString();
    // Alice's program fetched the reply (and, being online, did not answer it).
    ASSERT_TRUE(nothingWaitsFor(kAlice, 1)) << standIn->logText().toStdString();
    EXPECT_EQ(awayRepliesToAlice(), 1) << standIn->logText().toStdString();

    // Online, then Away again: the next message is answered again.
    ASSERT_NO_FATAL_FAILURE(brianBecomes(QStringLiteral("Online")));
    ASSERT_NO_FATAL_FAILURE(brianBecomes(QStringLiteral("Away")));
    ASSERT_TRUE(succeeded(aliceSendsBrian(QStringLiteral("Third"))));
    ASSERT_TRUE(nothingWaitsFor(kBrian, 3)) << standIn->logText().toStdString();
    ASSERT_TRUE(nothingWaitsFor(kAlice, 2)) << standIn->logText().toStdString();
    EXPECT_EQ(awayRepliesToAlice(), 2) << standIn->logText().toStdString();
    // Alice's own program never answered an away reply: only her three messages went to Brian.
    int toBrian = 0;
    for (const QJsonObject &line : standIn->log())
        if (line.value("script") == "sendQM" &&
            line.value("fields").toObject().value("lngToUserID").toString() == QString::number(kBrian.userID))
            ++toBrian;
    EXPECT_EQ(toBrian, 3);
}
